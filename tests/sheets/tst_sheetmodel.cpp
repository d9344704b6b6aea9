/*
 * Drives SheetModel over a SheetStore kept in a temporary directory and checks each change twice:
 * in the model's rows and in what a second store, opened on the same directory, reads back. init
 * and cleanup give every test function a new store, and openSheet gives it a new sheet loaded into
 * a new model. Look-up answers and send outcomes are fed in directly through applyLookup,
 * setOutcome and setLinesInSend, so no service takes part. The cases cover the columns of each
 * sheet kind, scans, refused scans and edits with their Problem kinds, undo and redo, marks,
 * totals, search, a read-only or failing store, and a long sheet loaded in steps.
 */
#include "batch/columns.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;
using namespace veltaro::sheets;
using batch::Column;
using batch::Outcome;
using batch::Problem;
using Mark = SheetModel::LineMark;

// Registered so that Problem::Kind, Column and Outcome can be data columns fetched with QFETCH or
// QTEST.
Q_DECLARE_METATYPE(Problem::Kind)
Q_DECLARE_METATYPE(batch::Column)
Q_DECLARE_METATYPE(batch::Outcome)

namespace {

// Every model here gets this locale, and the expected headers and state texts are the Chinese ones
// it gives.
const QLocale kChina(QLocale::Chinese, QLocale::China);

// "barcode=quantity" of each line, in order, separated by blanks.
QStringList texts(std::initializer_list<const char *> utf8) {
    // Turns UTF-8 literals into a QStringList, so data rows can write Chinese, full-width and
    // plain text alike as char strings.
    QStringList list;
    for (const char *text : utf8)
        list.append(QString::fromUtf8(text));
    return list;
}

// Holds only the barcode and the quantity, joined by single blanks, so names, prices and outcomes
// do not show in these comparisons.
QString linesOf(const QList<SheetLine> &lines) {
    QStringList texts;
    for (const SheetLine &line : lines)
        texts.append(line.barcode + u'=' + line.quantity);
    return texts.join(u' ');
}

// Reads the rows through line(), giving the model's side in the same form as storedLines() gives
// the store's.
QString linesOf(const SheetModel &model) {
    QList<SheetLine> lines;
    for (int row = 0; row < model.rowCount(); ++row)
        lines.append(model.line(row));
    return linesOf(lines);
}

} // namespace

// init gives every test function a new store in a new directory, and cleanup drops the model, the
// store and the directory in that order, because the model uses the store and the store uses files
// in the directory.
class TestSheetModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void columns();
    void scans_data();
    void scans();
    void refusedScans_data();
    void refusedScans();
    void acknowledgedLineStaysAsItIs();
    void edits_data();
    void edits();
    void stockTakeBarcodeOnOtherLine();
    void undoAndRedoReachTheStore();
    void lookupNeverOverwritesTyped();
    void lookupOfAnEditedBarcode();
    void lateLookupKeepsWhatWasSent_data();
    void lateLookupKeepsWhatWasSent();
    void waitingLookupsAskedOnOpen();
    void countTimeIsTheLastScanOrEdit();
    void marks();
    void totals_data();
    void totals();
    void findBarcode();
    void readOnlyStore();
    void failedWriteChangesNothing();
    void longSheetLoadsInSteps();

private:
    // A new sheet of `kind` in the store, loaded into a new model.
    void openSheet(BatchKind kind);
    // Every line as the store holds it, read by a second program.
    QList<SheetLine> storedLines();
    QList<SheetLine> modelLines() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SheetStore> m_store;
    std::unique_ptr<SheetModel> m_model;
};

void TestSheetModel::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<SheetStore>();
    QVERIFY2(m_store->open(m_dir->path()), qPrintable(m_store->errorString()));
}

void TestSheetModel::cleanup() {
    m_model.reset();
    m_store.reset();
    m_dir.reset();
}

// Replaces any model already open, so columns() can open a second sheet of another kind; every
// sheet belongs to shop 100001.
void TestSheetModel::openSheet(BatchKind kind) {
    SheetInfo sheet;
    QVERIFY(m_store->createSheet(kind, QStringLiteral("100001"), QStringLiteral("t"), &sheet));
    m_model = std::make_unique<SheetModel>(m_store.get(), kChina);
    QVERIFY(m_model->load(sheet.id));
}

// A second SheetStore opened on the same directory sees only what was written, not the model's
// memory; if it cannot open, the empty list makes any comparison with a model that has rows fail.
QList<SheetLine> TestSheetModel::storedLines() {
    SheetStore reader;
    if (!reader.open(m_dir->path()))
        return {};
    QList<SheetLine> lines;
    reader.lines(m_model->sheet().id, &lines);
    return lines;
}

QList<SheetLine> TestSheetModel::modelLines() const {
    QList<SheetLine> lines;
    for (int row = 0; row < m_model->rowCount(); ++row)
        lines.append(m_model->line(row));
    return lines;
}

// A stock-in sheet shows nine columns with the state last, the retail price at column 6, and a
// state column bound to no field.
void TestSheetModel::columns() {
    openSheet(BatchKind::StockIn);
    QStringList headers;
    for (int column = 0; column < m_model->columnCount(); ++column)
        headers.append(m_model->headerData(column, Qt::Horizontal).toString());
    QCOMPARE(headers.join(u' '),
             QStringLiteral("条码 商品名称 货号 规格 数量 进价 零售价 会员价 状态"));
    QCOMPARE(m_model->columnOf(Column::Price), 6);
    QCOMPARE(m_model->columnField(m_model->stateColumn()), std::nullopt);

    // A stock-take sheet has only the barcode, name, count and state columns, so the cost price
    // has column -1.
    openSheet(BatchKind::StockTake);
    headers.clear();
    for (int column = 0; column < m_model->columnCount(); ++column)
        headers.append(m_model->headerData(column, Qt::Horizontal).toString());
    QCOMPARE(headers.join(u' '), QStringLiteral("条码 商品名称 盘点数量 状态"));
    QCOMPARE(m_model->columnOf(Column::CostPrice), -1);
}

