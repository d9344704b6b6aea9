#pragma once

#include "batch/columns.h"
#include "batch/problem.h"
#include "core/messages.h"
#include "sheets/decimalsum.h"
#include "sheets/sheet.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QUndoStack>
#include <optional>

namespace veltaro::sheets {

class SheetStore;

// When a line's count is made, as the journal keeps its times: its last scan or edit.
QString countTime();

// The lines of one open sheet as a table, kept in step with the store: every change the operator
// makes (a scan, an edit, deleting lines) is a command on undoStack(), written to the store when
// done and again when undone or redone, so the store always holds what the table shows. A scan or
// an edit stamps its line with the time of its count, which the last count across sheets goes by.
//
// Columns: a stock-in sheet has 条码, 商品名称, 货号, 规格, 数量, 进价, 零售价, 会员价, 状态; a
// stock-take sheet 条码, 商品名称 (from the barcode search), 盘点数量, 状态. Cells hold the texts
// as entered; an edit is checked by the batch's rules for its column (checkCell) and refused whole,
// with editRefused(), when it has an error. A line the service acknowledged is read-only, and so
// is everything while the store is (another window has it), in a sheet merged into another, or
// with no sheet loaded.
//
// A failed write changes nothing in the table; storeFailed() tells the operator why, and the
// undo history is cleared, since it no longer matches the store.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        // The line's mark (LineMark as int), the same in every column, for colour and icon.
        LineMarkRole = Qt::UserRole + 1,
        // What the mark means, for the operator; empty for none.
        LineMarkTextRole,
    };
    // What is wrong with a line's barcode, most urgent first.
    enum class LineMark { None, WrongCheckDigit, UnknownBarcode, LookupFailed };

    // lines; pieces: the exact sum of the quantities ("12.5"); cost: the sum of quantity times
    // cost price to the cent ("1234.50"), empty for a stock-take sheet. Lines whose quantity or
    // cost price cannot be read count as 0 there.
    struct Totals {
        int lines = 0;
        QString pieces;
        QString cost;
    };

    // Prices are read under `locale`, as the price fields read them.
    explicit SheetModel(SheetStore *store, const QLocale &locale = QLocale(),
                        QObject *parent = nullptr);

    // Shows the sheet and forgets the undo history. False, with errorString(), when the store
    // cannot read it; the model is then empty. A long sheet shows its first lines at once and the
    // rest follow from the event loop, so that a window paints without waiting for them; until
    // loaded(), totals() counts the lines read so far, and whatever needs every line (a scan,
    // an edit, a search) reads the rest first.
    bool load(qint64 sheetId);
    bool isLoading() const { return m_loading; }
    QString errorString() const { return m_error; }
    const SheetInfo &sheet() const { return m_sheet; }
    bool isReadOnly() const;
    QUndoStack *undoStack() { return &m_undoStack; }

    // Which field a column shows; nullopt for 状态.
    std::optional<batch::Column> columnField(int column) const;
    // The column that shows the field, -1 for none in this kind of sheet.
    int columnOf(batch::Column field) const;
    int stateColumn() const { return columnCount() - 1; }

    const SheetLine &line(int row) const { return m_lines.at(row); }
    Totals totals() const;
    // The first row from `fromRow` on, wrapping round, whose barcode contains `text` (blanks
    // around it and full-width digits ignored); -1 when none does.
    int findBarcode(const QString &text, int fromRow = 0);

    // The lines a send has taken its copy of (by id), from that moment until it ends (none): no
    // look-up changes them and a scan adds to none of them, since they must stay what was sent;
    // a scan starts a line of its own instead. Lines still waiting for the search are asked for
    // again once it ends.
    void setLinesInSend(const QSet<qint64> &lineIds);
    bool isSending() const { return !m_linesInSend.isEmpty(); }

    // The barcode's counts in the shop's other stock-take sheets (SheetStore::otherCounts), of
    // every barcode for an empty one; none for a stock-in sheet, or where the store cannot say.
    QHash<QString, OtherCount> otherCounts(const QString &barcode = {});

    // `quantity` (for cases: 12 for a case of 12) is added to the line of the barcode that the
    // service has not acknowledged and no send has taken, or makes a new line at the end. Returns
    // the line's row; nullopt when refused, with scanRefused() for the barcode's or quantity's
    // problem or storeFailed(). Blanks around the barcode are dropped and full-width digits read
    // as digits. `countedAt`: when the scan was made, where that was before now (a scan kept
    // aside).
    std::optional<int> scan(const QString &barcode, const QString &quantity = QStringLiteral("1"),
                            const QString &countedAt = {});
    // Lines read from a file, added at the end as one command. A stock-take sheet keeps one line
    // per barcode: a line whose barcode an open line of the sheet, or an earlier one of `lines`,
    // has is left out, with its problem in *leftOut (its line from `fileLines`, parallel to
    // `lines`). Returns how many were added; -1 when the store refused.
    int appendLines(const QList<SheetLine> &lines, const QList<int> &fileLines,
                    QList<batch::Problem> *leftOut);
    // Removes the lines at the rows as one command; acknowledged lines stay. False when none
    // went.
    bool removeLines(QList<int> rows);
    // What the barcode search said of a barcode, for each of its lines that has no outcome: name,
    // size and retail price fill the fields the operator did not type (a price only when the
    // price rules accept it); `failures` is how many of its tries had no clear answer. A line
    // with an outcome keeps what was sent, and nothing changes while a send runs. Not a
    // command: undo leaves it.
    void applyLookup(const QString &barcode, Lookup lookup,
                     const std::optional<BarcodeSearchResult> &result, int failures = 0);
    // Whether a line of the barcode still waits for the search: one with no outcome, not asked
    // yet, or whose search failed and whose name the operator has not typed.
    bool wantsLookup(const QString &barcode) const;
    // What a send made of a line. Acknowledging a line clears the undo history, which could
    // otherwise undo a line the service has booked.
    bool setOutcome(qint64 lineId, std::optional<batch::Outcome> outcome, const QString &detail);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // The problem's line is the row's number (row + 1).
    void editRefused(int row, int column, const veltaro::batch::Problem &problem);
    void scanRefused(const veltaro::batch::Problem &problem);
    // The store refused a write or a read; the text is for the operator.
    void storeFailed(const QString &text);
    void loaded();
    // A line with this barcode waits for the barcode search: applyLookup() with its answer. Also
    // for the lines a sheet opens with that still wait, and after a send.
    void lookupWanted(const QString &barcode);
    void totalsChanged();

