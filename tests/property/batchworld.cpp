/*
 * Drives property tests of the batch command against a temporary folder of CSV files, a local
 * booking service and the journal, checking rules about what may be sent. Each command (write,
 * edit, append, copy or move a file, or run the batch on it) changes the files and a model of
 * their rows. In that model every row has an id that tells it apart from rows with the same
 * barcode and quantity. run replays the command, or kills it while a request waits, then maps each
 * row result back to a modelled row through requestedRow, recording unknown outcomes, acknowledged
 * bookings and counts, and the batch each file belongs to. Every command ends in endCommand, which
 * fails the property on any violation or on a mismatch in successful bookings.
 */
#include "batchworld.h"

#include "batch/batchfile.h"
#include "batch/batchrun.h"
#include "batch/journal.h"
#include "cli/batchcommand.h"
#include "core/endpoints.h"
#include "veltarobatch.h"
#include "waituntil.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <rapidcheck.h>

namespace veltaro::property {

using batch::Outcome;

namespace {

using namespace std::chrono_literals;

// Every run and every journal lookup uses this shop id.
const QString kShop = QStringLiteral("100001");

// RC_FAIL ends the current test case by throwing, so a caller never carries on past a failure.
[[noreturn]] void fail(const QString &text) {
    RC_FAIL(text.toStdString());
}

// A count as thousandths, exactly; none for a text that is no such number.
std::optional<qint64> thousandths(const QString &count) {
    const qsizetype point = count.indexOf(u'.');
    const QString fraction = point < 0 ? QString() : count.sliced(point + 1);
    bool wholeRead = false;
    bool fractionRead = fraction.isEmpty();
    const qint64 whole = (point < 0 ? count : count.first(point)).toLongLong(&wholeRead);
    const qint64 part =
        fraction.isEmpty() ? 0 : fraction.leftJustified(3, u'0').toLongLong(&fractionRead);
    // A fraction of more than three digits is no exact number of thousandths, so "1.2345" gives
    // none; "2.5" pads to "500" and gives 2500, and "7" gives 7000.
    if (!wholeRead || !fractionRead || fraction.size() > 3)
        return std::nullopt;
    return whole * 1000 + part;
}

// The outcomes for which a request went out to the service; rowDone ignores every other outcome.
bool isRequested(Outcome outcome) {
    return outcome == Outcome::Acknowledged || outcome == Outcome::Refused ||
           outcome == Outcome::Unknown || outcome == Outcome::Failed;
}

} // namespace

BatchWorld::BatchWorld(bool unaskedOnly)
    : m_unaskedOnly(unaskedOnly) {
    // Any of these failures leaves the world unusable, so the property fails at once.
    if (!m_dir.isValid() || !m_service.listen() ||
        !QDir(m_dir.path()).mkdir(QStringLiteral("files")))
        fail(QStringLiteral("no folder or no port for the world"));
    // The journal lies under state/ in the world's folder; until it exists, openBatch reports no
    // batch.
    m_config = {
        m_service.baseUrl(), {}, 1h, m_dir.filePath(QStringLiteral("state/journal.sqlite"))};
}

// Files are numbered from the letter a: file 0 is a.csv and file 2 is c.csv.
QString BatchWorld::fileName(int file) {
    return QStringLiteral("%1.csv").arg(QChar(u'a' + file));
}

QString BatchWorld::pathOf(int file) const {
    return m_dir.filePath(QStringLiteral("files/") + fileName(file));
}

// The kind decides the header and columns; stock-in rows get a name built from the barcode and a
// fixed price of 2.50. The result is false if opening fails or fewer bytes are written than built.
bool BatchWorld::save(int file) {
    const bool in = kindOf(file) == batch::BatchKind::StockIn;
    QByteArray bytes = in ? "条码,名称,零售价,数量\n" : "条码,盘点数量\n";
    for (const FileRow &row : std::as_const(m_files[file]))
        bytes += (in ? QString(row.barcode + u",商品 " + row.barcode + u",2.50," + row.quantity)
                     : QString(row.barcode + u',' + row.quantity))
                     .toUtf8() +
                 '\n';
    QFile out(pathOf(file));
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

// Every written row gets a fresh id, so the delivery counts as new rows even where its goods match
// earlier ones.
void BatchWorld::write(int file, const QList<FileRow> &rows) {
    QList<FileRow> delivery = rows;
    for (FileRow &row : delivery)
        row.id = newId();
    m_files.insert(file, delivery);
    if (!save(file))
        fail(QStringLiteral("cannot write ") + pathOf(file));
    endCommand();
}

// The row index wraps by the file's size. The edited row takes a new id and the quantity 100 plus
// that id, so id 41 gets "141", unlike any row before. A missing or empty file changes nothing,
// but the command still ends with its checks.
void BatchWorld::edit(int file, int row) {
    auto rows = m_files.find(file);
    if (rows != m_files.end() && !rows->isEmpty()) {
        FileRow &edited = (*rows)[row % rows->size()];
        edited.id = newId();
        edited.quantity = QString::number(100 + edited.id);
        if (!save(file))
            fail(QStringLiteral("cannot write ") + pathOf(file));
    }
    endCommand();
}

// Appending needs an existing file; the new row gets a fresh id.
void BatchWorld::append(int file, const FileRow &row) {
    if (m_files.contains(file)) {
        m_files[file].append({row.barcode, row.quantity, newId()});
        if (!save(file))
            fail(QStringLiteral("cannot write ") + pathOf(file));
    }
    endCommand();
}

void BatchWorld::copy(int from, int to) {
    if (from != to && m_files.contains(from)) {
        // QFile::copy does not overwrite, so the target is removed first; in the model the rows
        // keep their ids, except stock-take counts, which renewCounts renews.
        QFile::remove(pathOf(to));
        if (!QFile::copy(pathOf(from), pathOf(to)))
            fail(QStringLiteral("cannot copy to ") + pathOf(to));
        m_files.insert(to, m_files.value(from));
        renewCounts(to);
    }
    endCommand();
}

void BatchWorld::move(int from, int to) {
    if (from != to && m_files.contains(from)) {
        // QFile::rename likewise fails onto an existing file, so the target goes first.
        QFile::remove(pathOf(to));
        if (!QFile::rename(pathOf(from), pathOf(to)))
            fail(QStringLiteral("cannot move to ") + pathOf(to));
        m_files.insert(to, m_files.take(from));
        renewCounts(to);
    }
    endCommand();
}

void BatchWorld::renewCounts(int file) {
    // Only stock-take rows get new ids here; stock-in rows keep theirs.
    if (kindOf(file) == batch::BatchKind::StockTake) {
        for (FileRow &row : m_files[file])
            row.id = newId();
    }
}

// The open batch of the file's path in the journal, and the content it began with; none before
// the first run.
std::optional<std::pair<qint64, QByteArray>> BatchWorld::openBatch(int file) const {
    const batch::BatchKind kind = kindOf(file);
    batch::BatchFile source(kind);
    batch::Journal journal;
    std::optional<batch::BatchRecord> open;
    // The URL is part of what openBatch is asked to match, so it must be the endpoint a run of
    // this kind posts to.
    const QString url =
        endpointUrl(m_config.baseUrl,
                    kind == batch::BatchKind::StockIn ? Endpoint::GoodsAdd : Endpoint::StockTake);
    // The file's existence is checked first, so no read-only open is tried before any run has made
    // a journal.
    if (!source.open(pathOf(file)) || !QFile::exists(m_config.journalPath) ||
        !journal.openReadOnly(m_config.journalPath) ||
        !journal.openBatch({source.name(), {}, url, kShop, kind}, &open) || !open)
        return std::nullopt;
    return std::pair(open->id, open->contentHash);
}

void BatchWorld::run(int file, batch::BatchChoice choice, bool resendUnknown,
                     batch::RepeatedCounts repeated, const std::vector<Reply> &replies,
                     std::optional<int> killAt) {
    if (m_files.contains(file)) {
        // The same bytes at the path its batch began with are that batch's rows, whichever file
        // they were copied from: nobody could tell them apart. With --continue the operator says
        // the file is the batch's delivery: a row like one the batch had is that row.
        const std::optional<std::pair<qint64, QByteArray>> before = openBatch(file);
        const auto batch = m_batchRows.constFind(file);
        // True only when the model recorded a batch for this file and the journal's open batch for
        // its path is that same batch.
        const bool sameBatch = before && batch != m_batchRows.cend() && batch->id == before->first;
        if (sameBatch && contentHash(file) == before->second)
            m_files.insert(file, batch->began);
        else if (sameBatch && choice == batch::BatchChoice::Continue)
            takeIdsOf(batch->rows, m_files[file]);
        // The operator says the file is a new delivery: its rows are others than those sent.
        if (choice == batch::BatchChoice::NewBatch) {
            for (FileRow &row : m_files[file])
                row.id = newId();
        }
        std::vector<Reply> answers = replies;
        // killAt counts requests from 1: with two replies and killAt 3, the answers grow to three
        // and the third request gets no answer.
        if (killAt) {
            answers.resize(std::max(answers.size(), size_t(*killAt)));
            answers[size_t(*killAt - 1)].answer = Answer::NoAnswer;
        }
        m_service.setReplies(answers);
        ++m_runs;
        // The batch id is the journal's open one unless a new batch was chosen, in which case it
        // is -1; first-send runs of counts carry over only within the same batch.
        m_current = {
            file,     m_files.value(file),
            choice,   resendUnknown,
            repeated, before && choice != batch::BatchChoice::NewBatch ? before->first : -1,
            {},       sameBatch ? batch->countSent : QHash<QString, int>(),
            {}};
        const qsizetype requestsBefore = m_service.requests().size();
        // planned is false when the run stopped before sending or, for a full command, when the
        // invocation itself was refused.
        const bool planned = killAt ? runUntilKilled() : runCommand();
        m_service.setReplies({});
        // Checked against the rows this run read, before the model learns of a new batch.
        checkCountAmounts(requestsBefore);
        const QList<FileRow> &rows = m_files[file];
        const std::optional<std::pair<qint64, QByteArray>> after = openBatch(file);
        // A new batch id means the journal began a batch with the file as it is now: both its
        // starting rows and its known rows are the current rows.
        if (after && (!before || after->first != before->first)) {
            m_batchRows.insert(file, {after->first, rows, rows, m_current.countSent});
        } else if (after && planned) {
            FileBatch &kept = m_batchRows[file];
            kept.countSent = m_current.countSent;
            for (const FileRow &row : rows) {
                if (std::none_of(kept.rows.cbegin(), kept.rows.cend(),
                                 [&row](const FileRow &had) { return had.id == row.id; }))
                    kept.rows.append(row);
            }
        }
        // Each acknowledged count is recorded with its run and batch, for countRequested to catch
        // a later send from another batch that would override it.
        for (const QString &barcode : std::as_const(m_current.countsAcknowledged))
            m_lastCount.insert(barcode, {m_runs, after ? after->first : -1});
    }
    endCommand();
}

QByteArray BatchWorld::contentHash(int file) const {
    batch::BatchFile source(kindOf(file));
    return source.open(pathOf(file)) ? source.contentHash() : QByteArray();
}

// As a shell runs it: the whole command, its password prompt answered.
// Each row takes the id of an unused row of `batch` that holds the same goods, if any.
void BatchWorld::takeIdsOf(const QList<FileRow> &batch, QList<FileRow> &rows) {
    // For example, a batch with two rows of A×2 (ids 5 and 6) and a file with three rows of A×2
    // gives the first two ids 5 and 6; the third keeps its own id.
    QSet<int> used;
    for (FileRow &row : rows) {
        for (const FileRow &had : batch) {
            if (had.barcode == row.barcode && had.quantity == row.quantity &&
                !used.contains(had.id)) {
                used.insert(had.id);
                row.id = had.id;
                break;
            }
        }
    }
}

// Each run writes its results to a file of its own number; the result is false only when the
// command refused its invocation.
bool BatchWorld::runCommand() {
    cli::Options options;
    options.kind = kindOf(m_current.file);
    options.file = pathOf(m_current.file);
    options.shopId = kShop;
    options.resendUnknown = m_current.resendUnknown;
    options.choice = m_current.choice;
    options.repeated = m_current.repeated;
    options.resultsPath = m_dir.filePath(QStringLiteral("results-%1.csv").arg(m_runs));
    return cli::kExitBadInvocation !=
           runVeltaroBatch(m_service, m_config, options,
                           [this](const batch::RowResult &result) { rowDone(result); });
}

// The engine's steps as the command takes them, ended by a kill while a request waits for its
// answer: the journal is left as a killed program leaves it.
bool BatchWorld::runUntilKilled() {
    // It returns false wherever the command would stop before sending: an unreadable file, invalid
    // rows, cross-row errors, a failed plan, identityStop, or nothing to send.
    const batch::BatchKind kind = kindOf(m_current.file);
    batch::BatchFile source(kind);
    if (!source.open(pathOf(m_current.file)))
        return false;
    auto run = std::make_unique<batch::BatchRun>(
        m_config, batch::RunSettings{kind, kShop, false, m_current.resendUnknown, 1,
                                     m_current.repeated, m_current.choice});
    if (!run->check(source, true) || run->invalidCount() > 0 || run->hasCrossRowErrors() ||
        !run->plan() || run->identityStop() || run->rowsToSend() == 0)
        return false;
    bool finished = false;
    QSet<int> reported;
    QObject::connect(run.get(), &batch::BatchRun::rowFinished, run.get(),
                     [&](const batch::RowResult &result) {
                         reported.insert(result.line);
                         rowDone(result);
                     });
    QObject::connect(run.get(), &batch::BatchRun::finished, run.get(),
                     [&finished] { finished = true; });
    run->send();
    // Waits until the run has finished or the service holds the request it was told to leave
    // unanswered.
    waitUntil([&] { return finished || m_service.holdsBooking(); },
              "sending, without waiting for an answer");
    // The row in flight may have been booked: of its barcode's rows, which go in file order,
    // the first without an outcome.
    const QStringList held = m_service.heldBookings();
    for (const batch::OutgoingRow &planned : run->plannedRows()) {
        if (held.contains(planned.row.barcode) && !reported.contains(planned.row.line)) {
            const qsizetype at = requestedRow(planned.row.line - 2);
            m_unknown.insert(rowKey(at));
            if (kind == batch::BatchKind::StockTake)
                countRequested(at);
            break;
        }
    }
    // Destroying the run while the request is held stands for the kill, and no outcome is reported
    // for that row.
    run.reset();
    m_service.forgetHeld();
    return true;
}

// Identical rows of a file are told apart by nothing but their order, which an edit or a
// deletion shifts: a request for one of them is one for whichever of them it may rightly be,
// not yet asked for in this run: with --resend-unknown an unknown one first, then one neither
// unknown nor booked; without, the other way round.
qsizetype BatchWorld::requestedRow(qsizetype at) {
    // For example, rows with ids 3 and 4 are both A×1 and 3 is unknown: with --resend-unknown row
    // 3 ranks 0 and 4 ranks 1, so 3 is chosen; without it the ranks swap and 4 is chosen.
    const QList<FileRow> &rows = m_current.rows;
    QSet<int> &requested = m_current.requested;
    // Counts go in file order, line by line.
    if (kindOf(m_current.file) == batch::BatchKind::StockTake)
        return at;
    // Rank 2 goes to a row already booked with success; otherwise rank 0 goes to a row whose
    // unknown state matches resendUnknown, and rank 1 to the rest.
    const auto rank = [this, &rows](qsizetype i) {
        if (m_clearBookings.value(rows.at(i).id) > 0)
            return 2;
        return m_unknown.contains(rowKey(i)) == m_current.resendUnknown ? 0 : 1;
    };
    qsizetype best = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const FileRow &row = rows.at(i);
        if (row.barcode != rows.at(at).barcode || row.quantity != rows.at(at).quantity ||
            requested.contains(row.id))
            continue;
        // A strict comparison keeps the earliest row among equal ranks.
        if (best < 0 || rank(i) < rank(best))
            best = i;
    }
    // When every identical row has been asked for already, the row itself is taken.
    if (best < 0)
        best = at;
    requested.insert(rows.at(best).id);
    return best;
}

void BatchWorld::rowDone(const batch::RowResult &result) {
    const QList<FileRow> &rows = m_current.rows;
    // The header is line 1.
    if (!isRequested(result.outcome) || result.line - 2 < 0 || result.line - 2 >= rows.size())
        return;
    // Mapping happens before any check, so each report claims a distinct modelled row.
    const qsizetype at = requestedRow(result.line - 2);
    const FileRow &row = rows.at(at);
    const bool counts = kindOf(m_current.file) == batch::BatchKind::StockTake;
    if (counts)
        countRequested(at);
    const QString which = QStringLiteral("row %1 (line %2, %3×%4)")
                              .arg(row.id)
                              .arg(result.line)
                              .arg(row.barcode)
                              .arg(row.quantity);
    const QString key = rowKey(at);
    if (m_unknown.contains(key) && !m_current.resendUnknown)
        m_violations.append(which + QStringLiteral(" was sent again without --resend-unknown"));
    if (result.outcome == Outcome::Acknowledged) {
        ++m_acknowledged;
        // A count set again is no second booking.
        if (m_clearBookings[row.id]++ > 0 && !counts &&
            (!m_unaskedOnly || m_current.choice == batch::BatchChoice::Ask))
            m_violations.append(which + QStringLiteral(" was booked a second time"));
        if (counts) {
            m_current.countsAcknowledged.append(row.barcode);
            m_countsAcknowledged.insert(key);
        }
    }
    // A failed request keeps the row's unknown state; every other outcome settles it one way or
    // the other.
    if (result.outcome == Outcome::Unknown)
        m_unknown.insert(key);
    else if (result.outcome != Outcome::Failed)
        m_unknown.remove(key);
}

// A row as the journal tells it from others: the counts of a summed barcode are one row, their
// sum, which is another as soon as one of them changes.
QString BatchWorld::rowKey(qsizetype at) const {
    // With --repeated=sum and ids 7 and 9 on one barcode, both rows share the key "7+9"; an edit
    // gives one of them a new id and so makes a new key. Otherwise the key is the row's own id.
    const QString &barcode = m_current.rows.at(at).barcode;
    QStringList ids;
    for (const FileRow &row : m_current.rows) {
        if (row.barcode == barcode)
            ids.append(QString::number(row.id));
    }
    if (m_current.repeated != batch::RepeatedCounts::Sum || ids.size() < 2)
        return QString::number(m_current.rows.at(at).id);
    return ids.join(u'+');
}

void BatchWorld::countRequested(qsizetype at) {
    const QList<FileRow> &rows = m_current.rows;
    const FileRow &row = rows.at(at);
    const QString which =
        QStringLiteral("the count on line %1 (%2 = %3)").arg(at + 2).arg(row.barcode, row.quantity);
    const auto repeats = std::count_if(rows.cbegin(), rows.cend(), [&row](const FileRow &other) {
        return other.barcode == row.barcode;
    });
    // With Refuse, no count of a barcode that appears on more than one row may go out.
    if (repeats > 1 && m_current.repeated == batch::RepeatedCounts::Refuse)
        m_violations.append(which + QStringLiteral(" was sent though its barcode is on more rows "
                                                   "and no --repeated was given"));
    // Without summing, sending a count after a later, different count of its barcode was
    // acknowledged is flagged.
    if (m_current.repeated != batch::RepeatedCounts::Sum) {
        for (qsizetype later = at + 1; later < rows.size(); ++later) {
            if (rows.at(later).barcode == row.barcode && rows.at(later).quantity != row.quantity &&
                m_countsAcknowledged.contains(rowKey(later)))
                m_violations.append(which + QStringLiteral(" was sent after the later count on "
                                                           "line %1 was acknowledged")
                                                .arg(later + 2));
        }
    }
    const QString key = rowKey(at);
    // The first run that sends a key is kept; later sends in the same batch keep that earliest run
    // through m_current.countSent.
    const int firstSent = m_current.countSent.value(key, m_runs);
    m_current.countSent.insert(key, firstSent);
    const auto newer = m_lastCount.constFind(row.barcode);
    // For example, if a count was first sent in run 2, another batch's count of its barcode was
    // acknowledged in run 3, and the first count is sent again in run 4, then 3 is after 2 and
    // this is a violation.
    if (newer != m_lastCount.cend() && newer->batchId != m_current.batchId &&
        newer->run > firstSent)
        m_violations.append(which +
                            QStringLiteral(", first sent in run %1, was sent over the count "
                                           "another source had acknowledged in run %2")
                                .arg(firstSent)
                                .arg(newer->run));
}

// What the service was sent for each barcode is one of the file's counts of it, or with
// --repeated=sum their exact sum.
void BatchWorld::checkCountAmounts(qsizetype requestsBefore) {
    // Only the requests sent in this run are checked. With the rows A=1.5 and A=2 under
    // --repeated=sum, only "3.5" (3500) is right; otherwise "1.50" or "2" match, since amounts are
    // compared as thousandths.
    const QList<Booking> &requests = m_service.requests();
    for (qsizetype i = requestsBefore; i < requests.size(); ++i) {
        const Booking &sent = requests.at(i);
        QStringList counts;
        qint64 sum = 0;
        for (const FileRow &row : std::as_const(m_current.rows)) {
            if (row.barcode == sent.barcode) {
                counts.append(row.quantity);
                sum += thousandths(row.quantity).value_or(0);
            }
        }
        const std::optional<qint64> amount = thousandths(sent.amount);
        const bool summed = m_current.repeated == batch::RepeatedCounts::Sum && counts.size() > 1;
        const bool right =
            summed ? amount == sum
                   : std::any_of(counts.cbegin(), counts.cend(), [&amount](const QString &count) {
                         return thousandths(count) == amount;
                     });
        // Only stock-take requests are judged; stock-in amounts are not checked here.
        if (sent.kind == batch::BatchKind::StockTake && !right)
            m_violations.append(QStringLiteral("the service was sent the count %1 = %2; the file "
                                               "has %3%4")
                                    .arg(sent.barcode, sent.amount, counts.join(u' '),
                                         summed ? QStringLiteral(", summed") : QString()));
    }
}

// Checks every recorded booking: the number the service marked clear must equal the acknowledged
// outcomes over all runs so far, and any difference fails the property.
void BatchWorld::endCommand() {
    if (!m_violations.isEmpty())
        fail(m_violations.join(QStringLiteral("; ")));
    int clear = 0;
    for (const Booking &booking : m_service.bookings())
        clear += booking.clear ? 1 : 0;
    if (clear != m_acknowledged)
        fail(QStringLiteral("the service answered %1 bookings with success, the runs showed %2 "
                            "rows 成功")
                 .arg(clear)
                 .arg(m_acknowledged));
}

} // namespace veltaro::property
