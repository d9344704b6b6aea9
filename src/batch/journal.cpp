#include "batch/journal.h"

#include "batch/journalsql.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace veltaro::batch {

using journalsql::now;
using journalsql::text;

namespace {

int connectionCounter = 0;

} // namespace

RowKey rowKey(const QString &requestBody, int occurrence) {
    return {QCryptographicHash::hash(requestBody.toUtf8(), QCryptographicHash::Sha256), occurrence};
}

Journal::Journal()
    : m_connectionName(QStringLiteral("veltaro-batch-journal-%1").arg(++connectionCounter)) {}

Journal::~Journal() {
    if (m_writeAheadLog >= 0)
        ::close(m_writeAheadLog);
    if (QSqlDatabase::contains(m_connectionName)) {
        database().close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QString Journal::defaultPath() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG rules ignore a relative path.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/veltaro/batch-journal.sqlite");
}

QSqlDatabase Journal::database() const {
    return QSqlDatabase::database(m_connectionName, false);
}

bool Journal::fail(const QString &what, const QString &detail) {
    m_error = detail.isEmpty() ? what : what + QStringLiteral("：") + detail;
    return false;
}

// What the shop sent, and what the service said about it, is the shop's business: the folder is
// the owner's alone, and so are the journal and SQLite's files beside it, also those of a journal
// made before this rule. SQLite gives the files it makes the journal's own mode.
bool Journal::keepPrivate(const QString &path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("无法创建日志目录"), folder);
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return fail(QStringLiteral("无法设置日志目录的权限"), folder);
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return fail(QStringLiteral("无法打开日志 %1").arg(path), qt_error_string(errno));
    ::close(descriptor);
    for (const char *suffix : {"", "-wal", "-shm", ".lock"}) {
        const QString file = path + QLatin1String(suffix);
        if (QFile::exists(file) &&
            !QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner))
            return fail(QStringLiteral("无法设置日志的权限"), file);
    }
    return true;
}

bool Journal::open(const QString &path) {
    if (!keepPrivate(path))
        return false;
    m_lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Held only while its process lives; a lock left by a crash is taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lockedElsewhere = m_lock->error() == QLockFile::LockFailedError;
        if (m_lockedElsewhere)
            return fail(QStringLiteral("另一个 veltaro-batch 正在使用日志 %1").arg(path), {});
        return fail(QStringLiteral("无法锁定日志 %1").arg(path), {});
    }
    QFile::setPermissions(path + QStringLiteral(".lock"), QFile::ReadOwner | QFile::WriteOwner);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(path);
    if (!db.open())
        return fail(QStringLiteral("无法打开日志 %1").arg(path), db.lastError().text());
    QSqlQuery query(db);
    for (const char *pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA busy_timeout=5000"}) {
        if (!query.exec(QString::fromLatin1(pragma)))
            return fail(QStringLiteral("无法打开日志 %1").arg(path), query.lastError().text());
    }
    return createOrMigrate(path) && openWriteAheadLog(path);
}

bool Journal::openReadOnly(const QString &path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        return fail(QStringLiteral("无法读取日志 %1").arg(path), db.lastError().text());
    return hasCurrentSchema(path);
}

// SQLite commits into its write-ahead log, beside the journal, without syncing (synchronous=
// NORMAL); syncToDisk() syncs that file itself, which makes every commit before it as durable as
// a synchronous=FULL commit, but in a thread that is not the one setting up the connection.
// fdatasync() acts on the file, whichever descriptor wrote it. The log lives as long as this
// connection is open, and no lock of SQLite's is on it, so this descriptor disturbs none.
bool Journal::openWriteAheadLog(const QString &path) {
    const QByteArray log = QFile::encodeName(path + QStringLiteral("-wal"));
    m_writeAheadLog = ::open(log.constData(), O_RDONLY | O_CLOEXEC);
    if (m_writeAheadLog < 0)
        return fail(QStringLiteral("无法打开日志 %1").arg(path), qt_error_string(errno));
    // A journal created just now must not vanish with its folder's entry in a power cut.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int folderDescriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folderDescriptor >= 0 && ::fsync(folderDescriptor) == 0;
    const int error = errno;
    if (folderDescriptor >= 0)
        ::close(folderDescriptor);
    if (!synced)
        return fail(QStringLiteral("无法打开日志 %1").arg(path), qt_error_string(error));
    return true;
}

bool Journal::syncToDisk() const {
    return ::fdatasync(m_writeAheadLog) == 0;
}

bool Journal::state(const RowKey &key, std::optional<RowState> *state) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral(
        "SELECT state FROM rows WHERE batch_id = ? AND digest = ? AND occurrence = ?"));
    query.addBindValue(m_batchId);
    query.addBindValue(key.digest);
    query.addBindValue(key.occurrence);
    if (!query.exec())
        return fail(QStringLiteral("日志读取失败"), query.lastError().text());
    *state = query.next() ? std::optional(RowState(query.value(0).toInt())) : std::nullopt;
    return true;
}

bool Journal::markSending(const RowKey &key, int line, const QString &barcode) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral(
        "INSERT INTO rows (batch_id, digest, occurrence, line, barcode, state, updated_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (batch_id, digest, occurrence) DO UPDATE SET"
        " line = excluded.line, barcode = excluded.barcode, state = excluded.state,"
        " reply = '', updated_at = excluded.updated_at"));
    query.addBindValue(m_batchId);
    query.addBindValue(key.digest);
    query.addBindValue(key.occurrence);
    query.addBindValue(line);
    query.addBindValue(text(barcode));
    query.addBindValue(int(RowState::Sending));
    query.addBindValue(now());
    if (!query.exec())
        return fail(QStringLiteral("日志写入失败"), query.lastError().text());
    return true;
}

bool Journal::markOutcome(const RowKey &key, RowState state, const QString &reply) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE rows SET state = ?, reply = ?, updated_at = ?"
                                 " WHERE batch_id = ? AND digest = ? AND occurrence = ?"));
    query.addBindValue(int(state));
    query.addBindValue(text(reply));
    query.addBindValue(now());
    query.addBindValue(m_batchId);
    query.addBindValue(key.digest);
    query.addBindValue(key.occurrence);
    if (!query.exec() || query.numRowsAffected() != 1)
        return fail(QStringLiteral("日志写入失败"), query.lastError().text());
    return true;
}

} // namespace veltaro::batch
