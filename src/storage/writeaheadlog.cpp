/*
 * Keeps a read-only descriptor on a database's -wal file for later fdatasync calls, and syncs the
 * folder once on open.
 */
#include "storage/writeaheadlog.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace veltaro::storage {

WriteAheadLog::~WriteAheadLog() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

Result<> WriteAheadLog::open(const QString &databasePath) {
    const QByteArray log = QFile::encodeName(databasePath + QStringLiteral("-wal"));
    // There is no O_CREAT, so this fails unless the -wal file already exists beside an open
    // WAL-mode database.
    m_descriptor = ::open(log.constData(), O_RDONLY | O_CLOEXEC);
    if (m_descriptor < 0)
        return Result<>::failure(qt_error_string(errno));
    const QByteArray folder = QFile::encodeName(QFileInfo(databasePath).absolutePath());
    const int folderDescriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folderDescriptor >= 0 && ::fsync(folderDescriptor) == 0;
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    if (folderDescriptor >= 0)
        ::close(folderDescriptor);
    if (!synced)
        return Result<>::failure(qt_error_string(error));
    return {};
}

// Until open() succeeds, m_descriptor is negative, so fdatasync fails and this returns false.
bool WriteAheadLog::sync() const {
    return ::fdatasync(m_descriptor) == 0;
}

} // namespace veltaro::storage
