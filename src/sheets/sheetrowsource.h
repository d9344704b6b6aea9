#pragma once

#include "batch/rowsource.h"
#include "sheets/sheet.h"

#include <QList>
#include <QLocale>

namespace veltaro::sheets {

// A sheet's lines as the batch engine's rows, checked by its own rules. A row's line is its
// line's place in the list, from 1, so that outcomes find their way back; a row is known by its
// line's id. A count was made at its line's last scan or edit; a line kept by a version before
// counts from when its sheet was made.
class SheetRowSource : public batch::RowSource {
public:
    SheetRowSource(const SheetInfo &sheet, const QList<SheetLine> &lines,
                   const QLocale &locale = QLocale());

    Status next(batch::CheckedRow *row) override;
    // A sheet in memory is always read to its end.
    const batch::Problem &problem() const override { return m_problem; }
    QString name() const override { return batch::sheetSource(m_uid); }
    // Of the lines handed over, as their export's bytes: a sheet exported and sent with
    // veltaro-batch is then known as the same content.
    QByteArray contentHash() const override { return m_contentHash; }
    bool isSheet() const override { return true; }
    QString title() const override { return m_title; }

private:
    QString m_uid;
    QString m_title;
    BatchKind m_kind;
    QList<SheetLine> m_lines;
    QString m_countedAt;
    QLocale m_locale;
    qsizetype m_next = 0;
    QByteArray m_contentHash;
    batch::Problem m_problem;
};

} // namespace veltaro::sheets
