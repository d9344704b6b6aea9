#pragma once

#include "batch/rowsource.h"
#include "sheets/sheet.h"

#include <QList>
#include <QLocale>
#include <QSet>

namespace veltaro::sheets {

// A sheet's lines as the batch engine's rows, checked by its own rules. A row's line is its
// line's place in the list, from 1, so that outcomes find their way back.
class SheetRowSource : public batch::RowSource {
public:
    // `heldBack`: places (from 0) of lines left out, as if they were not on the sheet.
    SheetRowSource(const QString &sheetUid, BatchKind kind, const QList<SheetLine> &lines,
                   const QSet<int> &heldBack = {}, const QLocale &locale = QLocale());

    Status next(batch::CheckedRow *row) override;
    // A sheet in memory is always read to its end.
    const batch::Problem &problem() const override { return m_problem; }
    QString name() const override { return batch::sheetSource(m_uid); }
    // Of the lines handed over, as their export's bytes: a sheet exported and sent with
    // veltaro-batch is then known as the same content.
    QByteArray contentHash() const override { return m_contentHash; }
    bool isSheet() const override { return true; }

private:
    QString m_uid;
    BatchKind m_kind;
    QList<SheetLine> m_lines;
    QSet<int> m_heldBack;
    QLocale m_locale;
    qsizetype m_next = 0;
    QByteArray m_contentHash;
    batch::Problem m_problem;
};

} // namespace veltaro::sheets
