// The batch engine's check across a file's rows: fields that do not line up with the header,
// stock-take barcodes on several rows, identical stock-in lines.
#include "batch/batchfile.h"
#include "batch/batchrun.h"
#include "batch/quantitysum.h"
#include "batch/words.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace veltaro;
using namespace veltaro::batch;

Q_DECLARE_METATYPE(veltaro::batch::RepeatedCounts)

namespace {

// The run checks `csv` and plans it against a journal of its own.
class CheckedFile {
public:
    CheckedFile(BatchKind kind, QByteArray csv, RepeatedCounts repeated = RepeatedCounts::Refuse)
        : m_csv(std::move(csv))
        , m_buffer(&m_csv)
        , m_file(kind)
        , m_run(Service{QStringLiteral("https://127.0.0.1:1"),
                        {},
                        std::chrono::seconds(1),
                        m_dir.filePath(QStringLiteral("journal.sqlite"))},
                {kind, QStringLiteral("100001"), false, false, 1, repeated}) {
        // The connection has to exist before check() is called at the end of the constructor, or
        // the problems of the rows checked there would not be collected.
        QObject::connect(&m_run, &BatchRun::rowChecked, &m_run,
                         [this](const CheckedRow &row, bool) {
                             for (const Problem &problem : row.problems)
                                 m_problems.append(problemText(problem));
                         });
        m_buffer.open(QIODevice::ReadOnly);
        // The buffer is opened before m_file reads from it; opened() stays false if either the
        // open or the check fails, and every test verifies it first.
        m_opened = m_file.open(m_buffer) && m_run.check(m_file, true);
    }

    bool opened() const { return m_opened; }
    BatchRun &run() { return m_run; }
    // Every row's problems, in file order.
    QString problems() const { return m_problems.join(u'\n'); }
    QString crossRowProblems() const {
        QStringList texts;
        for (const Problem &problem : m_run.crossRowProblems())
            texts.append(problemText(problem));
        return texts.join(u'\n');
    }
    // The lines planned for sending with each request's quantity member, "2:5 3:2".
    QString planned() {
        // When plan() fails, the run's error text stands in place of the lines, so the comparison
        // shows why.
        if (!m_run.plan())
            return m_run.errorString();
        QStringList rows;
        for (const OutgoingRow &outgoing : m_run.plannedRows()) {
            // The marker "amount":" is 10 characters long, so the value starts at amount + 10 and
            // ends at the next quote; for a body holding "amount":"5" this gives 5.
            const qsizetype amount = outgoing.row.body.indexOf(QStringLiteral("\"amount\":\""));
            rows.append(QStringLiteral("%1:%2")
                            .arg(outgoing.row.line)
                            .arg(outgoing.row.body.sliced(amount + 10).section(u'"', 0, 0)));
        }
        return rows.join(u' ');
    }

private:
    // Members are built in declaration order. m_dir comes before m_run, whose journal path is
    // taken from it, and m_csv comes before m_buffer, which wraps it.
    QTemporaryDir m_dir;
    QByteArray m_csv;
    QBuffer m_buffer;
    BatchFile m_file;
    BatchRun m_run;
    QStringList m_problems;
    bool m_opened = false;
};

// For "X1,矿泉水,12,5,3" under a four-column header: five fields against four, and the message quotes
// the split price as "12,5".
const QString kFieldsMore = QStringLiteral(
    "第 2 行：比标题行多 1 个字段（有 5 个，标题行 4 个）：进价写成了“12,5”，逗号把后面的值挤到了"
    "别的列。用小数点，写成 12.5");

} // namespace

class TestBatchRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldsLineUpWithTheHeader_data();
    void fieldsLineUpWithTheHeader();
    void repeatedCounts_data();
    void repeatedCounts();
    void identicalStockInLinesAreTwoBookings();
    void quantitiesAddExactly_data();
    void quantitiesAddExactly();
};

void TestBatchRun::fieldsLineUpWithTheHeader_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("problems");
    QTest::addColumn<QString>("planned");

    // A row whose fields do not line up with the header is left out of the plan, so planned is
    // empty.
    QTest::newRow("one too many after a decimal comma")
        << QByteArray("条码,名称,进价,数量\nX1,矿泉水,12,5,3\n") << kFieldsMore << QString();
    QTest::newRow("a comma in a quoted name")
        << QByteArray("条码,名称,进价,数量\nX1,\"水,大瓶\",12.5,3\n") << QString()
        << QStringLiteral("2:3");
    QTest::newRow("one too few, an optional column at the end")
        << QByteArray("条码,名称,数量,备注\nX1,水,3\n") << QString() << QStringLiteral("2:3");
    // This is the same count of extra fields as the first row, but with no decimal comma in the
    // price, so the message names both price and name commas as possible causes.
    QTest::newRow("a comma in an unquoted name")
        << QByteArray("条码,名称,进价,数量\nX1,水,大瓶,1.5,3\n")
        << QStringLiteral("第 2 行：比标题行多 1 个字段（有 5 个，标题行 4 个）：价格里的逗号（如 "
                          "12,5）或名称里的逗号会把后面的值挤到别的列。价格请写成 12.5，含逗号的"
                          "名称请用英文双引号括起来")
        << QString();
    QTest::newRow("one too few, the quantity missing")
        << QByteArray("条码,名称,数量\nX1,矿泉水\n")
        << QStringLiteral("第 2 行：比标题行少 1 个字段（有 2 个，标题行 3 个），缺的是必需的列："
                          "请补全这一行")
        << QString();
    // Fields here are split on ";", and the message speaks of the separator in the name rather
    // than of commas.
    QTest::newRow("semicolons")
        << QByteArray("条码;名称;进价;数量\nX1;矿泉;水;1;3\n")
        << QStringLiteral("第 2 行：比标题行多 1 个字段（有 5 个，标题行 4 个）：名称里的分隔符会把"
                          "后面的值挤到别的列。含分隔符的名称请用英文双引号括起来")
        << QString();
}

