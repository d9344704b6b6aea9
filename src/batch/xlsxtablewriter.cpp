#include "batch/xlsxtablewriter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <xlsxwriter.h>

namespace veltaro::batch {

namespace {

// Shades a spreadsheet program's users know: green for done, amber for doubtful, red for not.
struct Shade {
    lxw_color_t fill;
    lxw_color_t font;
};
constexpr std::array<Shade, 4> kShades{{
    {LXW_COLOR_UNSET, LXW_COLOR_UNSET}, // CellTone::Plain
    {0xC6EFCE, 0x006100},               // CellTone::Good
    {0xFFEB9C, 0x9C5700},               // CellTone::Doubtful
    {0xFFC7CE, 0x9C0006},               // CellTone::Bad
}};

constexpr double kBarcodeWidth = 16; // 13 digits and some room, in character widths

// Rows hold text, and a spreadsheet takes "@" for text: typed digits stay as typed.
constexpr const char *kTextFormat = "@";

// A text that reads like the workbook's escape of a character (_x0041_ for "A") gets its underscore
// escaped, or a spreadsheet would show the character instead of the text; the library escapes
// only the control characters.
QByteArray cellBytes(const QString &text) {
    if (!text.contains(u"_x"))
        return text.toUtf8();
    static const QRegularExpression escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    return QString(text).replace(escape, QStringLiteral("_x005F_\\1")).toUtf8();
}

} // namespace

XlsxTableWriter::XlsxTableWriter(const TableLayout &layout)
    : m_layout(layout) {
    if (!m_dir.isValid())
        return;
    m_tmpdir = QFile::encodeName(m_dir.path());
    // Rows go to the file as they come, so a long table needs no more memory than a short one.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tmpdir.data();
    m_workbook = workbook_new_opt(QFile::encodeName(workbookPath()).constData(), &options);
    if (m_workbook == nullptr)
        return;
    m_sheet = workbook_add_worksheet(m_workbook, nullptr);
    m_headerFormat = workbook_add_format(m_workbook);
    format_set_bold(m_headerFormat);
    format_set_bottom(m_headerFormat, LXW_BORDER_THIN);
    m_textFormat = workbook_add_format(m_workbook);
    format_set_num_format(m_textFormat, kTextFormat);
    for (size_t tone = 0; tone < kShades.size(); ++tone) {
        lxw_format *format = workbook_add_format(m_workbook);
        format_set_num_format(format, kTextFormat);
        if (kShades.at(tone).fill != LXW_COLOR_UNSET) {
            format_set_bg_color(format, kShades.at(tone).fill);
            format_set_font_color(format, kShades.at(tone).font);
        }
        m_toneFormats.at(tone) = format;
    }
    // Column formats come before the first row: the library writes rows as they come.
    if (m_layout.barcodeColumn >= 0)
        worksheet_set_column(m_sheet, lxw_col_t(m_layout.barcodeColumn),
                             lxw_col_t(m_layout.barcodeColumn), kBarcodeWidth, m_textFormat);
}

XlsxTableWriter::~XlsxTableWriter() {
    // Frees the library's memory; what it writes goes with the temporary folder.
    if (m_workbook != nullptr)
        workbook_close(m_workbook);
}

QString XlsxTableWriter::workbookPath() const {
    return m_dir.filePath(QStringLiteral("table.xlsx"));
}

void XlsxTableWriter::addHeader(const QStringList &cells) {
    writeRow(cells, m_headerFormat, m_headerFormat);
    if (m_sheet != nullptr)
        worksheet_freeze_panes(m_sheet, 1, 0);
}

void XlsxTableWriter::addRow(const QStringList &cells, CellTone tone) {
    writeRow(cells, nullptr, m_toneFormats.at(size_t(tone)));
}

void XlsxTableWriter::writeRow(const QStringList &cells, lxw_format *format,
                               lxw_format *tonedFormat) {
    if (m_sheet == nullptr || m_error != LXW_NO_ERROR)
        return;
    for (qsizetype column = 0; column < cells.size(); ++column) {
        lxw_format *cellFormat = format;
        if (column == m_layout.tonedColumn)
            cellFormat = tonedFormat;
        else if (column == m_layout.barcodeColumn && format == nullptr)
            cellFormat = m_textFormat;
        // Always a string cell, whatever the text looks like: never a number, never a formula.
        const lxw_error error = worksheet_write_string(
            m_sheet, m_row, lxw_col_t(column), cellBytes(cells.at(column)).constData(), cellFormat);
        if (error != LXW_NO_ERROR) {
            m_error = error;
            m_failedLine = int(m_row) + 1;
            m_failedColumn = int(column) + 1;
            return;
        }
    }
    ++m_row;
}

Result<QByteArray> XlsxTableWriter::finish() {
    using Failure = Result<QByteArray>;
    if (m_error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
        return Failure::failure(
            QStringLiteral("工作簿一张表最多 %1 行，放不下这么多行：请写成 .csv 文件")
                .arg(LXW_ROW_MAX));
    if (m_error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        return Failure::failure(
            QStringLiteral("第 %1 行第 %2 列的文字太长，工作簿的一格放不下：请写成 .csv 文件")
                .arg(m_failedLine)
                .arg(m_failedColumn));
    const QString unwritable =
        QStringLiteral("无法在临时文件夹 %1 里生成工作簿：磁盘可能满了，或者没有写入的权限")
            .arg(QDir::toNativeSeparators(QDir::tempPath()));
    if (m_workbook == nullptr || m_error != LXW_NO_ERROR)
        return Failure::failure(unwritable);
    const lxw_error closed = workbook_close(m_workbook);
    m_workbook = nullptr;
    QFile file(workbookPath());
    if (closed != LXW_NO_ERROR || !file.open(QIODevice::ReadOnly))
        return Failure::failure(unwritable);
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return Failure::failure(unwritable);
    return bytes;
}

} // namespace veltaro::batch
