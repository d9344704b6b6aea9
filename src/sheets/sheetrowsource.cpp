#include "sheets/sheetrowsource.h"

#include "batch/rowcheck.h"
#include "sheets/sheetexport.h"

#include <QCryptographicHash>

namespace veltaro::sheets {

SheetRowSource::SheetRowSource(const QString &sheetUid, BatchKind kind,
                               const QList<SheetLine> &lines, const QSet<int> &heldBack,
                               const QLocale &locale)
    : m_uid(sheetUid)
    , m_kind(kind)
    , m_lines(lines)
    , m_heldBack(heldBack)
    , m_locale(locale) {
    QList<SheetLine> handedOver;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!m_heldBack.contains(int(i)))
            handedOver.append(m_lines.at(i));
    }
    m_contentHash =
        QCryptographicHash::hash(sheetCsv(m_kind, handedOver), QCryptographicHash::Sha256);
}

batch::RowSource::Status SheetRowSource::next(batch::CheckedRow *row) {
    while (m_heldBack.contains(int(m_next)))
        ++m_next;
    if (m_next >= m_lines.size())
        return Status::End;
    const qsizetype at = m_next++;
    *row = batch::checkRow(m_kind, templateColumns(m_kind), int(at) + 1,
                           templateFields(m_kind, m_lines.at(at)), m_locale);
    row->lineId = m_lines.at(at).id;
    return Status::Row;
}

} // namespace veltaro::sheets
