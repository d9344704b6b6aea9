#include "batchworld.h"

#include "batch/batchfile.h"
#include "batch/batchrun.h"
#include "veltarobatch.h"
#include "waituntil.h"

#include <QDir>
#include <QFile>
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

void BatchWorld::run(int file, batch::BatchChoice choice, bool resendUnknown,
                     const std::vector<Reply> &replies, std::optional<int> killAt) {
    if (m_files.contains(file)) {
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
        if (killAt)
            runUntilKilled(file, choice, resendUnknown);
        else
            runCommand(file, choice, resendUnknown);
        m_service.setReplies({});
    }
    endCommand();
}

// As a shell runs it: the whole command, its password prompt answered.
void BatchWorld::runCommand(int file, batch::BatchChoice choice, bool resendUnknown) {
    cli::Options options;
    options.kind = batch::BatchKind::StockIn;
    options.file = pathOf(file);
    options.shopId = kShop;
    options.resendUnknown = resendUnknown;
    options.choice = choice;
    options.resultsPath = m_dir.filePath(QStringLiteral("results-%1.csv").arg(++m_runs));
    const QList<FileRow> rows = m_files.value(file);
    runVeltaroBatch(m_service, m_config, options,
                    [this, &rows, choice, resendUnknown](const batch::RowResult &result) {
                        rowDone(rows, result, choice, resendUnknown);
                    });
}

// The engine's steps as the command takes them, ended by a kill while a request waits for its
// answer: the journal is left as a killed program leaves it.
void BatchWorld::runUntilKilled(int file, batch::BatchChoice choice, bool resendUnknown) {
    batch::BatchFile source(batch::BatchKind::StockIn);
    if (!source.open(pathOf(file)))
        return;
    auto run = std::make_unique<batch::BatchRun>(
        m_config, batch::RunSettings{batch::BatchKind::StockIn, kShop, false, resendUnknown, 1,
                                     batch::RepeatedCounts::Refuse, choice});
    if (!run->check(source, true) || run->invalidCount() > 0 || run->hasCrossRowErrors() ||
        !run->plan() || run->identityStop() || run->rowsToSend() == 0)
        return;
    const QList<FileRow> rows = m_files.value(file);
    bool finished = false;
    QSet<int> reported;
    QObject::connect(
        run.get(), &batch::BatchRun::rowFinished, run.get(),
        [this, &rows, &reported, choice, resendUnknown](const batch::RowResult &result) {
            reported.insert(result.line);
            rowDone(rows, result, choice, resendUnknown);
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
            m_unknown.insert(rows.at(planned.row.line - 2).id);
            break;
        }
    }
    run.reset();
    m_service.forgetHeld();
}

void BatchWorld::rowDone(const QList<FileRow> &rows, const batch::RowResult &result,
                         batch::BatchChoice choice, bool resendUnknown) {
    // The header is line 1.
    const qsizetype at = result.line - 2;
    if (!isRequested(result.outcome) || at < 0 || at >= rows.size())
        return;
    const FileRow &row = rows.at(at);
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
