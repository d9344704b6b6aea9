#include "batch/journal.h"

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

namespace {

const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS batches ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " file_path TEXT NOT NULL,"
    " url TEXT NOT NULL,"
    " created_at TEXT NOT NULL,"
    " UNIQUE (file_path, url))",
    "CREATE TABLE IF NOT EXISTS rows ("
    " batch_id INTEGER NOT NULL REFERENCES batches(id),"
    " digest BLOB NOT NULL,"
    " occurrence INTEGER NOT NULL,"
    " line INTEGER NOT NULL,"
    " barcode TEXT NOT NULL,"
    " state INTEGER NOT NULL,"
    " reply TEXT NOT NULL DEFAULT '',"
    " updated_at TEXT NOT NULL,"
    " PRIMARY KEY (batch_id, digest, occurrence))",
};

QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Never NULL, which a null QString would bind as.
QVariant text(const QString &value) {
    return value.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(value);
}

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

bool Journal::open(const QString &path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("无法创建日志目录"), QFileInfo(path).absolutePath());
    m_lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Held only while its process lives; a lock left by a crash is taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return fail(QStringLiteral("另一个 veltaro-batch 正在使用日志 %1").arg(path), {});
        return fail(QStringLiteral("无法锁定日志 %1").arg(path), {});
    }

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
    for (const char *statement : kSchema) {
        if (!query.exec(QString::fromLatin1(statement)))
            return fail(QStringLiteral("无法建立日志 %1").arg(path), query.lastError().text());
    }
    return migrate(path) && openWriteAheadLog(path);
}

// Columns added since the first journal, added in place so that an old journal keeps working.
bool Journal::migrate(const QString &path) {
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("SELECT 1 FROM pragma_table_info('batches')"
                                   " WHERE name = 'content_hash'")))
        return fail(QStringLiteral("无法打开日志 %1").arg(path), query.lastError().text());
    if (query.next())
        return true;
    if (!query.exec(QStringLiteral("ALTER TABLE batches ADD COLUMN content_hash BLOB")))
        return fail(QStringLiteral("无法建立日志 %1").arg(path), query.lastError().text());
    return true;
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

bool Journal::selectBatch(const BatchIdentity &identity) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("INSERT INTO batches (file_path, url, created_at, content_hash)"
                                 " VALUES (?, ?, ?, ?) ON CONFLICT (file_path, url)"
                                 " DO UPDATE SET content_hash = excluded.content_hash"));
    query.addBindValue(text(identity.source));
    query.addBindValue(text(identity.serviceUrl));
    query.addBindValue(now());
    query.addBindValue(identity.contentHash);
    if (!query.exec())
        return fail(QStringLiteral("日志写入失败"), query.lastError().text());
    query.prepare(QStringLiteral("SELECT id FROM batches WHERE file_path = ? AND url = ?"));
    query.addBindValue(text(identity.source));
    query.addBindValue(text(identity.serviceUrl));
    if (!query.exec() || !query.next())
        return fail(QStringLiteral("日志读取失败"), query.lastError().text());
    m_batchId = query.value(0).toLongLong();
    return true;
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