void TestBatchRun::fieldsLineUpWithTheHeader() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, problems);
    QFETCH(QString, planned);
    CheckedFile file(BatchKind::StockIn, csv);
    QVERIFY(file.opened());
    QCOMPARE(file.problems(), problems);
    QCOMPARE(file.planned(), planned);
}

void TestBatchRun::repeatedCounts_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<RepeatedCounts>("repeated");
    QTest::addColumn<QString>("crossRowProblems");
    QTest::addColumn<QString>("planned");

    const QByteArray counts = "条码,盘点数量\nA,1\nB,2\nA,1.5\nA,2.25\n";
    QTest::newRow("refused")
        << counts << RepeatedCounts::Refuse
        << QStringLiteral("条码 A 出现在第 2、4、5 行：盘点时后一行的数量会覆盖前一行（扫描枪逐次"
                          "扫描的记录会把盘点数量都设成 1）。要把这些行的数量相加，用 "
                          "--repeated=sum；要逐行发送、以最后一行为准，用 --repeated=each")
        << QStringLiteral("2:1 3:2 4:1.5 5:2.25");
    QTest::newRow("summed") << counts << RepeatedCounts::Sum << QString()
                            << QStringLiteral("2:4.75 3:2");
    // Beyond the six digits a double is printed with, and not exact in binary.
    QTest::newRow("summed, nine digits")
        << QByteArray("条码,盘点数量\nA,9999999\nA,0.3\nA,0.05\n") << RepeatedCounts::Sum
        << QString() << QStringLiteral("2:9999999.35");
    QTest::newRow("each") << counts << RepeatedCounts::Each << QString()
                          << QStringLiteral("2:1 3:2 4:1.5 5:2.25");
}

void TestBatchRun::repeatedCounts() {
    QFETCH(QByteArray, csv);
    QFETCH(RepeatedCounts, repeated);
    QFETCH(QString, crossRowProblems);
    QFETCH(QString, planned);
    CheckedFile file(BatchKind::StockTake, csv, repeated);
    QVERIFY(file.opened());
    QCOMPARE(file.crossRowProblems(), crossRowProblems);
    QCOMPARE(file.run().hasCrossRowErrors(), !crossRowProblems.isEmpty());
    // Only Sum fills mergedCounts; with A the only repeated barcode, it holds one entry then and
    // none otherwise.
    QCOMPARE(file.run().mergedCounts().size(), repeated == RepeatedCounts::Sum ? 1 : 0);
    QCOMPARE(file.planned(), planned);
}

void TestBatchRun::identicalStockInLinesAreTwoBookings() {
    CheckedFile file(BatchKind::StockIn, "条码,名称,数量\nA,水,2\nB,茶,1\nA,水,2\nA,水,3\n");
    QVERIFY(file.opened());
    QCOMPARE(
        file.crossRowProblems(),
        QStringLiteral("[警告] 第 2、4 行完全相同，将入库 2 次；若是重复录入，请删去多余的行"));
    QVERIFY(!file.run().hasCrossRowErrors());
    QCOMPARE(file.planned(), QStringLiteral("2:2 3:1 4:2 5:3"));
}

void TestBatchRun::quantitiesAddExactly_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("sum");
    QTest::newRow("whole") << "1"
                           << "1"
                           << "2";
    // 99 + 1 carries into a new leading digit.
    QTest::newRow("carry") << "99"
                           << "1"
                           << "100";
    // 0.1 + 0.2 must give exactly 0.3, which adding binary doubles does not.
    QTest::newRow("fractions") << "0.1"
                               << "0.2"
                               << "0.3";
    // 1.25 + 0.75 is 2.00, printed with the trailing fraction zeros and the point dropped.
    QTest::newRow("fraction zeros dropped") << "1.25"
                                            << "0.75"
                                            << "2";
    // ".5" and "3." are read as 0.5 and 3.0.
    QTest::newRow("leading point") << ".5"
                                   << "3."
                                   << "3.5";
    // An empty quantity counts as zero, and the leading zeros of "007" are dropped from the sum.
    QTest::newRow("from nothing") << ""
                                  << "007"
                                  << "7";
}

void TestBatchRun::quantitiesAddExactly() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QTEST(addQuantities(a, b), "sum");
}

QTEST_GUILESS_MAIN(TestBatchRun)
#include "tst_batchrun.moc"
