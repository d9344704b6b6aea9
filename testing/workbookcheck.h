#pragma once

#include "core/result.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Workbooks that the program wrote, read back by our own reader and by openpyxl, a reader that
// is not ours, so that a fault shared by our writer and our reader cannot hide.
namespace veltaro::test {

// Each row of the first sheet with something in it, as "line:field|field|...".
QStringList workbookRows(const QString &path);

struct OpenpyxlCell {
    QString value;        // as Python's str() writes it; empty for no value
    QString type;         // openpyxl's data_type: s text, n number, f formula, b boolean
    QString numberFormat; // "@" for text
    QString fill;         // the fill's ARGB, empty for none
};

struct OpenpyxlSheet {
    QString frozen; // the first cell not frozen, e.g. "A2"; empty when nothing is
    QList<QList<OpenpyxlCell>> rows;
    QHash<QString, QString> columnFormats; // by column letter, where a column has one
};

// The first sheet as openpyxl reads it, or why it cannot be read: the reason to skip when no
// python3 on the PATH has openpyxl (Debian's python3-openpyxl), which the test never installs.
Result<OpenpyxlSheet> readWithOpenpyxl(const QString &path);

} // namespace veltaro::test
