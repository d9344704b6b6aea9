#include "batch/journal.h"
#include "storage/schemaupgrade.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace veltaro::batch {

namespace {

// Each version's statements, applied in order from the journal's PRAGMA user_version. Version 1
// was the first journal: one batch per path and service. Version 2 knows a batch by its source,
// content and service: a source may hold several batches over time (a new delivery under last
// week's name), only the latest one open, and each run is on record. Version 3 knows a batch's
// shop, kind and group (sources linked by the operator, whose rows are not sent twice) and when
// it became a new delivery; and a row's line id (a sheet's rows are known by it), the body it
// was last sent with, by which rows of other sources are matched, and a count's quantity and
// time. Rows of earlier versions were known by their body: it is their body too. Version 2 let a
// batch be taken over by another source (a copy, a second sheet): such a batch is split back into
// one batch per source its runs name, each row going with the run during which it was last
// written; two files so joined were joined by the operator's --continue and stay linked, while a
// sheet took a batch over unasked and is asked again. Version 4 keeps a sheet's title with its
// batch, which the operator knows it by.
const QList<QList<const char *>> kVersions = {
    {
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
    },
    {
        "CREATE TABLE batches_v2 ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " source TEXT NOT NULL,"
        " url TEXT NOT NULL,"
        " content_hash BLOB,"
        " created_at TEXT NOT NULL,"
        " closed_at TEXT)",
        // A batch of the first journal knew no content: NULL, which matches any.
        "INSERT INTO batches_v2 (id, source, url, created_at)"
        " SELECT id, file_path, url, created_at FROM batches",
        "DROP TABLE batches",
        "ALTER TABLE batches_v2 RENAME TO batches",
        "CREATE INDEX batches_by_source ON batches (source, url)",
        "CREATE INDEX batches_by_content ON batches (content_hash, url)",
        "CREATE TABLE runs ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " batch_id INTEGER NOT NULL REFERENCES batches(id),"
        " source TEXT NOT NULL,"
        " content_hash BLOB,"
        " started_at TEXT NOT NULL,"
        " ended_at TEXT)",
    },
    {
        "ALTER TABLE batches ADD COLUMN shop TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE batches ADD COLUMN kind INTEGER",
        "ALTER TABLE batches ADD COLUMN group_id INTEGER",
        "ALTER TABLE batches ADD COLUMN new_delivery_at TEXT",
        "ALTER TABLE rows ADD COLUMN line_id INTEGER",
        "ALTER TABLE rows ADD COLUMN body_digest BLOB",
        "ALTER TABLE rows ADD COLUMN body_occurrence INTEGER",
        "ALTER TABLE rows ADD COLUMN quantity TEXT",
        "ALTER TABLE rows ADD COLUMN counted_at TEXT",
        "UPDATE rows SET body_digest = digest, body_occurrence = occurrence",
        "CREATE INDEX rows_by_body ON rows (body_digest, body_occurrence)",
        "CREATE INDEX rows_by_barcode ON rows (barcode, state)",
        "CREATE INDEX batches_by_group ON batches (group_id)",
        "ALTER TABLE batches ADD COLUMN split_from INTEGER",
        "INSERT INTO batches (source, url, content_hash, created_at, closed_at, split_from)"
        " SELECT r.source, b.url,"
        " (SELECT l.content_hash FROM runs l WHERE l.batch_id = r.batch_id AND"
        "  l.source = r.source ORDER BY l.id DESC LIMIT 1),"
        " min(r.started_at),"
        " CASE WHEN b.closed_at IS NOT NULL OR EXISTS (SELECT 1 FROM batches o WHERE"
        "  o.source = r.source AND o.url = b.url AND o.closed_at IS NULL)"
        "  THEN coalesce(b.closed_at, max(r.started_at)) END,"
        " r.batch_id"
        " FROM runs r JOIN batches b ON b.id = r.batch_id WHERE r.source <> b.source"
        " GROUP BY r.batch_id, r.source",
        "UPDATE rows SET batch_id = coalesce((SELECT n.id FROM batches n WHERE"
        " n.split_from = rows.batch_id AND n.source = (SELECT r.source FROM runs r WHERE"
        "  r.batch_id = rows.batch_id AND r.started_at <= rows.updated_at"
        "  ORDER BY r.started_at DESC, r.id DESC LIMIT 1)), batch_id)"
        " WHERE batch_id IN (SELECT split_from FROM batches WHERE split_from IS NOT NULL)",
        "UPDATE runs SET batch_id = coalesce((SELECT n.id FROM batches n WHERE"
        " n.split_from = runs.batch_id AND n.source = runs.source), batch_id)",
        "UPDATE batches SET group_id = split_from WHERE split_from IS NOT NULL AND"
        " source NOT LIKE 'sheet:%' AND"
        " (SELECT o.source FROM batches o WHERE o.id = batches.split_from) NOT LIKE 'sheet:%'",
        "UPDATE batches SET group_id = id WHERE group_id IS NULL AND"
        " id IN (SELECT group_id FROM batches WHERE group_id IS NOT NULL)",
    },
    {
        "ALTER TABLE batches ADD COLUMN title TEXT",
    },
};

// Versions from this one on differ only by columns that a reader can do without (a sheet's
// title: the uid stands for it), so that a dry run or history reads them without an upgrade,
// which only a run that sends may make.
constexpr int kReadableFrom = 3;

QString newerSchemaText(const QString &path) {
    return QStringLiteral("日志 %1 是更新版本的程序写的，这个版本没有读写它：请安装更新版本的 "
                          "veltaro-batch 和 veltaro-sheets 再发送")
        .arg(path);
}

} // namespace

bool Journal::hasCurrentSchema(const QString &path) {
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(QStringLiteral("无法读取日志 %1").arg(path), query.lastError().text());
    if (query.value(0).toInt() > kVersions.size())
        return fail(newerSchemaText(path), {});
    m_titles = query.value(0).toInt() >= 4;
    m_olderSchema = query.value(0).toInt() < kReadableFrom;
    if (m_olderSchema)
        return fail(QStringLiteral("日志 %1 是旧版本，实际发送时会先升级它").arg(path), {});
    return true;
}

bool Journal::createOrMigrate(const QString &path) {
    QSqlDatabase db = database();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(QStringLiteral("无法打开日志 %1").arg(path), query.lastError().text());
    // A journal of the first version has its tables but no version number.
    int version = query.value(0).toInt();
    query.finish();
    if (version == 0 && db.tables().contains(QStringLiteral("rows")))
        version = 1;
    // Its rows and batches mean what this program does not know: written by it, they could be
    // sent twice.
    if (version > kVersions.size())
        return fail(newerSchemaText(path), {});
    if (const Result<> upgraded = storage::upgradeSchema(db, version, kVersions); !upgraded)
        return fail(QStringLiteral("无法建立日志 %1").arg(path), upgraded.error());
    return true;
}

} // namespace veltaro::batch
