/*
 * Makes a database's folder and files the owner's alone, creating the folder and an empty file
 * where they are missing.
 */
#include "storage/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace veltaro::storage {

Result<> keepPrivate(const QString &path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return Result<>::failure(QStringLiteral("无法创建文件夹 %1").arg(folder));
    // The mode is set even on a folder that already existed, so a wider earlier mode is narrowed.
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return Result<>::failure(QStringLiteral("无法设置文件夹 %1 的权限").arg(folder));
    const QByteArray name = QFile::encodeName(path);
    // O_CREAT with 0600 makes a missing file owner-only; an existing file is only opened, and the
    // descriptor is closed at once.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return Result<>::failure(
            QStringLiteral("无法打开 %1：%2").arg(path, qt_error_string(errno)));
    ::close(descriptor);
    // The empty suffix is the database file itself, reset in case it is older than this rule. Side
    // files that do not exist are skipped, not created.
    for (const char *suffix : {"", "-wal", "-shm", ".lock"}) {
        const QString file = path + QLatin1String(suffix);
        if (QFile::exists(file) &&
            !QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner))
            return Result<>::failure(QStringLiteral("无法设置 %1 的权限").arg(file));
    }
    return {};
}

} // namespace veltaro::storage
