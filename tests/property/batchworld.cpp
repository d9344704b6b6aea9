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

const QString kShop = QStringLiteral("100001");

[[noreturn]] void fail(const QString &text) {
    RC_FAIL(text.toStdString());
}

bool isRequested(Outcome outcome) {
    return outcome == Outcome::Acknowledged || outcome == Outcome::Refused ||
           outcome == Outcome::Unknown || outcome == Outcome::Failed;
}

} // namespace

BatchWorld::BatchWorld(bool unaskedOnly)
    : m_unaskedOnly(unaskedOnly) {
    if (!m_dir.isValid() || !m_service.listen() ||
        !QDir(m_dir.path()).mkdir(QStringLiteral("files")))
        fail(QStringLiteral("no folder or no port for the world"));
    m_config = {
        m_service.baseUrl(), {}, 1h, m_dir.filePath(QStringLiteral("state/journal.sqlite"))};
}

QString BatchWorld::fileName(int file) {
    return QStringLiteral("%1.csv").arg(QChar(u'a' + file));
}

QString BatchWorld::pathOf(int file) const {
    return m_dir.filePath(QStringLiteral("files/") + fileName(file));
}

bool BatchWorld::save(int file) {
    QByteArray bytes = "条码,名称,零售价,数量\n";
    for (const FileRow &row : std::as_const(m_files[file]))
        bytes += QString(row.barcode + u",商品 " + row.barcode + u",2.50," +
                         QString::number(row.quantity))
                     .toUtf8() +
                 '\n';
    QFile out(pathOf(file));
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

void BatchWorld::write(int file, const QList<FileRow> &rows) {
    QList<FileRow> delivery = rows;
    for (FileRow &row : delivery)
        row.id = newId();
    m_files.insert(file, delivery);
    if (!save(file))
        fail(QStringLiteral("cannot write ") + pathOf(file));
    endCommand();
}

void BatchWorld::edit(int file, int row) {
    auto rows = m_files.find(file);
    if (rows != m_files.end() && !rows->isEmpty()) {
        FileRow &edited = (*rows)[row % rows->size()];
        edited.id = newId();
        edited.quantity = 100 + edited.id;
        if (!save(file))
            fail(QStringLiteral("cannot write ") + pathOf(file));
    }
    endCommand();
}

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
        QFile::remove(pathOf(to));
        if (!QFile::copy(pathOf(from), pathOf(to)))
            fail(QStringLiteral("cannot copy to ") + pathOf(to));
        m_files.insert(to, m_files.value(from));
    }
    endCommand();
}

void BatchWorld::move(int from, int to) {
    if (from != to && m_files.contains(from)) {
        QFile::remove(pathOf(to));
        if (!QFile::rename(pathOf(from), pathOf(to)))
            fail(QStringLiteral("cannot move to ") + pathOf(to));
        m_files.insert(to, m_files.take(from));
    }
    endCommand();
}

// The open batch of the file's path in the journal, and the content it began with; none before
// the first run.
std::optional<std::pair<qint64, QByteArray>> BatchWorld::openBatch(int file) const {
    batch::BatchFile source(batch::BatchKind::StockIn);
    batch::Journal journal;
    std::optional<batch::BatchRecord> open;
    if (!source.open(pathOf(file)) || !QFile::exists(m_config.journalPath) ||
        !journal.openReadOnly(m_config.journalPath) ||
        !journal.openBatch(
            {source.name(), {}, endpointUrl(m_config.baseUrl, Endpoint::GoodsAdd), kShop}, &open) ||
        !open)
        return std::nullopt;
    return std::pair(open->id, open->contentHash);
}

void BatchWorld::run(int file, batch::BatchChoice choice, bool resendUnknown,
                     const std::vector<Reply> &replies, std::optional<int> killAt) {
    if (m_files.contains(file)) {
        // The same bytes at the path its batch began with are that batch's rows, whichever file
        // they were copied from: nobody could tell them apart. With --continue the operator says
        // the file is the batch's delivery: a row like one the batch had is that row.
        const std::optional<std::pair<qint64, QByteArray>> before = openBatch(file);
        const auto batch = m_batchRows.constFind(file);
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
        if (killAt) {
            answers.resize(std::max(answers.size(), size_t(*killAt)));
            answers[size_t(*killAt - 1)].answer = Answer::NoAnswer;
        }
        m_service.setReplies(answers);
        const bool planned = killAt ? runUntilKilled(file, choice, resendUnknown)
                                    : runCommand(file, choice, resendUnknown);
        m_service.setReplies({});
        const QList<FileRow> &rows = m_files[file];
        const std::optional<std::pair<qint64, QByteArray>> after = openBatch(file);
        if (after && (!before || after->first != before->first)) {
            m_batchRows.insert(file, {after->first, rows, rows});
        } else if (after && planned) {
            FileBatch &kept = m_batchRows[file];
            for (const FileRow &row : rows) {
                if (std::none_of(kept.rows.cbegin(), kept.rows.cend(),
                                 [&row](const FileRow &had) { return had.id == row.id; }))
                    kept.rows.append(row);
            }
        }
    }
    endCommand();
}

QByteArray BatchWorld::contentHash(int file) const {
    batch::BatchFile source(batch::BatchKind::StockIn);
    return source.open(pathOf(file)) ? source.contentHash() : QByteArray();
}

