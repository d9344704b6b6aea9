#pragma once

#include "core/result.h"

#include <QString>
#include <QtGlobal>

namespace veltaro::storage {

// The write-ahead log beside an SQLite database in WAL mode, held open only to sync it. SQLite
// commits into it without syncing (synchronous=NORMAL); sync() syncs that file itself, which makes
// every commit before it as durable as a synchronous=FULL commit, but on whichever thread the
// caller chooses. fdatasync() acts on the file, whichever descriptor wrote it. The log lives as
// long as the database's connection is open, and no lock of SQLite's is on it, so this descriptor
// disturbs none.
class WriteAheadLog {
public:
    WriteAheadLog() = default;
    ~WriteAheadLog();
    Q_DISABLE_COPY_MOVE(WriteAheadLog)

    // Opens the log of the database at `databasePath`, which a connection holds open in WAL mode,
    // and syncs their folder, so that a database made just now does not vanish with its folder's
    // entry in a power cut. The error is the system's reason.
    Result<> open(const QString &databasePath);
    // Every commit so far on disk. May be called from any thread.
    bool sync() const;

private:
    int m_descriptor = -1;
};

} // namespace veltaro::storage
