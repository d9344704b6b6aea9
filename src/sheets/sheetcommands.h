#pragma once

#include "sheets/sheet.h"

#include <QList>
#include <QUndoCommand>

namespace veltaro::sheets {

class SheetModel;

// Lines added at rows, or removed from them: each undoes the other. The rows are those the lines
// stand at with all of them in the sheet, ascending. A line keeps its id through undo and redo,
// and comes back as it was when it went, a look-up's fill included.
class LinesCommand : public QUndoCommand {
public:
    enum class Change { Add, Remove };
    LinesCommand(SheetModel *model, Change change, QList<int> rows, QList<SheetLine> lines,
                 const QString &text);

    void redo() override;
    void undo() override;

private:
    void apply(bool adding);

    SheetModel *m_model;
    Change m_change;
    QList<int> m_rows;
    QList<SheetLine> m_lines;
};

// One line's fields changed: a scan adding to its quantity, or a cell edited. Only the fields that
// differ between `before` and `after` are set on undo and redo, so that what a look-up filled in
// meanwhile stays.
class ChangeLineCommand : public QUndoCommand {
public:
    ChangeLineCommand(SheetModel *model, int row, const SheetLine &before, const SheetLine &after,
                      const QString &text);

    void redo() override;
    void undo() override;

private:
    void apply(const SheetLine &fields);

    SheetModel *m_model;
    int m_row;
    SheetLine m_before;
    SheetLine m_after;
};

} // namespace veltaro::sheets