void TestSheetModel::scans_data() {
    QTest::addColumn<BatchKind>("kind");
    QTest::addColumn<QStringList>("scans"); // "barcode" or "quantity*barcode"
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QStringList>("lookups");

    // A repeat scan of a barcode adds 1 to its row and does not ask for a second look-up.
    QTest::newRow("new and again")
        << BatchKind::StockIn << texts({"6901234567892", "6901234567892", "X1"})
        << QList<int>{0, 0, 1} << QStringLiteral("6901234567892=2 X1=1")
        << texts({"6901234567892", "X1"});
    // "12*A" and then "A" give 13; B starts a new row at 24.
    QTest::newRow("cases") << BatchKind::StockIn << texts({"12*A", "A", "24*B"})
                           << QList<int>{0, 0, 1} << QStringLiteral("A=13 B=24")
                           << texts({"A", "B"});
    // 1.25 + 2.5 add up to exactly 3.75.
    QTest::newRow("decimal quantities")
        << BatchKind::StockIn << texts({"1.25*A", "2.5*A"}) << QList<int>{0, 0}
        << QStringLiteral("A=3.75") << texts({"A"});
    // The blanks, the tab and the full-width digits come off, so both scans reach one row and 1 +
    // 2 gives 3.
    QTest::newRow("blanks and full-width digits")
        << BatchKind::StockIn << texts({" ６９０１２３４５６７８９２\t", "２*6901234567892"})
        << QList<int>{0, 0} << QStringLiteral("6901234567892=3") << texts({"6901234567892"});
    // Counts add up on a stock-take too: A is 1 + 1 + 10 = 12 and B is 1 + 1 = 2.
    QTest::newRow("stock-take adds up")
        << BatchKind::StockTake << texts({"A", "B", "A", "10*A", "B"}) << QList<int>{0, 1, 0, 0, 1}
        << QStringLiteral("A=12 B=2") << texts({"A", "B"});
}

void TestSheetModel::scans() {
    QFETCH(BatchKind, kind);
    QFETCH(QStringList, scans);
    QFETCH(QList<int>, rows);
    openSheet(kind);
    QSignalSpy wanted(m_model.get(), &SheetModel::lookupWanted);
    QList<int> scannedRows;
    for (const QString &scan : std::as_const(scans)) {
        // "quantity*barcode" is split at the first star: the text after it is the barcode and the
        // text before it the quantity.
        const qsizetype star = scan.indexOf(u'*');
        const std::optional<int> row =
            star < 0 ? m_model->scan(scan) : m_model->scan(scan.sliced(star + 1), scan.first(star));
        QVERIFY(row);
        scannedRows.append(*row);
    }
    QCOMPARE(scannedRows, rows);
    QTEST(linesOf(*m_model), "lines");
    QCOMPARE(linesOf(storedLines()), linesOf(*m_model));
    QStringList asked;
    for (const QList<QVariant> &signal : std::as_const(wanted))
        asked.append(signal.at(0).toString());
    QTEST(asked, "lookups");
    // Each scan makes one undo command, including scans that only add to an existing row.
    QCOMPARE(m_model->undoStack()->count(), scans.size());
}

void TestSheetModel::refusedScans_data() {
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<Problem::Kind>("kind");
    QTest::addColumn<int>("line");

    // A barcode of blanks only counts as empty.
    QTest::newRow("no barcode") << QStringLiteral("  ") << QStringLiteral("1")
                                << Problem::Kind::Empty << 0;
    QTest::newRow("control character")
        << QString::fromUtf16(u"6\x01"
                              u"9")
        << QStringLiteral("1") << Problem::Kind::ControlCharacter << 0;
    // Exponent form, as a spreadsheet writes a long number.
    QTest::newRow("spreadsheet number") << QStringLiteral("6.90123E+12") << QStringLiteral("1")
                                        << Problem::Kind::BarcodeAsNumber << 0;
    QTest::newRow("quantity of two points")
        << QStringLiteral("A") << QStringLiteral("1.2.3") << Problem::Kind::NotANumber << 0;
    QTest::newRow("quantity with letters")
        << QStringLiteral("A") << QStringLiteral("2x") << Problem::Kind::NotQuantityCharacters << 0;
    QTest::newRow("no quantity") << QStringLiteral("A") << QString() << Problem::Kind::Empty << 0;
    QTest::newRow("sum too long") << QStringLiteral("A") << QStringLiteral("1")
                                  << Problem::Kind::TooLong << 1;
}

void TestSheetModel::refusedScans() {
    QFETCH(QString, barcode);
    QFETCH(QString, quantity);
    openSheet(BatchKind::StockIn);
    // Set up before the spy, so the one refused scan is the only signal, and this row and its
    // single undo command must come through the refusal unchanged.
    QCOMPARE(m_model->scan(QStringLiteral("A"), QStringLiteral("99999999")), std::optional(0));
    QSignalSpy refused(m_model.get(), &SheetModel::scanRefused);
    QVERIFY(!m_model->scan(barcode, quantity));
    QCOMPARE(refused.size(), 1);
    const auto problem = refused.at(0).at(0).value<Problem>();
    QTEST(problem.kind, "kind");
    QTEST(problem.line, "line");
    QCOMPARE(linesOf(*m_model), QStringLiteral("A=99999999"));
    QCOMPARE(linesOf(storedLines()), QStringLiteral("A=99999999"));
    QCOMPARE(m_model->undoStack()->count(), 1);
}

