#pragma once

#include "sheets/sheet.h"
#include "storage/writeaheadlog.h"

#include <QHash>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

class QSqlError;
class QSqlQuery;

namespace veltaro::storage {
class DiskSync;
}

namespace veltaro::sheets {

// Where a line goes: before the line with this id, or after the last line for 0.
struct LinePlacement {
    SheetLine line;
    qint64 beforeLineId = 0;
};

// The operator's sheets and their lines, kept in one SQLite file, sheets.sqlite, in a folder of
// the owner's alone (0700; the file and SQLite's and the lock's files beside it 0600).
//
// Every write is one transaction, committed before the function returns, so a program that is
// killed loses nothing it was told was written; each also sets its sheet's changed time. Commits
// do not wait for the disk: a thread of the store's own puts them there right after, so a power
// cut loses at most the last moment's work and a scan never waits for the disk. synced() says
// when that happened, or that the disk refused.
//
// One program writes a store at a time: the first takes a lock beside the file; another one
// opens the store read-only, isReadOnly() says so, errorString() tells the operator why, and every
// write function refuses with that text. Reads see what the writer committed.
//
// Functions that can fail return false and leave errorString(), a text for the operator.
class SheetStore : public QObject {
    Q_OBJECT
public:
    explicit SheetStore(QObject *parent = nullptr);
    ~SheetStore() override;
    Q_DISABLE_COPY_MOVE(SheetStore)

    // $XDG_DATA_HOME/veltaro, ~/.local/share/veltaro when the variable is unset.
    static QString defaultFolder();

    // Opens the store in `folder`, making both where missing, or read-only where another program
    // writes it (true, with isReadOnly()). False where it cannot be used at all, or it was made
    // by a newer version of this program.
    bool open(const QString &folder);
    bool isOpen() const { return m_open; }
    bool isReadOnly() const { return m_readOnly; }
    QString errorString() const { return m_error; }
    // The last write failed only because another program held the database's write lock: the
    // same write may succeed once it lets go.
    bool isBusy() const { return m_busy; }
    // The database file.
    QString path() const { return m_path; }

    // Every sheet, the one changed last first, with its counts of lines and acknowledged lines.
    bool sheets(QList<SheetInfo> *sheets);
    bool sheet(qint64 sheetId, SheetInfo *sheet);
    // The counts of the shop's other stock-take sheets, not merged, whose lines the service has
    // not taken, or took after `sheet` was made, by barcode (of the sheet changed last); only
    // `barcode`'s unless it is empty.
    bool otherCounts(const SheetInfo &sheet, const QString &barcode,
                     QHash<QString, OtherCount> *counts);
    // A new empty sheet with a new uid; *sheet is as sheet() would read it.
    bool createSheet(BatchKind kind, const QString &shopId, const QString &title, SheetInfo *sheet);
    bool renameSheet(qint64 sheetId, const QString &title);
    // A new stock-take sheet of the shop with these lines, into which the sheets `mergedIds` are
    // merged, in one transaction: refused where one of them is merged already.
    bool mergeSheets(const QList<qint64> &mergedIds, const QString &shopId, const QString &title,
                     const QList<SheetLine> &lines, SheetInfo *merged);
    // The sheet with all its lines, acknowledged ones included; its uid is never given again.
    // Sheets merged into it count again where the service has taken none of its lines.
    bool deleteSheet(qint64 sheetId);

    // The sheet's lines in their order: `count` of them from the `from`th on (all for -1).
    bool lines(qint64 sheetId, QList<SheetLine> *lines, qsizetype from = 0, qsizetype count = -1);
    // Puts the lines into the sheet, each in turn where its placement says. A line with an id
    // keeps it (a line put back, as undo does; that id must be free); one without gets a new
    // id, written back into *placements.
    bool insertLines(qint64 sheetId, QList<LinePlacement> *placements);
    bool insertLine(qint64 sheetId, SheetLine *line, qint64 beforeLineId = 0);
    // Every field of the line with line.id as line holds it.
    bool updateLine(const SheetLine &line);
    bool removeLines(qint64 sheetId, const QList<qint64> &lineIds);
    // What the last send made of the line; nullopt for none.
    bool setOutcome(qint64 lineId, std::optional<batch::Outcome> outcome, const QString &detail);

Q_SIGNALS:
    // Everything committed before the sync began is on disk (ok), or the disk refused it, which
    // the operator must learn: a power cut would lose what was entered since.
    void synced(bool ok);

private:
    bool fail(const QString &what, const QString &detail = {});
    // fail(), noting whether SQLite said another connection holds the lock.
    bool failFor(const QString &what, const QSqlError &error);
    bool openFiles();
    bool openDatabase(const QString &path);
    bool createOrMigrate();
    bool startSync();
    void requestSync();
    void syncEnded(bool ok);
    QSqlDatabase database() const;
    bool run(QSqlQuery &query, const QString &statement, const QVariantList &values = {});
    bool mayRead();
    bool mayWrite();
    // Runs `writes` in one transaction, committed or undone.
    bool write(const std::function<bool(QSqlQuery &)> &writes);
    // And sets the sheet's changed time in the same transaction.
    bool change(qint64 sheetId, const std::function<bool(QSqlQuery &)> &writes);
    bool changeLine(qint64 lineId, const std::function<bool(QSqlQuery &)> &writes);
    bool placeLine(QSqlQuery &query, qint64 sheetId, LinePlacement *placement);
    bool insertSheet(QSqlQuery &query, BatchKind kind, const QString &shopId, const QString &title,
                     qint64 *sheetId);
    std::optional<double> positionFor(QSqlQuery &query, qint64 sheetId, qint64 beforeLineId);

    QString m_path;
    QString m_connectionName;
    QString m_syncConnectionName;
    std::unique_ptr<QLockFile> m_lock;
    storage::WriteAheadLog m_writeAheadLog;
    std::unique_ptr<storage::DiskSync> m_sync;
    bool m_syncing = false;
    bool m_syncAgain = false;
    bool m_open = false;
    bool m_readOnly = false;
    bool m_busy = false;
    QString m_error;
};

} // namespace veltaro::sheets
