#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Plain-text tables for a terminal. Cells come from shops' requests, so control and
// direction-changing characters are shown escaped rather than sent to the terminal.
namespace veltaro::standin {

// The text with control, format and separator characters written as \uXXXX.
QString printableText(const QString &text);

// Terminal columns the text takes: East Asian wide characters take two, combining marks none.
int displayWidth(const QString &text);

// The header and rows in columns padded to their widest cell, separated by two blanks.
QString formatTable(const QStringList &header, const QList<QStringList> &rows);

} // namespace veltaro::standin