void TestSheetModel::acknowledgedLineStaysAsItIs() {
    openSheet(BatchKind::StockTake);
    QCOMPARE(m_model->scan(QStringLiteral("A")), std::optional(0));
    QCOMPARE(m_model->scan(QStringLiteral("B")), std::optional(1));
    // Setting an outcome goes straight to the store and makes no undo command, so the stack stays
    // empty.
    QVERIFY(m_model->setOutcome(m_model->line(0).id, Outcome::Acknowledged, QStringLiteral("ok")));
    QCOMPARE(m_model->undoStack()->count(), 0);
    QCOMPARE(m_model->data(m_model->index(0, m_model->stateColumn())).toString(),
             QStringLiteral("成功"));
    QCOMPARE(m_model->data(m_model->index(0, m_model->stateColumn()), Qt::ToolTipRole).toString(),
             QStringLiteral("ok"));
    QCOMPARE(m_model->data(m_model->index(1, m_model->stateColumn())).toString(), QString());
    // An unknown line says what to do in the window's terms, not the command line's.
    QVERIFY(m_model->setOutcome(m_model->line(1).id, Outcome::Unknown,
                                QStringLiteral("服务回复了 HTTP 502")));
    const QString unknown =
        m_model->data(m_model->index(1, m_model->stateColumn()), Qt::AccessibleDescriptionRole)
            .toString();
    QVERIFY2(unknown.startsWith(QStringLiteral("服务回复了 HTTP 502。")) &&
                 unknown.contains(QStringLiteral("确认重发")) && !unknown.contains(u"--"),
             qPrintable(unknown));

    // A new scan of its barcode starts a new line; the acknowledged one is read-only.
    QCOMPARE(m_model->scan(QStringLiteral("A")), std::optional(2));
    QCOMPARE(m_model->scan(QStringLiteral("A")), std::optional(2));
    QCOMPARE(linesOf(*m_model), QStringLiteral("A=1 B=1 A=2"));
    for (int column = 0; column < m_model->columnCount(); ++column)
        QVERIFY(!(m_model->flags(m_model->index(0, column)) & Qt::ItemIsEditable));
    // Column 2 is the count on a stock-take.
    QVERIFY(!m_model->setData(m_model->index(0, 2), QStringLiteral("5")));
    // The acknowledged row alone cannot be removed; in a selection with other rows only those
    // others go, so {0, 1} removes B and keeps both A rows.
    QVERIFY(!m_model->removeLines({0}));
    QVERIFY(m_model->removeLines({0, 1}));
    QCOMPARE(linesOf(*m_model), QStringLiteral("A=1 A=2"));
    QCOMPARE(linesOf(storedLines()), linesOf(*m_model));
}

void TestSheetModel::edits_data() {
    QTest::addColumn<Column>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // null: refused
    // Accepted rows put Unreadable here; edits() reads this column only when the edit is refused.
    QTest::addColumn<Problem::Kind>("refusal");

    const auto accepted = [](const char *row, Column field, const QString &text,
                             const QString &stored) {
        QTest::newRow(row) << field << text << stored << Problem::Kind::Unreadable;
    };
    const auto refused = [](const char *row, Column field, const QString &text,
                            Problem::Kind kind) {
        QTest::newRow(row) << field << text << QString() << kind;
    };
    accepted("barcode trimmed", Column::Barcode, QStringLiteral(" 6901234567892 "),
             QStringLiteral("6901234567892"));
    // A wrong check digit is accepted as typed; it only shows as a mark, as marks() checks.
    accepted("barcode of wrong check digit", Column::Barcode, QStringLiteral("6901234567890"),
             QStringLiteral("6901234567890"));
    refused("barcode empty", Column::Barcode, QStringLiteral(" "), Problem::Kind::Empty);
    // Too-long barcode, name and goods number texts are each refused as TooLong.
    refused("barcode too long", Column::Barcode, QString(31, u'1'), Problem::Kind::TooLong);
    accepted("quantity", Column::Quantity, QStringLiteral("12.5"), QStringLiteral("12.5"));
    // Full-width digits are stored as plain ones.
    accepted("quantity full-width", Column::Quantity, QStringLiteral("１２"), QStringLiteral("12"));
    refused("quantity of two points", Column::Quantity, QStringLiteral("1.2.3"),
            Problem::Kind::NotANumber);
    refused("quantity with a blank", Column::Quantity, QStringLiteral("1 2"),
            Problem::Kind::NotQuantityCharacters);
    refused("quantity empty", Column::Quantity, QString(), Problem::Kind::Empty);
    refused("quantity too long", Column::Quantity, QStringLiteral("123456789"),
            Problem::Kind::TooLong);
    // A price keeps its grouping comma as typed, while "12,5", with the comma in the decimal
    // place, is refused.
    accepted("price as entered", Column::CostPrice, QStringLiteral("1,234.5"),
             QStringLiteral("1,234.5"));
    // An empty price is accepted and stored as an empty, non-null text.
    accepted("price empty", Column::MemberPrice, QString(), QStringLiteral(""));
    refused("price below zero", Column::CostPrice, QStringLiteral("-1"),
            Problem::Kind::PriceBelowZero);
    // A price may have at most two decimals, and 1000000 is refused as too large.
    refused("price of three decimals", Column::Price, QStringLiteral("1.234"),
            Problem::Kind::PriceTooPrecise);
    refused("price too large", Column::MemberPrice, QStringLiteral("1000000"),
            Problem::Kind::PriceTooLarge);
    refused("price of letters", Column::Price, QStringLiteral("abc"),
            Problem::Kind::PriceUnreadable);
    refused("price of a decimal comma", Column::CostPrice, QStringLiteral("12,5"),
            Problem::Kind::PriceGrouping);
    accepted("name", Column::Name, QStringLiteral("矿泉水 550ml"), QStringLiteral("矿泉水 550ml"));
    accepted("name emptied", Column::Name, QString(), QStringLiteral(""));
    refused("name too long", Column::Name, QString(51, u'水'), Problem::Kind::TooLong);
    refused("name of two lines", Column::Name, QStringLiteral("a\nb"), Problem::Kind::LineBreak);
    refused("goods number too long", Column::GoodsNo, QString(31, u'A'), Problem::Kind::TooLong);
    refused("size with a tab", Column::Size, QStringLiteral("a\tb"),
            Problem::Kind::ControlCharacter);
}

