/*
 * Undo commands that change a SheetModel's lines through putLines, takeLines and replaceLine. A
 * change the model refuses marks the command obsolete and is reported through commandFailed.
 * kFields lists each text a line change may touch, together with the typed bit that goes with it.
 */
#include "sheets/sheetcommands.h"

#include "sheets/sheetmodel.h"

namespace veltaro::sheets {

namespace {

// The texts a command may change, and the typed bit of each that has one.
constexpr std::pair<QString SheetLine::*, unsigned> kFields[] = {
    {&SheetLine::barcode, 0},
    {&SheetLine::name, TypedName},
    {&SheetLine::goodsNo, 0},
    {&SheetLine::size, TypedSize},
    {&SheetLine::quantity, 0},
    {&SheetLine::costPrice, 0},
    {&SheetLine::retailPrice, TypedRetailPrice},
    {&SheetLine::memberPrice, 0},
    {&SheetLine::countedAt, 0},
};

} // namespace

LinesCommand::LinesCommand(SheetModel *model, Change change, QList<int> rows,
                           QList<SheetLine> lines, const QString &text)
    : QUndoCommand(text)
    , m_model(model)
    , m_change(change)
    , m_rows(std::move(rows))
    , m_lines(std::move(lines)) {}

void LinesCommand::redo() {
    // Add redoes by putting the lines in and Remove by taking them out; undo swaps the two.
    apply(m_change == Change::Add);
}

void LinesCommand::undo() {
    apply(m_change == Change::Remove);
}

// A command whose change the store refused is dropped by the stack; the model says why.
void LinesCommand::apply(bool adding) {
    const bool done =
        adding ? m_model->putLines(m_rows, &m_lines) : m_model->takeLines(m_rows, &m_lines);
    if (!done) {
        setObsolete(true);
        m_model->commandFailed();
    }
}

ChangeLineCommand::ChangeLineCommand(SheetModel *model, int row, const SheetLine &before,
                                     const SheetLine &after, const QString &text)
    : QUndoCommand(text)
    , m_model(model)
    , m_row(row)
    , m_before(before)
    , m_after(after) {}

void ChangeLineCommand::redo() {
    apply(m_after);
}

void ChangeLineCommand::undo() {
    apply(m_before);
}

void ChangeLineCommand::apply(const SheetLine &fields) {
    // Starts from the model's current line, not from m_before, so fields neither state changed
    // keep their present values.
    SheetLine line = m_model->line(m_row);
    for (const auto &[text, typed] : kFields) {
        if (m_before.*text != m_after.*text) {
            line.*text = fields.*text;
            // The typed bit moves only with its field: undoing a typed name clears TypedName and
            // keeps TypedSize.
            line.typed = (line.typed & ~typed) | (fields.typed & typed);
        }
    }
    // The look-up state follows the same rule as the texts.
    if (m_before.lookup != m_after.lookup)
        line.lookup = fields.lookup;
    if (!m_model->replaceLine(m_row, line)) {
        setObsolete(true);
        m_model->commandFailed();
    }
}

} // namespace veltaro::sheets
