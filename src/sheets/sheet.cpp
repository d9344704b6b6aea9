/*
 * A merge outranks any sends, then acknowledged lines counted against all lines decide the state.
 */
#include "sheets/sheet.h"

namespace veltaro::sheets {

SheetState SheetInfo::state() const {
    if (mergedInto != 0)
        return SheetState::Merged;
    if (acknowledged == 0)
        return SheetState::Draft;
    return acknowledged >= lines ? SheetState::Sent : SheetState::PartlySent;
}

} // namespace veltaro::sheets