void TestSheetModel::edits() {
    QFETCH(Column, field);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    openSheet(BatchKind::StockIn);
    m_model->scan(QStringLiteral("X"));
    QCOMPARE(m_model->scan(QStringLiteral("4006381333931")), std::optional(1));
    const int column = m_model->columnOf(field);
    const QModelIndex cell = m_model->index(1, column);
    QVERIFY(m_model->setData(cell, QStringLiteral("1"))); // something to change from
    const QList<SheetLine> before = modelLines();
    QSignalSpy refusedEdits(m_model.get(), &SheetModel::editRefused);

    const bool accepted = m_model->setData(cell, text);
    QCOMPARE(accepted, refusedEdits.isEmpty());
    if (stored.isNull()) {
        QVERIFY(!accepted);
        QCOMPARE(refusedEdits.at(0).at(0).toInt(), 1);
        QCOMPARE(refusedEdits.at(0).at(1).toInt(), column);
        const auto problem = refusedEdits.at(0).at(2).value<Problem>();
        QTEST(problem.kind, "refusal");
        QCOMPARE(problem.line, 2);
        QCOMPARE(problem.column, field);
        // A refused edit leaves every line as it was.
        QCOMPARE(modelLines(), before);
    } else {
        QVERIFY(accepted);
        QCOMPARE(m_model->data(cell).toString(), stored);
    }
    // Accepted or not, the store holds exactly what the model shows.
    QCOMPARE(storedLines(), modelLines());
}

void TestSheetModel::stockTakeBarcodeOnOtherLine() {
    openSheet(BatchKind::StockTake);
    m_model->scan(QStringLiteral("A"));
    m_model->scan(QStringLiteral("B"));
    // On a stock-take the name column belongs to the search and cannot be typed in.
    QVERIFY(!(m_model->flags(m_model->index(0, 1)) & Qt::ItemIsEditable)); // the search's name
    QSignalSpy refusedEdits(m_model.get(), &SheetModel::editRefused);
    // A barcode already on another line is refused, and the context names that line, counted from
    // 1.
    QVERIFY(!m_model->setData(m_model->index(1, 0), QStringLiteral("A")));
    const auto problem = refusedEdits.at(0).at(2).value<Problem>();
    QCOMPARE(problem.kind, Problem::Kind::BarcodeOnOtherLine);
    QCOMPARE(problem.context, QStringList{QStringLiteral("1")});
    QVERIFY(m_model->setData(m_model->index(1, 0), QStringLiteral("C")));
    QCOMPARE(linesOf(*m_model), QStringLiteral("A=1 C=1"));
    // After the edit, a scan of C finds row 1 instead of making a new row.
    QCOMPARE(m_model->scan(QStringLiteral("C")), std::optional(1));
}

void TestSheetModel::undoAndRedoReachTheStore() {
    openSheet(BatchKind::StockIn);
    QUndoStack *stack = m_model->undoStack();
    // states[i] is the sheet after i steps, starting from the empty one, and each step also checks
    // that the store matches.
    QList<QList<SheetLine>> states{modelLines()};
    const auto step = [&](bool done) {
        QVERIFY(done);
        states.append(modelLines());
        QCOMPARE(storedLines(), states.last());
    };
    step(m_model->scan(QStringLiteral("A")) == 0);
    step(m_model->scan(QStringLiteral("B")) == 1);
    // Adds 6 to A, making 7.
    step(m_model->scan(QStringLiteral("A"), QStringLiteral("6")) == 0);
    step(m_model->scan(QStringLiteral("C")) == 2);
    step(m_model->setData(m_model->index(1, 1), QStringLiteral("名称")));
    // Column 5 is the cost price.
    step(m_model->setData(m_model->index(0, 5), QStringLiteral("2.5")));
    // Removes A and C in one command and leaves B, so D comes next at row 1 and the edit after it
    // renames B to E.
    step(m_model->removeLines({0, 2}));
    step(m_model->scan(QStringLiteral("D"), QStringLiteral("3")) == 1);
    step(m_model->setData(m_model->index(0, 0), QStringLiteral("E")));
    QCOMPARE(linesOf(*m_model), QStringLiteral("E=1 D=3"));
    QCOMPARE(m_model->line(0).name, QStringLiteral("名称"));

    // Walks back through every state and then forward again, with the store checked against each
    // one.
    for (qsizetype state = states.size() - 2; state >= 0; --state) {
        stack->undo();
        QCOMPARE(modelLines(), states.at(state));
        QCOMPARE(storedLines(), states.at(state));
    }
    for (qsizetype state = 1; state < states.size(); ++state) {
        stack->redo();
        QCOMPARE(modelLines(), states.at(state));
        QCOMPARE(storedLines(), states.at(state));
    }
    // Lines put back keep their ids, so later commands still find them.
    stack->setIndex(6);
    // After the first six commands: A is 1 + 6 = 7, B 1 and C 1, so 9 pieces, and the cost is 7 ×
    // 2.5 = 17.50 because only A has a cost price.
    QCOMPARE(linesOf(*m_model), QStringLiteral("A=7 B=1 C=1"));
    QCOMPARE(m_model->totals().pieces, QStringLiteral("9"));
    QCOMPARE(m_model->totals().cost, QStringLiteral("17.50"));
}

