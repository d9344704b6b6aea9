#include "sheets/sheetstore.h"

#include "storage/disksync.h"
#include "storage/privatefiles.h"
#include "storage/sqlvalues.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace veltaro::sheets {

namespace {

int connectionCounter = 0;

QString readOnlyText() {
    return QStringLiteral("另一个入库单与盘点单窗口正在使用这些单据：这里只能查看，不能修改。"
                          "请在那个窗口里操作，或者关闭它后重新打开这个窗口");
}

} // namespace

SheetStore::SheetStore(QObject *parent)
    : QObject(parent) {
    const int number = ++connectionCounter;
    m_connectionName = QStringLiteral("veltaro-sheets-%1").arg(number);
    m_syncConnectionName = QStringLiteral("veltaro-sheets-sync-%1").arg(number);
}

SheetStore::~SheetStore() {
    // The sync thread ends first, then its connection, so that the store's own connection is
    // the last: closing it folds the write-ahead log into the file.
    m_sync.reset();
    QSqlDatabase::removeDatabase(m_syncConnectionName);
    if (QSqlDatabase::contains(m_connectionName)) {
        database().close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QString SheetStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/veltaro");
}

QSqlDatabase SheetStore::database() const {
    return QSqlDatabase::database(m_connectionName, false);
}

bool SheetStore::fail(const QString &what, const QString &detail) {
    m_error = detail.isEmpty() ? what : what + QStringLiteral("：") + detail;
    return false;
}

bool SheetStore::failFor(const QString &what, const QSqlError &error) {
    // SQLITE_BUSY and SQLITE_LOCKED: the write waited its time-out for another connection.
    const QString code = error.nativeErrorCode();
    m_busy = code == u"5" || code == u"6";
    return fail(what, error.text());
}

bool SheetStore::open(const QString &folder) {
    Q_ASSERT(!m_open);
    m_path = QDir(folder).absoluteFilePath(QStringLiteral("sheets.sqlite"));
    m_open = openFiles();
    if (!m_open) {
        // Nothing of a store that cannot be used stays open, its lock included.
        if (QSqlDatabase::contains(m_connectionName)) {
            database().close();
            QSqlDatabase::removeDatabase(m_connectionName);
        }
        m_lock.reset();
        return false;
    }
    if (m_readOnly)
        fail(readOnlyText());
    return true;
}

bool SheetStore::openFiles() {
    if (const Result<> kept = storage::keepPrivate(m_path); !kept)
        return fail(QStringLiteral("无法使用单据文件"), kept.error());
    m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
    // Held only while its program lives; a lock left by a crash is taken over.
    m_lock->setStaleLockTime(0);
    m_readOnly = !m_lock->tryLock(0);
    if (m_readOnly && m_lock->error() != QLockFile::LockFailedError)
        return fail(QStringLiteral("无法锁定单据文件 %1").arg(m_path));
    QFile::setPermissions(m_lock->fileName(), QFile::ReadOwner | QFile::WriteOwner);
    return openDatabase(m_path) && createOrMigrate() && (m_readOnly || startSync());
}

bool SheetStore::mayRead() {
    return m_open || fail(QStringLiteral("单据文件没有打开"));
}

bool SheetStore::openDatabase(const QString &path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(path);
    if (m_readOnly)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        return fail(QStringLiteral("无法打开单据文件 %1").arg(path), db.lastError().text());
    // The store's connection never waits for the disk: no sync on commit (WAL with
    // synchronous=NORMAL) and no checkpoint, which would sync; the sync thread does both. Nor
    // long for another program's write lock: the window would freeze; what it cannot write yet
    // it keeps aside (PendingScans) and writes later.
    const QList<const char *> pragmas =
        m_readOnly ? QList<const char *>{"PRAGMA busy_timeout=5000"}
                   : QList<const char *>{"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                                         "PRAGMA wal_autocheckpoint=0", "PRAGMA busy_timeout=200"};
    QSqlQuery query(db);
    for (const char *pragma : pragmas) {
        if (!query.exec(QString::fromLatin1(pragma)))
            return fail(QStringLiteral("无法打开单据文件 %1").arg(path), query.lastError().text());
    }
    return true;
}

bool SheetStore::startSync() {
    if (const Result<> opened = m_writeAheadLog.open(m_path); !opened)
        return fail(QStringLiteral("无法打开单据文件 %1").arg(m_path), opened.error());
    m_sync = std::make_unique<storage::DiskSync>([this] {
        // The thread's own connection, made on it: a checkpoint keeps the log short and syncs
        // the file before the log is written over; the log's sync covers the commits that a
        // checkpoint could not fold in yet.
        QSqlDatabase db = QSqlDatabase::database(m_syncConnectionName, false);
        if (!db.isValid()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_syncConnectionName);
            db.setDatabaseName(m_path);
            if (db.open()) {
                QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout=5000"));
                QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
            }
        }
        if (db.isOpen())
            QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        return m_writeAheadLog.sync();
    });
    connect(m_sync.get(), &storage::DiskSync::synced, this,
            [this](quint64, bool ok) { syncEnded(ok); });
    return true;
}

// One sync at a time, and one more after it for the commits it may have missed: a burst of
// scans costs two syncs at a time, not one each.
void SheetStore::requestSync() {
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    m_syncing = true;
    m_sync->request(0);
}

void SheetStore::syncEnded(bool ok) {
    m_syncing = false;
    if (m_syncAgain) {
        m_syncAgain = false;
        requestSync();
    }
    Q_EMIT synced(ok);
}

bool SheetStore::run(QSqlQuery &query, const QString &statement, const QVariantList &values) {
    if (!query.prepare(statement))
        return fail(QStringLiteral("单据文件读写失败"), query.lastError().text());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return failFor(QStringLiteral("单据文件读写失败"), query.lastError());
    return true;
}

bool SheetStore::mayWrite() {
    if (!mayRead())
        return false;
    if (m_readOnly)
        return fail(readOnlyText());
    return true;
}

bool SheetStore::write(const std::function<bool(QSqlQuery &)> &writes) {
    if (!mayWrite())
        return false;
    m_busy = false;
    QSqlDatabase db = database();
    if (!db.transaction())
        return failFor(QStringLiteral("单据文件写入失败"), db.lastError());
    QSqlQuery query(db);
    bool done = writes(query);
    if (done && !db.commit())
        done = failFor(QStringLiteral("单据文件写入失败"), db.lastError());
    if (!done) {
        db.rollback();
        return false;
    }
    requestSync();
    return true;
}

bool SheetStore::change(qint64 sheetId, const std::function<bool(QSqlQuery &)> &writes) {
    return write([&](QSqlQuery &query) {
        return writes(query) &&
               run(query, QStringLiteral("UPDATE sheets SET changed = ? WHERE id = ?"),
                   {storage::sqlvalues::now(), sheetId}) &&
               (query.numRowsAffected() == 1 || fail(QStringLiteral("这张单据已经不在了")));
    });
}

} // namespace veltaro::sheets