private:
    friend class LinesCommand;
    friend class ChangeLineCommand;

    // What the commands do, store first: false, with nothing changed, when the store refuses.
    bool putLines(const QList<int> &rows, QList<SheetLine> *lines);
    bool takeLines(const QList<int> &rows, QList<SheetLine> *lines);
    bool replaceLine(int row, const SheetLine &line);
    void commandFailed();
    // Reads `count` more lines (all for -1); false, with storeFailed(), when the store cannot.
    bool readMore(qsizetype count);
    bool finishLoading();

    std::optional<int> refuseScan(const batch::Problem &problem);
    // The row of the barcode's line not acknowledged, -1 for none.
    int openRowOf(const QString &barcode);
    // lookupWanted() for each barcode of the lines from `fromRow` on that wait for the search.
    void askForLookups(qsizetype fromRow);
    void countIn(const SheetLine &line, bool adding);
    LineMark markOf(const SheetLine &line) const;
    QString markText(const SheetLine &line) const;

    SheetStore *m_store;
    QLocale m_locale;
    SheetInfo m_sheet;
    QList<SheetLine> m_lines;
    QSet<qint64> m_linesInSend;
    QUndoStack m_undoStack;
    QString m_error;
    bool m_commandOk = true;
    bool m_loading = false;
    // Made again when lines move or a line is acknowledged; a scan appending keeps it up.
    QHash<QString, int> m_openRows;
    bool m_openRowsStale = true;
    // Of the barcodes whose latest search failed: how many tries had no clear answer.
    QHash<QString, int> m_lookupFailures;
    DecimalSum m_pieces;
    DecimalSum m_cost;
};

} // namespace veltaro::sheets