void TestSheetModel::lookupNeverOverwritesTyped() {
    openSheet(BatchKind::StockIn);
    m_model->scan(QStringLiteral("A"));
    m_model->scan(QStringLiteral("A"));
    QVERIFY(m_model->setData(m_model->index(0, m_model->columnOf(Column::Name)),
                             QStringLiteral("自己的名称")));
    // The typed name stays, the found size is cut to fit its field, here 15 characters, and the
    // empty retail price is filled.
    m_model->applyLookup(QStringLiteral("A"), Lookup::Found,
                         BarcodeSearchResult{QStringLiteral("服务的名称"),
                                             QStringLiteral("500g") + QString(20, u'g'),
                                             QStringLiteral("6.8")});
    SheetLine line = m_model->line(0);
    QCOMPARE(line.name, QStringLiteral("自己的名称"));
    QCOMPARE(line.size, QStringLiteral("500g") + QString(11, u'g')); // as the field cuts it
    QCOMPARE(line.retailPrice, QStringLiteral("6.8"));
    QCOMPARE(line.lookup, Lookup::Found);
    QCOMPARE(storedLines(), modelLines());

    // Not a command: undoing the name edit leaves what the search filled.
    QCOMPARE(m_model->undoStack()->count(), 3);
    m_model->undoStack()->undo();
    line = m_model->line(0);
    // The undo empties the name and its typed flag but keeps the retail price the search filled
    // and the count of 2.
    QCOMPARE(line.name, QString());
    QCOMPARE(line.typed, 0U);
    QCOMPARE(line.retailPrice, QStringLiteral("6.8"));
    QCOMPARE(m_model->line(0).quantity, QStringLiteral("2"));

    // A price the price rules refuse is not taken; a typed price is not overwritten.
    QVERIFY(
        m_model->setData(m_model->index(0, m_model->columnOf(Column::Price)), QStringLiteral("7")));
    // With a typed price of 7 the found 8 is dropped, while the name, no longer typed, is filled.
    m_model->applyLookup(QStringLiteral("A"), Lookup::Found,
                         BarcodeSearchResult{QStringLiteral("新"), {}, QStringLiteral("8")});
    QCOMPARE(m_model->line(0).retailPrice, QStringLiteral("7"));
    QCOMPARE(m_model->line(0).name, QStringLiteral("新"));
    m_model->scan(QStringLiteral("B"));
    // A price of -1 is refused by the price rules, so the retail price stays empty while the name
    // is still filled.
    m_model->applyLookup(QStringLiteral("B"), Lookup::Found,
                         BarcodeSearchResult{QStringLiteral("乙"), {}, QStringLiteral("-1")});
    QCOMPARE(m_model->line(1).retailPrice, QString());
    QCOMPARE(m_model->line(1).name, QStringLiteral("乙"));
    QCOMPARE(storedLines(), modelLines());
}

void TestSheetModel::lookupOfAnEditedBarcode() {
    openSheet(BatchKind::StockIn);
    m_model->scan(QStringLiteral("A"));
    m_model->applyLookup(
        QStringLiteral("A"), Lookup::Found,
        BarcodeSearchResult{QStringLiteral("甲"), QStringLiteral("1kg"), QStringLiteral("5")});
    QSignalSpy wanted(m_model.get(), &SheetModel::lookupWanted);
    // The old barcode's fill goes with it; undo brings it back, redo asks again.
    QVERIFY(m_model->setData(m_model->index(0, 0), QStringLiteral("B")));
    // Changing the barcode drops what was found for A, sets the look-up back to NotAsked and asks
    // once for B.
    QCOMPARE(m_model->line(0).name, QString());
    QCOMPARE(m_model->line(0).lookup, Lookup::NotAsked);
    QCOMPARE(wanted.size(), 1);
    // Undo brings back the name and Found without a new request; redo clears them and asks for B
    // again.
    m_model->undoStack()->undo();
    QCOMPARE(m_model->line(0).name, QStringLiteral("甲"));
    QCOMPARE(m_model->line(0).lookup, Lookup::Found);
    m_model->undoStack()->redo();
    QCOMPARE(wanted.size(), 2);
    QCOMPARE(wanted.last().at(0).toString(), QStringLiteral("B"));
}

// A search answering once a send has taken the line: a name filled in then would make an
// acknowledged line look edited since, and an unknown line no longer the one that may be booked.
void TestSheetModel::lateLookupKeepsWhatWasSent_data() {
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("whileSending"); // the answer comes before the outcome
    QTest::newRow("acknowledged, answered while sending") << Outcome::Acknowledged << true;
    QTest::newRow("acknowledged, answered after") << Outcome::Acknowledged << false;
    QTest::newRow("unknown, answered while sending") << Outcome::Unknown << true;
    QTest::newRow("unknown, answered after") << Outcome::Unknown << false;
    QTest::newRow("refused, answered after") << Outcome::Refused << false;
    QTest::newRow("failed, answered after") << Outcome::Failed << false;
}

