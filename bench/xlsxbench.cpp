// Reading 100,000 stock-in rows from an .xlsx workbook beside the same rows as CSV: the time
// from opening the file to its last checked row, and the peak memory; and writing the results of
// 100,000 rows as a workbook beside CSV. Each side runs in a child process of its own so that
// neither carries the other's memory.
#include "batch/batchfile.h"
#include "cli/resultsfile.h"
#include "testing/benchsupport.h"
#include "testing/testworkbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace veltaro;
using namespace veltaro::bench;

namespace {

// The reading child exits with 1 unless it counts exactly this many valid rows.
constexpr int kRows = 100000;
constexpr int kRounds = 3;

// Both files start with these columns in this order. In the workbook they also take shared-string
// indices 0 to 7, so the name and spec added after them sit at 8 and 9.
const QStringList kHeader{QStringLiteral("条码"),   QStringLiteral("名称"),
                          QStringLiteral("货号"),   QStringLiteral("规格"),
                          QStringLiteral("进价"),   QStringLiteral("零售价"),
                          QStringLiteral("会员价"), QStringLiteral("数量")};

QString barcodeOf(int row) {
    // Pads the row number to 11 digits behind "69", giving 13 digits. Row 1 becomes 6900000000001
    // and row 100000 becomes 6900000100000.
    return QStringLiteral("69%1").arg(row, 11, 10, QLatin1Char('0'));
}

QByteArray csvOf() {
    QByteArray text = kHeader.join(u',').toUtf8() + '\n';
    for (int row = 1; row <= kRows; ++row)
        text += barcodeOf(row).toLatin1() + ",基准测试品,G-" + QByteArray::number(row) +
                ",500g,3.5,6.8,6.5," + QByteArray::number(row % 9 + 1) + '\n';
    return text;
}

// As a spreadsheet saves it: codes and prices as number cells, texts as shared strings.
QByteArray workbookOf() {
    test::TestWorkbook workbook;
    workbook.sharedStrings =
        kHeader + QStringList{QStringLiteral("基准测试品"), QStringLiteral("500g")};
    // The header row is written with inline strings and takes sheet row 1, so data row n goes to
    // sheet row n + 1.
    QByteArray rows = test::inlineStringRow(1, kHeader);
    for (int row = 1; row <= kRows; ++row) {
        const QByteArray line = QByteArray::number(row + 1);
        // The barcode and the prices are number cells, with no t attribute. Name and spec refer to
        // shared strings 8 and 9, and the item code is an inline string. Column F carries the
        // 17-digit form of the 6.8 that the CSV holds.
        rows += "<row r=\"" + line + "\"><c r=\"A" + line + "\"><v>" + barcodeOf(row).toLatin1() +
                "</v></c><c r=\"B" + line + "\" t=\"s\"><v>8</v></c><c r=\"C" + line +
                "\" t=\"inlineStr\"><is><t>G-" + QByteArray::number(row) + "</t></is></c><c r=\"D" +
                line + "\" t=\"s\"><v>9</v></c><c r=\"E" + line + "\"><v>3.5</v></c><c r=\"F" +
                line + "\"><v>6.7999999999999998</v></c><c r=\"G" + line +
                "\"><v>6.5</v></c><c r=\"H" + line + "\"><v>" + QByteArray::number(row % 9 + 1) +
                "</v></c></row>";
    }
    workbook.sheets.append({QStringLiteral("Sheet1"), rows});
    return workbook.zipped();
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Child process: reads FILE to its last row and prints "seconds peak-KiB".
int readFile(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;
    // The clock starts before the file is opened, so the time covers opening as well as reading.
    clock.start();
    batch::BatchFile file(batch::BatchKind::StockIn, QLocale::c());
    if (!file.open(QString::fromLocal8Bit(argv[2])))
        return 1;
    batch::CheckedRow row;
    int rows = 0;
    while (file.next(&row) == batch::RowSource::Status::Row)
        rows += row.isValid(false) ? 1 : 0;
    // A short or long count makes the child exit with 1 without printing, so measure finds no
    // figures and fails.
    if (rows != kRows)
        return 1;
    out() << fixed(clock.nsecsElapsed() / 1e9, 3) << ' ' << peakMemoryKiB() << Qt::endl;
    return 0;
}

// Child process: writes the results of kRows rows to FILE (its name decides the form) and prints
// "seconds peak-KiB"; the rows are made before the clock starts.
int writeResultsFile(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QList<batch::RowResult> results;
    results.reserve(kRows);
    // Every tenth row, 10,000 rows in all, is refused with a message, and the rest are
    // acknowledged. The first field is the sheet line row + 1.
    for (int row = 1; row <= kRows; ++row)
        results.append({row + 1, barcodeOf(row),
                        row % 10 == 0 ? batch::Outcome::Refused : batch::Outcome::Acknowledged,
                        row % 10 == 0 ? QStringLiteral("商品不存在") : QString(),
                        QStringLiteral("基准测试品"), QString::number(row % 9 + 1)});
    // Starts only after the results list is built, so the time covers writing alone. The peak
    // memory still includes the list.
    QElapsedTimer clock;
    clock.start();
    if (!cli::writeResults(QString::fromLocal8Bit(argv[2]), batch::BatchKind::StockIn,
                           std::move(results)))
        return 1;
    out() << fixed(clock.nsecsElapsed() / 1e9, 3) << ' ' << peakMemoryKiB() << Qt::endl;
    return 0;
}

// The medians of each side's seconds and the peaks of its memory, over kRounds rounds of the
// child `mode` on each file.
bool measure(const QString &mode, const QStringList &files, QList<double> *seconds, qint64 *peak) {
    for (int round = 0; round < kRounds; ++round) {
        // Within each round, side 0 runs before side 1, so the two sides alternate through the
        // rounds.
        for (const int side : {0, 1}) {
            const QList<QByteArray> figures = runSelf({mode, files.at(side)}).split(' ');
            if (figures.size() != 2)
                return false;
            seconds[side].append(figures.at(0).toDouble());
            // Peaks start at 0 and keep the largest value seen over all rounds, while the seconds
            // are collected for a median.
            peak[side] = std::max(peak[side], figures.at(1).toLongLong());
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    // The child modes are dispatched before the parent builds any files. Each child is this same
    // program, started again with one of these flags and a file path.
    if (argc == 3 && qstrcmp(argv[1], "--read") == 0)
        return readFile(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--write-results") == 0)
        return writeResultsFile(argc, argv);
    QCoreApplication app(argc, argv);
    // Created beside the executable from a template, and removed with everything in it when main
    // returns.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + u"/xlsx-bench-XXXXXX");
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    const QString xlsx = dir.filePath(QStringLiteral("rows.xlsx"));
    if (!dir.isValid() || !writeFile(csv, csvOf()) || !writeFile(xlsx, workbookOf()))
        return 1;
    // Index 0 is CSV and index 1 is .xlsx, following the order of the files passed to measure.
    QList<double> seconds[2];
    qint64 peak[2] = {0, 0};
    if (!measure(QStringLiteral("--read"), {csv, xlsx}, seconds, peak))
        return 1;
    const double csvSeconds = median(seconds[0]);
    const double xlsxSeconds = median(seconds[1]);
    out() << "reading " << kRows << " stock-in rows: .xlsx (" << QFile(xlsx).size() / 1024
          << " KiB) " << fixed(xlsxSeconds, 3) << " s, peak " << peak[1] << " KiB; CSV ("
          << QFile(csv).size() / 1024 << " KiB) " << fixed(csvSeconds, 3) << " s, peak " << peak[0]
          << " KiB (medians of " << kRounds << ")" << Qt::endl;
    // For example, .xlsx at 0.9 s against CSV at 0.5 s gives 0.9 / 0.5 = 1.80.
    tableRow(QStringLiteral("read 100,000 rows from .xlsx, time"), fixed(xlsxSeconds, 3) + u" s",
             u"CSV: " + fixed(csvSeconds, 3) + u" s", fixed(xlsxSeconds / csvSeconds, 2),
             QStringLiteral("at most 2"));
    tableRow(QStringLiteral("read 100,000 rows from .xlsx, peak memory"),
             QString::number(peak[1]) + u" KiB", u"CSV: " + QString::number(peak[0]) + u" KiB",
             fixed(double(peak[1]) / double(peak[0]), 2), QStringLiteral("at most 1.5"));

    const QString csvResults = dir.filePath(QStringLiteral("results.csv"));
    const QString xlsxResults = dir.filePath(QStringLiteral("results.xlsx"));
    QList<double> writeSeconds[2];
    qint64 writePeak[2] = {0, 0};
    if (!measure(QStringLiteral("--write-results"), {csvResults, xlsxResults}, writeSeconds,
                 writePeak))
        return 1;
    const double csvWrite = median(writeSeconds[0]);
    const double xlsxWrite = median(writeSeconds[1]);
    out() << "writing the results of " << kRows << " rows: .xlsx ("
          << QFile(xlsxResults).size() / 1024 << " KiB) " << fixed(xlsxWrite, 3) << " s, peak "
          << writePeak[1] << " KiB; CSV (" << QFile(csvResults).size() / 1024 << " KiB) "
          << fixed(csvWrite, 3) << " s, peak " << writePeak[0] << " KiB (medians of " << kRounds
          << ")" << Qt::endl;
    tableRow(QStringLiteral("write results of 100,000 rows as .xlsx, time"),
             fixed(xlsxWrite, 3) + u" s", u"CSV: " + fixed(csvWrite, 3) + u" s",
             fixed(xlsxWrite / csvWrite, 2), QStringLiteral("at most 1 s"));
    tableRow(QStringLiteral("write results of 100,000 rows as .xlsx, peak memory"),
             QString::number(writePeak[1]) + u" KiB",
             u"CSV: " + QString::number(writePeak[0]) + u" KiB",
             fixed(double(writePeak[1]) / double(writePeak[0]), 2), QStringLiteral("at most 1.5"));
    return 0;
}
