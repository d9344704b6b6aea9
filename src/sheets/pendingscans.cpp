/*
 * Keeps scans in a text file beside the store's database, one tab-separated line a scan: sheet id,
 * percent-encoded barcode and quantity, and the scan time. append adds a line and syncs it to
 * disk, scans reads back every complete line, and keepOnly rewrites the file as a whole with the
 * scans left, or deletes it when none are left.
 */
#include "sheets/pendingscans.h"

#include "storage/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <unistd.h>

namespace veltaro::sheets {

namespace {

QByteArray lineOf(const PendingScans::Scan &scan) {
    // Percent-encoding turns tabs and newlines in the barcode or quantity into escapes, so they
    // cannot split a field or a line.
    return QByteArray::number(scan.sheetId) + '\t' + QUrl::toPercentEncoding(scan.barcode) + '\t' +
           QUrl::toPercentEncoding(scan.quantity) + '\t' + scan.countedAt.toLatin1() + '\n';
}

QString fileError(const QString &path, const QFileDevice &file) {
    return QStringLiteral("无法写入暂存扫码的文件 %1：%2").arg(path, file.errorString());
}

} // namespace

PendingScans::PendingScans(const QString &storePath)
    : m_path(QFileInfo(storePath).dir().filePath(QStringLiteral("pending-scans.txt"))) {}

Result<> PendingScans::append(const Scan &scan) {
    // A failure here is returned as it is, and nothing is written.
    if (Result<> kept = storage::keepPrivate(m_path); !kept)
        return kept;
    QFile file(m_path);
    // Unbuffered, each write goes straight to the descriptor, and fdatasync then puts it on disk
    // before success is returned; a short write or a failed sync fails the append.
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
        return Result<>::failure(fileError(m_path, file));
    const QByteArray line = lineOf(scan);
    if (file.write(line) != line.size() || ::fdatasync(file.handle()) != 0)
        return Result<>::failure(fileError(m_path, file));
    return {};
}

QList<PendingScans::Scan> PendingScans::scans() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Scan> found;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The last piece follows the last newline: empty, or a line a kill cut short.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split('\t');
        bool ok = false;
        const qint64 sheetId = fields.value(0).toLongLong(&ok);
        // Files of the version before have no scan time: their scans count from when they go in.
        if ((fields.size() != 3 && fields.size() != 4) || !ok)
            continue;
        found.append({sheetId, QUrl::fromPercentEncoding(fields.at(1)),
                      QUrl::fromPercentEncoding(fields.at(2)),
                      QString::fromLatin1(fields.value(3))});
    }
    return found;
}

Result<> PendingScans::keepOnly(const QList<Scan> &scans) {
    if (scans.isEmpty()) {
        // A missing file is already the state wanted.
        if (QFile::exists(m_path) && !QFile::remove(m_path))
            return Result<>::failure(QStringLiteral("无法删除暂存扫码的文件 %1").arg(m_path));
        return {};
    }
    // QSaveFile writes a temporary file and replaces the old one only on commit, which also fails
    // after any write error, so a failure leaves the old file whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return Result<>::failure(fileError(m_path, file));
    for (const Scan &scan : scans)
        file.write(lineOf(scan));
    if (!file.commit())
        return Result<>::failure(fileError(m_path, file));
    // Applied again because the committed file replaced the one that was made private.
    return storage::keepPrivate(m_path);
}

} // namespace veltaro::sheets