void TestSheetModel::lateLookupKeepsWhatWasSent() {
    QFETCH(Outcome, outcome);
    QFETCH(bool, whileSending);
    openSheet(BatchKind::StockIn);
    const QString barcode = QStringLiteral("6901234567892");
    QCOMPARE(m_model->scan(barcode), std::optional(0));
    const BarcodeSearchResult goods{QStringLiteral("可乐"), QStringLiteral("1L"),
                                    QStringLiteral("3")};
    QSignalSpy wanted(m_model.get(), &SheetModel::lookupWanted);

    // Marks the line as taken by a send; whether the answer comes during the send or after the
    // outcome, it is dropped for every outcome listed.
    m_model->setLinesInSend({m_model->line(0).id});
    if (whileSending)
        m_model->applyLookup(barcode, Lookup::Found, goods);
    QVERIFY(m_model->setOutcome(m_model->line(0).id, outcome, {}));
    m_model->setLinesInSend({});
    m_model->applyLookup(barcode, Lookup::Found, goods);

    const SheetLine line = m_model->line(0);
    QCOMPARE(line.name, QString());
    QCOMPARE(line.size, QString());
    QCOMPARE(line.retailPrice, QString());
    // The look-up stays NotAsked even though an answer came.
    QCOMPARE(line.lookup, Lookup::NotAsked);
    QCOMPARE(line.outcome, std::optional(outcome));
    QCOMPARE(storedLines(), modelLines());
    // Nor is it searched for again.
    QVERIFY(!m_model->wantsLookup(barcode));
    QVERIFY(wanted.isEmpty());
}

// Searches that had not answered when the sheet was closed are asked again when it opens; a line
// with its answer, its typed name after a failure, or an outcome is not.
void TestSheetModel::waitingLookupsAskedOnOpen() {
    openSheet(BatchKind::StockIn);
    // Rows 0 to 5 are N, F, T, K, U and S.
    for (const char *barcode : {"N", "F", "T", "K", "U", "S"})
        m_model->scan(QString::fromLatin1(barcode));
    // The last argument is the number of tries, so F has failed twice.
    m_model->applyLookup(QStringLiteral("F"), Lookup::Failed, std::nullopt, 2);
    // T fails once and then gets a typed name.
    m_model->applyLookup(QStringLiteral("T"), Lookup::Failed, std::nullopt, 1);
    QVERIFY(m_model->setData(m_model->index(2, m_model->columnOf(Column::Name)),
                             QStringLiteral("自己的名称")));
    m_model->applyLookup(QStringLiteral("K"), Lookup::Found,
                         BarcodeSearchResult{QStringLiteral("甲"), {}, {}});
    m_model->applyLookup(QStringLiteral("U"), Lookup::Unknown, std::nullopt);
    // S gets an unknown send outcome and no answer.
    QVERIFY(m_model->setOutcome(m_model->line(5).id, Outcome::Unknown, {}));
    const qint64 sheetId = m_model->sheet().id;
    // Destroying the model closes the sheet; its look-up states survive only in the store.
    m_model.reset();

    m_model = std::make_unique<SheetModel>(m_store.get(), kChina);
    QSignalSpy wanted(m_model.get(), &SheetModel::lookupWanted);
    QVERIFY(m_model->load(sheetId));
    QStringList asked;
    for (const QList<QVariant> &signal : std::as_const(wanted))
        asked.append(signal.at(0).toString());
    // Only N, never answered, and F, failed with nothing typed, are asked again, in row order.
    QCOMPARE(asked, QStringList({QStringLiteral("N"), QStringLiteral("F")}));
    // Its tries in this run are not known yet.
    QCOMPARE(m_model->index(1, m_model->stateColumn()).data().toString(),
             QStringLiteral("查询失败，会再查"));
}

// A line's count is as old as its last scan or edit: what a look-up fills leaves it, undo puts
// the earlier time back, and both reach the store.
void TestSheetModel::countTimeIsTheLastScanOrEdit() {
    const QString longAgo = QStringLiteral("2020-01-01T00:00:00.000Z");
    SheetInfo sheet;
    // Lines are written through the store, not the model: A counted at a fixed old time, B with no
    // count time.
    QVERIFY(m_store->createSheet(BatchKind::StockTake, QStringLiteral("100001"), {}, &sheet));
    for (const QString &countedAt : {longAgo, QString()}) {
        SheetLine line;
        line.barcode = countedAt.isEmpty() ? QStringLiteral("B") : QStringLiteral("A");
        line.quantity = QStringLiteral("5");
        line.countedAt = countedAt;
        QVERIFY(m_store->insertLine(sheet.id, &line));
    }
    m_model = std::make_unique<SheetModel>(m_store.get(), kChina);
    QVERIFY(m_model->load(sheet.id));
    // Taken after loading, so any count time at or after it was set by a scan or an edit here; UTC
    // ISO text with milliseconds sorts as the times do, so the string comparisons below hold.
    const QString before = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);

    m_model->applyLookup(QStringLiteral("A"), Lookup::Found,
                         BarcodeSearchResult{QStringLiteral("可乐"), {}, {}});
    QCOMPARE(m_model->line(0).name, QStringLiteral("可乐"));
    QCOMPARE(m_model->line(0).countedAt, longAgo);
    QCOMPARE(m_model->scan(QStringLiteral("A")), std::optional(0));
    QVERIFY2(m_model->line(0).countedAt >= before, qPrintable(m_model->line(0).countedAt));
    QVERIFY(m_model->setData(m_model->index(1, m_model->columnOf(Column::Quantity)),
                             QStringLiteral("9")));
    QVERIFY2(m_model->line(1).countedAt >= before, qPrintable(m_model->line(1).countedAt));
    QCOMPARE(storedLines(), modelLines());

    // The first undo reverts B's edit and the second A's scan, bringing back the old time and the
    // empty one.
    m_model->undoStack()->undo();
    m_model->undoStack()->undo();
    QCOMPARE(m_model->line(0).countedAt, longAgo);
    QVERIFY(m_model->line(1).countedAt.isEmpty());
    QCOMPARE(storedLines(), modelLines());
}