// As a shell runs it: the whole command, its password prompt answered.
// Each row takes the id of an unused row of `batch` that holds the same goods, if any.
void BatchWorld::takeIdsOf(const QList<FileRow> &batch, QList<FileRow> &rows) {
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

bool BatchWorld::runCommand(int file, batch::BatchChoice choice, bool resendUnknown) {
    cli::Options options;
    options.kind = batch::BatchKind::StockIn;
    options.file = pathOf(file);
    options.shopId = kShop;
    options.resendUnknown = resendUnknown;
    options.choice = choice;
    options.resultsPath = m_dir.filePath(QStringLiteral("results-%1.csv").arg(++m_runs));
    const QList<FileRow> rows = m_files.value(file);
    QSet<int> requested;
    return cli::kExitBadInvocation !=
           runVeltaroBatch(m_service, m_config, options, [&](const batch::RowResult &result) {
               rowDone(rows, requested, result, choice, resendUnknown);
           });
}

// The engine's steps as the command takes them, ended by a kill while a request waits for its
// answer: the journal is left as a killed program leaves it.
bool BatchWorld::runUntilKilled(int file, batch::BatchChoice choice, bool resendUnknown) {
    batch::BatchFile source(batch::BatchKind::StockIn);
    if (!source.open(pathOf(file)))
        return false;
    auto run = std::make_unique<batch::BatchRun>(
        m_config, batch::RunSettings{batch::BatchKind::StockIn, kShop, false, resendUnknown, 1,
                                     batch::RepeatedCounts::Refuse, choice});
    if (!run->check(source, true) || run->invalidCount() > 0 || run->hasCrossRowErrors() ||
        !run->plan() || run->identityStop() || run->rowsToSend() == 0)
        return false;
    const QList<FileRow> rows = m_files.value(file);
    bool finished = false;
    QSet<int> reported;
    QSet<int> requested;
    QObject::connect(run.get(), &batch::BatchRun::rowFinished, run.get(),
                     [&](const batch::RowResult &result) {
                         reported.insert(result.line);
                         rowDone(rows, requested, result, choice, resendUnknown);
                     });
    QObject::connect(run.get(), &batch::BatchRun::finished, run.get(),
                     [&finished] { finished = true; });
    run->send();
    waitUntil([&] { return finished || m_service.holdsBooking(); },
              "sending, without waiting for an answer");
    // The row in flight may have been booked: of its barcode's rows, which go in file order,
    // the first without an outcome.
    const QStringList held = m_service.heldBookings();
    for (const batch::OutgoingRow &planned : run->plannedRows()) {
        if (held.contains(planned.row.barcode) && !reported.contains(planned.row.line)) {
            m_unknown.insert(
                rows.at(requestedRow(rows, requested, planned.row.line - 2, resendUnknown)).id);
            break;
        }
    }
    run.reset();
    m_service.forgetHeld();
    return true;
}

// Identical rows of a file are told apart by nothing but their order, which an edit or a
// deletion shifts: a request for one of them is one for whichever of them it may rightly be,
// not yet asked for in this run: with --resend-unknown an unknown one first, then one neither
// unknown nor booked; without, the other way round.
qsizetype BatchWorld::requestedRow(const QList<FileRow> &rows, QSet<int> &requested, qsizetype at,
                                   bool resendUnknown) const {
    const auto rank = [this, resendUnknown](const FileRow &row) {
        if (m_clearBookings.value(row.id) > 0)
            return 2;
        return m_unknown.contains(row.id) == resendUnknown ? 0 : 1;
    };
    qsizetype best = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const FileRow &row = rows.at(i);
        if (row.barcode != rows.at(at).barcode || row.quantity != rows.at(at).quantity ||
            requested.contains(row.id))
            continue;
        if (best < 0 || rank(row) < rank(rows.at(best)))
            best = i;
    }
    if (best < 0)
        best = at;
    requested.insert(rows.at(best).id);
    return best;
}

void BatchWorld::rowDone(const QList<FileRow> &rows, QSet<int> &requested,
                         const batch::RowResult &result, batch::BatchChoice choice,
                         bool resendUnknown) {
    // The header is line 1.
    if (!isRequested(result.outcome) || result.line - 2 < 0 || result.line - 2 >= rows.size())
        return;
    const FileRow &row = rows.at(requestedRow(rows, requested, result.line - 2, resendUnknown));
    const QString which = QStringLiteral("row %1 (line %2, %3×%4)")
                              .arg(row.id)
                              .arg(result.line)
                              .arg(row.barcode)
                              .arg(row.quantity);
    if (m_unknown.contains(row.id) && !resendUnknown)
        m_violations.append(which + QStringLiteral(" was sent again without --resend-unknown"));
    if (result.outcome == Outcome::Acknowledged) {
        ++m_acknowledged;
        if (m_clearBookings[row.id]++ > 0 && (!m_unaskedOnly || choice == batch::BatchChoice::Ask))
            m_violations.append(which + QStringLiteral(" was booked a second time"));
    }
    if (result.outcome == Outcome::Unknown)
        m_unknown.insert(row.id);
    else if (result.outcome != Outcome::Failed)
        m_unknown.remove(row.id);
}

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
