#include "sheets/sheetstore.h"

#include "storage/schemaupgrade.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace veltaro::sheets {

namespace {

// Each version's statements, applied in order from the store's PRAGMA user_version.
//
// A sheet's uid is what the batch journal knows it by, so it is never given again, and neither is
// an id (AUTOINCREMENT): a line that undo puts back takes its own id again. Lines are ordered by
// position, which need not be whole: a line put between two others takes a position between
// theirs, so nothing else moves. Kinds, look-ups and outcomes are kept as words (sheetstore
// data), not as the enums' numbers, which may change.
const QList<QList<const char *>> kVersions = {
    {
        "CREATE TABLE sheets ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " uid TEXT NOT NULL UNIQUE,"
        " kind TEXT NOT NULL,"
        " shop_id TEXT NOT NULL,"
        " title TEXT NOT NULL,"
        " created TEXT NOT NULL,"
        " changed TEXT NOT NULL)",
        "CREATE TABLE lines ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " sheet_id INTEGER NOT NULL REFERENCES sheets(id),"
        " position REAL NOT NULL,"
        " barcode TEXT NOT NULL,"
        " name TEXT NOT NULL,"
        " goods_no TEXT NOT NULL,"
        " size TEXT NOT NULL,"
        " quantity TEXT NOT NULL,"
        " cost_price TEXT NOT NULL,"
        " retail_price TEXT NOT NULL,"
        " member_price TEXT NOT NULL,"
        " typed INTEGER NOT NULL,"
        " lookup TEXT NOT NULL,"
        " outcome TEXT,"
        " detail TEXT NOT NULL)",
        "CREATE INDEX lines_in_order ON lines (sheet_id, position)",
        // The list of sheets counts them without reading every line.
        "CREATE INDEX lines_acknowledged ON lines (sheet_id)"
        " WHERE outcome IN ('acknowledged', 'acknowledged-before')",
    },
    {
        // NULL for the lines from before: their sheet's creation stands in.
        "ALTER TABLE lines ADD COLUMN counted_at TEXT",
        // The stock-take sheet a sheet was merged into: kept as history, sent no more.
        "ALTER TABLE sheets ADD COLUMN merged_into INTEGER REFERENCES sheets(id)",
        // A scan looks for its barcode in the shop's other stock-take sheets.
        "CREATE INDEX lines_by_barcode ON lines (barcode)",
    },
};

} // namespace

bool SheetStore::createOrMigrate() {
    QSqlDatabase db = database();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fail(QStringLiteral("无法读取单据文件 %1").arg(m_path), query.lastError().text());
    const int version = query.value(0).toInt();
    query.finish();
    if (version > kVersions.size())
        return fail(QStringLiteral("单据文件 %1 是更新版本的程序写的，请用新版本打开").arg(m_path));
    // A read-only store is left as the program that writes it has it.
    if (m_readOnly && version < kVersions.size())
        return fail(QStringLiteral("单据文件 %1 还没有准备好：请先关闭另一个入库单与盘点单窗口")
                        .arg(m_path));
    if (const Result<> upgraded = storage::upgradeSchema(db, version, kVersions); !upgraded)
        return fail(QStringLiteral("无法建立单据文件 %1").arg(m_path), upgraded.error());
    return true;
}

} // namespace veltaro::sheets