void TestSheetModel::marks() {
    openSheet(BatchKind::StockIn);
    m_model->scan(QStringLiteral("6901234567890")); // should end in 2
    m_model->scan(QStringLiteral("U"));
    m_model->scan(QStringLiteral("F"));
    m_model->scan(QStringLiteral("6901234567892"));
    // Row 0 also gets an Unknown answer, yet its mark below is the wrong check digit.
    m_model->applyLookup(QStringLiteral("6901234567890"), Lookup::Unknown, std::nullopt);
    m_model->applyLookup(QStringLiteral("U"), Lookup::Unknown, std::nullopt);
    m_model->applyLookup(QStringLiteral("F"), Lookup::Failed, std::nullopt);
    const auto markAt = [this](int row) {
        return Mark(m_model->data(m_model->index(row, 3), SheetModel::LineMarkRole).toInt());
    };
    QCOMPARE(markAt(0), Mark::WrongCheckDigit);
    QVERIFY(m_model->data(m_model->index(0, 0), SheetModel::LineMarkTextRole)
                .toString()
                .contains(QStringLiteral("最后一位应是 2")));
    QCOMPARE(markAt(1), Mark::UnknownBarcode);
    QCOMPARE(markAt(2), Mark::LookupFailed);
    QCOMPARE(markAt(3), Mark::None);
    // The unknown barcode has a non-empty tooltip, and a line with no mark has no mark text.
    QVERIFY(!m_model->data(m_model->index(1, 0), Qt::ToolTipRole).toString().isEmpty());
    QVERIFY(m_model->data(m_model->index(3, 0), SheetModel::LineMarkTextRole).toString().isEmpty());
}

void TestSheetModel::totals_data() {
    QTest::addColumn<QStringList>("lines"); // "quantity@cost price"
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<QString>("cost");

    QTest::newRow("none") << QStringList() << QStringLiteral("0") << QStringLiteral("0.00");
    // Pieces 0.1 + 0.2 + 3 = 3.3 exactly; cost 0.01 + 0.02 + 3 × 1234.56 = 3703.71, with the
    // grouping comma read.
    QTest::newRow("exact decimals") << texts({"0.1@0.1", "0.2@0.1", "3@1,234.56"})
                                    << QStringLiteral("3.3") << QStringLiteral("3703.71");
    // 0.5 × 0.01 = 0.005, which rounds up to 0.01.
    QTest::newRow("half a cent up")
        << texts({"0.5@0.01"}) << QStringLiteral("0.5") << QStringLiteral("0.01");
    // 0.004 + 0.0001 × 999999 = 100.0039, shown as 100.00; ".0001" is accepted without a leading
    // zero.
    QTest::newRow("below half a cent") << texts({"0.4@0.01", ".0001@999999"})
                                       << QStringLiteral("0.4001") << QStringLiteral("100.00");
    // A line with no cost price adds pieces but no cost; 3 × 1.5, typed in full-width, is 4.50.
    QTest::newRow("no cost price")
        << texts({"2@", "3@１．５"}) << QStringLiteral("5") << QStringLiteral("4.50");
    // Each line costs 99999999 × 999999 = 99999899000001, and the three together 299999697000003,
    // with the total still exact.
    QTest::newRow("largest lines")
        << texts({"99999999@999999", "99999999@999999", "99999999@999999"})
        << QStringLiteral("299999997") << QStringLiteral("299999697000003.00");
}

void TestSheetModel::totals() {
    QFETCH(QStringList, lines);
    openSheet(BatchKind::StockIn);
    QSignalSpy changed(m_model.get(), &SheetModel::totalsChanged);
    for (const QString &line : std::as_const(lines)) {
        const QStringList parts = line.split(u'@');
        // Barcodes B0, B1 and so on come from the row count, so each scan starts a new line with
        // the given quantity.
        const std::optional<int> row =
            m_model->scan(QStringLiteral("B%1").arg(m_model->rowCount()), parts.at(0));
        QVERIFY(row);
        QVERIFY(m_model->setData(m_model->index(*row, m_model->columnOf(Column::CostPrice)),
                                 parts.at(1)));
    }
    QCOMPARE(m_model->totals().lines, lines.size());
    QTEST(m_model->totals().pieces, "pieces");
    QTEST(m_model->totals().cost, "cost");
    // totalsChanged comes only when there were lines.
    QCOMPARE(changed.isEmpty(), lines.isEmpty());

    // Kept line by line: the same as counting afresh, also after lines went and came back.
    if (!lines.isEmpty()) {
        // Removing a line and restoring it must leave the running totals as a fresh load computes
        // them.
        QVERIFY(m_model->removeLines({0}));
        m_model->undoStack()->undo();
    }
    SheetModel fresh(m_store.get(), kChina);
    QVERIFY(fresh.load(m_model->sheet().id));
    QCOMPARE(fresh.totals().pieces, m_model->totals().pieces);
    QCOMPARE(fresh.totals().cost, m_model->totals().cost);
    QTEST(fresh.totals().cost, "cost");
}

