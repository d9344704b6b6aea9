#pragma once

#include "sheets/flaggedlines.h"

#include <QDialog>

namespace veltaro::sheetsui {

// Before a send, every flagged line at once, with its line and cure. 回到单据 is the default,
// and keys at a scanner's pace answer nothing. 仍然发送 lists what each flagged line will book
// and asks once more: accepted, the lines go as they are.
class FlaggedLinesDialog : public QDialog {
    Q_OBJECT
public:
    FlaggedLinesDialog(sheets::BatchKind kind, const QList<sheets::SheetLine> &lines,
                       const QList<sheets::FlaggedLine> &flagged, QWidget *parent = nullptr);
};

} // namespace veltaro::sheetsui
