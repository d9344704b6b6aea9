#pragma once

#include "core/result.h"

#include <QList>
#include <QString>

namespace veltaro::sheets {

// Scans the store could not take yet (another program held its write lock), kept in a private
// file beside it in the order they came, until they are put into their sheet. Each is on disk
// before append() returns, so a scan the window accepted survives a kill; the file goes once
// every scan in it is in the store.
class PendingScans {
public:
    struct Scan {
        qint64 sheetId = 0;
        QString barcode;
        QString quantity;
        // When it was scanned, which is when its count was made, not when the store took it.
        QString countedAt;
        bool operator==(const Scan &) const = default;
    };

    // The file beside the store's database file.
    explicit PendingScans(const QString &storePath);

    Result<> append(const Scan &scan);
    // Every scan kept, oldest first; none where the file is missing. A line cut short by a kill
    // while it was written was never accepted, and is left out.
    QList<Scan> scans() const;
    // Keeps only these (the scans not yet in the store), or removes the file for none.
    Result<> keepOnly(const QList<Scan> &scans);
    QString path() const { return m_path; }

private:
    QString m_path;
};

} // namespace veltaro::sheets