void TestSheetModel::findBarcode() {
    openSheet(BatchKind::StockTake);
    for (const char *code : {"6901234567892", "6901234567809", "4006381333931"})
        m_model->scan(QString::fromLatin1(code));
    // The search matches anywhere in a barcode and starts at the given row: from row 1 it finds
    // the second barcode, and from row 2 it wraps to row 0.
    QCOMPARE(m_model->findBarcode(QStringLiteral("6901"), 0), 0);
    QCOMPARE(m_model->findBarcode(QStringLiteral("6901"), 1), 1);
    QCOMPARE(m_model->findBarcode(QStringLiteral("6901"), 2), 0); // wraps round
    // Blanks and full-width digits are normalised, and "33931" matches the end of the third
    // barcode.
    QCOMPARE(m_model->findBarcode(QStringLiteral(" ３３９３１ "), 0), 2);
    QCOMPARE(m_model->findBarcode(QStringLiteral("777"), 0), -1);
    // A query of blanks finds nothing.
    QCOMPARE(m_model->findBarcode(QStringLiteral(" "), 0), -1);
    QCOMPARE(m_model->findBarcode(QStringLiteral("6901"), 99), 0); // from the last row on
}

void TestSheetModel::readOnlyStore() {
    openSheet(BatchKind::StockIn);
    m_model->scan(QStringLiteral("A"));
    // A second store on the directory the first already has open; the model on it opens read-only.
    SheetStore second;
    QVERIFY(second.open(m_dir->path()));
    SheetModel reader(&second, kChina);
    QVERIFY(reader.load(m_model->sheet().id));
    QVERIFY(reader.isReadOnly());
    QCOMPARE(linesOf(reader), QStringLiteral("A=1"));
    QVERIFY(!(reader.flags(reader.index(0, 0)) & Qt::ItemIsEditable));
    QSignalSpy failed(&reader, &SheetModel::storeFailed);
    QVERIFY(!reader.scan(QStringLiteral("A")));
    QCOMPARE(failed.size(), 1);
    // The refused scan reports the second store's own error text.
    QCOMPARE(failed.at(0).at(0).toString(), second.errorString());
    QVERIFY(!reader.removeLines({0}));
    QCOMPARE(linesOf(storedLines()), QStringLiteral("A=1"));
}

void TestSheetModel::failedWriteChangesNothing() {
    openSheet(BatchKind::StockIn);
    m_model->scan(QStringLiteral("A"));
    m_model->scan(QStringLiteral("B"));
    // The sheet goes behind the model's back: every write is refused from now on.
    QVERIFY(m_store->deleteSheet(m_model->sheet().id));
    QSignalSpy failed(m_model.get(), &SheetModel::storeFailed);
    // A scan of the existing A, a scan of the new C and an edit are each refused with one
    // storeFailed, and no command goes on the stack.
    QVERIFY(!m_model->scan(QStringLiteral("A")));
    QVERIFY(!m_model->scan(QStringLiteral("C")));
    QVERIFY(!m_model->setData(m_model->index(0, 1), QStringLiteral("x")));
    QCOMPARE(failed.size(), 3);
    QCOMPARE(linesOf(*m_model), QStringLiteral("A=1 B=1"));
    QCOMPARE(m_model->undoStack()->count(), 2);
    // An undo that the store refuses leaves the table as it is and the history goes.
    m_model->undoStack()->undo();
    // The refused undo emits a fourth failure, and the stack is only emptied after that, hence
    // QTRY.
    QCOMPARE(failed.size(), 4);
    QCOMPARE(linesOf(*m_model), QStringLiteral("A=1 B=1"));
    QTRY_COMPARE(m_model->undoStack()->count(), 0);
}

void TestSheetModel::longSheetLoadsInSteps() {
    openSheet(BatchKind::StockTake);
    QList<LinePlacement> placements;
    // 5000 lines with a count of 2 are written straight to the store, so the expected total is
    // 10000 pieces.
    for (int number = 0; number < 5000; ++number) {
        SheetLine line;
        line.barcode = QString::number(number);
        line.quantity = QStringLiteral("2");
        placements.append({line, 0});
    }
    QVERIFY(m_store->insertLines(m_model->sheet().id, &placements));

    // The event loop brings the rest.
    QSignalSpy loaded(m_model.get(), &SheetModel::loaded);
    // load returns with only a first part in the table, and the rest arrives from the event loop,
    // with loaded emitted once all rows are in.
    QVERIFY(m_model->load(m_model->sheet().id));
    QVERIFY(m_model->isLoading());
    QVERIFY(m_model->rowCount() < 5000);
    QTRY_COMPARE(loaded.size(), 1);
    QCOMPARE(m_model->rowCount(), 5000);
    QVERIFY(!m_model->isLoading());
    QCOMPARE(m_model->totals().pieces, QStringLiteral("10000"));
    QCOMPARE(m_model->line(4321).barcode, QStringLiteral("4321"));

    // A scan does not wait for it: it reads the rest at once, and finds its line there.
    QVERIFY(m_model->load(m_model->sheet().id));
    QVERIFY(m_model->isLoading());
    // The scan reads the remaining rows at once, finds 4999 on its own row and adds 1 there,
    // giving 10001 pieces, and the second load still ends with a loaded signal.
    QCOMPARE(m_model->scan(QStringLiteral("4999")), std::optional(4999));
    QCOMPARE(m_model->rowCount(), 5000);
    QCOMPARE(m_model->line(4999).quantity, QStringLiteral("3"));
    QCOMPARE(m_model->totals().pieces, QStringLiteral("10001"));
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(storedLines(), modelLines());
}

QTEST_GUILESS_MAIN(TestSheetModel)
#include "tst_sheetmodel.moc"
