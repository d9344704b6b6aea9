/*
 * Turns a sheet's lines into checked rows for the batch engine, one per next() call: the
 * constructor copies the lines, takes the sheet's creation time as a fallback count time and
 * hashes the sheet's export, and next() checks each line in order under the sheet's kind and
 * locale.
 */
#include "sheets/sheetrowsource.h"

#include "batch/rowcheck.h"
#include "sheets/sheetexport.h"

#include <QCryptographicHash>

namespace veltaro::sheets {

// m_contentHash is declared after m_kind and m_lines, so both are set before sheetCsv reads them.
SheetRowSource::SheetRowSource(const SheetInfo &sheet, const QList<SheetLine> &lines,
                               const QLocale &locale)
    : m_uid(sheet.uid)
    , m_title(sheet.title)
    , m_kind(sheet.kind)
    , m_lines(lines)
    , m_countedAt(sheet.created.isValid() ? sheet.created.toUTC().toString(Qt::ISODateWithMs)
                                          : QString())
    , m_locale(locale)
    , m_contentHash(
          QCryptographicHash::hash(sheetCsv(m_kind, m_lines), QCryptographicHash::Sha256)) {}

batch::RowSource::Status SheetRowSource::next(batch::CheckedRow *row) {
    if (m_next >= m_lines.size())
        return Status::End;
    const qsizetype at = m_next++;
    batch::RowCells cells;
    for (int column = 0; column < batch::kColumnCount; ++column)
        cells[size_t(column)] = fieldOf(m_lines.at(at), batch::Column(column));
    *row = batch::checkRow(m_kind, int(at) + 1, cells, m_locale);
    row->lineId = m_lines.at(at).id;
    // A line with no count time of its own takes the sheet's creation time, which is empty when
    // that time is invalid.
    row->countedAt = m_lines.at(at).countedAt.isEmpty() ? m_countedAt : m_lines.at(at).countedAt;
    row->shownAcknowledged = m_lines.at(at).isAcknowledged();
    row->shownUnknown = m_lines.at(at).outcome == batch::Outcome::Unknown;
    return Status::Row;
}

} // namespace veltaro::sheets
