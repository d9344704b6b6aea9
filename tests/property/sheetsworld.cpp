/*
 * Drives the sheets program without its window against a service on a local port, one operator
 * command at a time, and checks after each command that what the operator saw matches what the
 * store holds and what the service booked. Each command but kill calls begin(), acts only where
 * the window would allow it, then endCommand(). endCommand runs the event loop until the program
 * is still, clears that command's replies and look-ups, fails on violations gathered inside signal
 * handlers, and runs the three checks. kill() replaces the SheetsProgram but keeps the service,
 * the temporary folder with its store and journal, and the world's record. m_order is shared by
 * sheet lines and veltaro-batch rows, so stock-take counts from both sources are ordered against
 * each other.
 */
#include "sheetsworld.h"

#include "batch/words.h"
#include "net/httpsclient.h"
#include "sheets/scaninput.h"
#include "sheets/sheetexport.h"
#include "sheets/sheetimport.h"
#include "veltarobatch.h"
#include "waituntil.h"

#include <rapidcheck.h>

namespace veltaro::property {

using batch::BatchKind;
using batch::Outcome;
using sheets::SheetLine;
using sheets::SheetSend;

namespace {

using namespace std::chrono_literals;

// Outcomes counted as a request that went out for the line during this send; AcknowledgedBefore
// and any other outcome count as not requested.
bool isRequested(Outcome outcome) {
    return outcome == Outcome::Acknowledged || outcome == Outcome::Refused ||
           outcome == Outcome::Unknown || outcome == Outcome::Failed;
}

// An empty optional equals neither value, so a line with no outcome is not acknowledged.
bool isAcknowledged(std::optional<Outcome> outcome) {
    return outcome == Outcome::Acknowledged || outcome == Outcome::AcknowledgedBefore;
}

// Renders lines for failure messages; a line with id 7, barcode 123, quantity 2 and no outcome
// reads "#7 123×2 -" inside the brackets.
QString describe(const QList<SheetLine> &lines) {
    QStringList texts;
    for (const SheetLine &line : lines)
        texts.append(
            QStringLiteral("#%1 %2×%3 %4")
                .arg(line.id)
                .arg(line.barcode, line.quantity,
                     line.outcome ? batch::outcomeText(*line.outcome) : QStringLiteral("-")));
    return u'[' + texts.join(QStringLiteral(", ")) + u']';
}

// Ends the case through RapidCheck's RC_FAIL, so code after a call to fail never runs; the
// constructor and commands rely on this to stop at the first broken rule.
[[noreturn]] void fail(const QString &text) {
    RC_FAIL(text.toStdString());
}

// One key per shop and barcode, such as "100001/123", under which checkBookings adds and compares
// quantities.
QString keyOf(const QString &shop, const QString &barcode) {
    return shop + u'/' + barcode;
}

} // namespace

// The lookup is given the clock's address; clock is declared before lookup, so it is built first.
// The store opens only in the body, after the model was built on its address.
SheetsProgram::SheetsProgram(const batch::Service &service, const QString &folder)
    : lookup(service, &clock) {
    store.open(folder);
}

// The send goes first, as a killed program's last request.
SheetsProgram::~SheetsProgram() = default;

SheetsWorld::SheetsWorld() {
    if (!m_dir.isValid() || !m_service.listen())
        fail(QStringLiteral("no folder or no port for the world"));
    // No time-out ever decides: an answer the service holds back is ended by the harness.
    m_config = {
        m_service.baseUrl(), {}, 1h, m_dir.filePath(QStringLiteral("state/journal.sqlite"))};
    // start() must come before newSheet, which works through m_program.
    start();
    // The operator's first sheet, so that the first commands already have one to work on.
    newSheet(BatchKind::StockIn, QStringLiteral("100001"));
}

SheetsWorld::~SheetsWorld() = default;

// Builds a fresh program on the same config and store folder; both the constructor and kill use
// it, so after a kill the same store and journal are read again.
void SheetsWorld::start() {
    m_program = std::make_unique<SheetsProgram>(m_config, m_dir.filePath(QStringLiteral("store")));
    SheetsProgram &program = *m_program;
    // Every command writes to the store, so a store that is missing or read-only ends the case at
    // once.
    if (!program.store.isOpen() || program.store.isReadOnly())
        fail(QStringLiteral("the store does not open: ") + program.store.errorString());
    // As the window wires them.
    QObject::connect(&program.model, &sheets::SheetModel::lookupWanted, &program.lookup,
                     [this](const QString &barcode) { m_program->lookup.request(barcode); });
    // These lambdas reach the program through m_program; their context objects belong to the same
    // program, so the connections go away when a kill destroys it.
    QObject::connect(&program.lookup, &sheets::BarcodeLookup::answered, &program.model,
                     [this](const QString &barcode, sheets::Lookup lookup,
                            const std::optional<BarcodeSearchResult> &result) {
                         m_program->model.applyLookup(barcode, lookup, result);
                     });
    // Store errors raised while the event loop runs are only collected here; endCommand fails on
    // them after settling.
    QObject::connect(&program.model, &sheets::SheetModel::storeFailed, &program.model,
                     [this](const QString &text) { m_violations.append(u"store: " + text); });
    // m_openSheet is 0 only until the constructor's first sheet exists; otherwise a restarted
    // program reloads the sheet that was open before the kill.
    if (m_openSheet != 0 && !program.model.load(m_openSheet))
        fail(QStringLiteral("the open sheet does not load: ") + program.model.errorString());
}

bool SheetsWorld::isSending() const {
    return m_program->send != nullptr;
}

// Lines can change only with an open sheet and no send under way, since a send holds the snapshot
// it was given.
bool SheetsWorld::writable() const {
    return m_openSheet != 0 && !isSending();
}

// Clears the previous command's barcode allowances, so checkBarcodes judges each command by what
// that command did.
void SheetsWorld::begin() {
    m_barcodeEdited.reset();
    m_undoOrRedo = false;
    // Time passed since the last command: a request the service still holds has timed out.
    m_service.giveUpHeldBookings();
}

// The predicate holds once the send is absent, finished or blocked on a booking the service holds,
// and the count of busy HTTPS clients under the lookup equals the look-ups the service holds. A
// finished send is then ended, so its lines become writable again.
void SheetsWorld::settle() {
    waitUntil(
        [this] {
            const SheetsProgram &program = *m_program;
            const bool sendStill =
                !program.send || program.sendFinished || m_service.holdsBooking();
            // Every look-up under way is one the service holds back.
            qsizetype lookingUp = 0;
            for (const HttpsClient *client : program.lookup.findChildren<HttpsClient *>())
                lookingUp += client->isBusy() ? 1 : 0;
            return sendStill && lookingUp == m_service.heldLookups().size();
        },
        "sending or looking up");
    if (m_program->send && m_program->sendFinished)
        endSend();
}

// Settling first lets every signal handler run, so all violations are in m_violations. Clearing
// replies and look-ups keeps this command's answers from reaching the next one.
void SheetsWorld::endCommand() {
    settle();
    m_service.setReplies({});
    m_service.clearLookups();
    if (!m_violations.isEmpty())
        fail(m_violations.join(QStringLiteral("; ")));
    checkScreenIsStore();
    checkBarcodes();
    checkBookings(storedLines());
}

// Ignored while a send is under way; the new sheet becomes the open one.
void SheetsWorld::newSheet(BatchKind kind, const QString &shop) {
    begin();
    if (!isSending()) {
        sheets::SheetInfo sheet;
        if (!m_program->store.createSheet(kind, shop, QStringLiteral("单据"), &sheet))
            fail(m_program->store.errorString());
        m_openSheet = sheet.id;
        m_program->model.load(sheet.id);
    }
    endCommand();
}

// Sheets are sorted by id so the same index picks the same sheet in every replay; with 3 sheets,
// index 5 picks the third (5 % 3 = 2). Ignored while sending or with no sheets.
void SheetsWorld::openSheet(int index) {
    begin();
    QList<sheets::SheetInfo> sheets;
    m_program->store.sheets(&sheets);
    if (!isSending() && !sheets.isEmpty()) {
        std::sort(
            sheets.begin(), sheets.end(),
            [](const sheets::SheetInfo &a, const sheets::SheetInfo &b) { return a.id < b.id; });
        m_openSheet = sheets.at(index % sheets.size()).id;
        m_program->model.load(m_openSheet);
    }
    endCommand();
}

// The look-up answer is queued before the scan, so the look-up the scan may start gets it. Text
// parseScan rejects changes nothing, and its queued answer is cleared by endCommand.
void SheetsWorld::scan(const QString &text, LookupAnswer lookup) {
    begin();
    // Scans go on under a send, as lines of their own.
    if (m_openSheet != 0) {
        m_service.queueLookup(lookup);
        // As the barcode field's Enter reads it.
        if (const auto scanned = sheets::parseScan(text))
            m_program->model.scan(scanned->barcode, scanned->quantity.isEmpty()
                                                        ? QStringLiteral("1")
                                                        : scanned->quantity);
    }
    endCommand();
}

// A field with no column in this sheet (columnOf below 0) and an empty sheet are ignored; the row
// is taken modulo the row count. The line id is noted before setData so checkBarcodes accepts a
// barcode change on that line only.
void SheetsWorld::edit(int row, batch::Column field, const QString &value) {
    begin();
    sheets::SheetModel &model = m_program->model;
    const int column = model.columnOf(field);
    if (writable() && model.rowCount() > 0 && column >= 0) {
        const int at = row % model.rowCount();
        if (field == batch::Column::Barcode)
            m_barcodeEdited = model.line(at).id;
        model.setData(model.index(at, column), value, Qt::EditRole);
    }
    endCommand();
}

// The row is taken modulo the row count, as in edit.
void SheetsWorld::removeLine(int row) {
    begin();
    sheets::SheetModel &model = m_program->model;
    if (writable() && model.rowCount() > 0)
        model.removeLines({row % model.rowCount()});
    endCommand();
}

// m_undoOrRedo is set even when nothing is undone, so checkBarcodes allows any barcode change
// during this command.
void SheetsWorld::undo() {
    begin();
    m_undoOrRedo = true;
    if (writable())
        m_program->model.undoStack()->undo();
    endCommand();
}

void SheetsWorld::redo() {
    begin();
    m_undoOrRedo = true;
    if (writable())
        m_program->model.undoStack()->redo();
    endCommand();
}

void SheetsWorld::exportSheet() {
    begin();
    const sheets::SheetModel &model = m_program->model;
    if (m_openSheet != 0) {
        QList<SheetLine> lines;
        for (int row = 0; row < model.rowCount(); ++row)
            lines.append(model.line(row));
        const QString path =
            m_dir.filePath(QStringLiteral("export-%1.csv").arg(m_exports.size() + 1));
        if (sheets::exportSheet(path, model.sheet().kind, lines))
            m_exports.append({path, model.sheet().kind, model.sheet().shopId});
    }
    endCommand();
}

// Into a new sheet the file keeps its own kind and shop; into the open sheet it is read as that
// sheet's kind. A file importSheet cannot read changes nothing. problems is copied because
// appendLines takes it by pointer.
void SheetsWorld::import(int file, bool intoNewSheet) {
    begin();
    if (!m_exports.isEmpty() && !isSending() && (intoNewSheet || writable())) {
        const Export exported = m_exports.at(file % m_exports.size());
        const BatchKind kind = intoNewSheet ? exported.kind : m_program->model.sheet().kind;
        if (const auto imported = sheets::importSheet(exported.path, kind)) {
            sheets::SheetInfo sheet;
            if (intoNewSheet) {
                if (!m_program->store.createSheet(kind, exported.shop, QStringLiteral("导入"),
                                                  &sheet))
                    fail(m_program->store.errorString());
                m_openSheet = sheet.id;
                m_program->model.load(sheet.id);
            }
            QList<batch::Problem> problems = imported->problems;
            m_program->model.appendLines(imported->lines, imported->fileLines, &problems);
        }
    }
    endCommand();
}

void SheetsWorld::submit(const std::vector<Reply> &replies, std::optional<int> stopAt,
                         const SubmitAnswers &answers) {
    begin();
    // With no writable sheet nothing is sent, but the checks still run.
    if (!writable()) {
        endCommand();
        return;
    }
    SheetsProgram &program = *m_program;
    // As the window's 提交: a snapshot of the lines, checked, each question answered.
    QList<SheetLine> lines;
    QHash<qint64, std::optional<Outcome>> before;
    for (int row = 0; row < program.model.rowCount(); ++row) {
        lines.append(program.model.line(row));
        const SheetLine &line = lines.last();
        // A line with no outcome that was in flight at a kill counts as Unknown, so the handler
        // requires ResendUnknown before it may be sent again.
        before.insert(line.id, !line.outcome && m_inFlightAtKill.contains(line.id)
                                   ? Outcome::Unknown
                                   : line.outcome);
    }
    // kill reads these two to find the line whose request was held when the program ended.
    program.sending = lines;
    program.reported.clear();
    // As the window does before its first question: a look-up's answer or a scan would make
    // these lines differ from what is sent.
    program.model.setLinesInSend(QSet<qint64>(before.keyBegin(), before.keyEnd()));
    const sheets::SheetInfo &sheet = program.model.sheet();
    program.send = std::make_unique<SheetSend>(m_config, sheet.shopId, sheet, lines);
    program.sendFinished = false;
    SheetSend &send = *program.send;
    // check() only decides which questions exist; a status other than NeedsConfirmation or Ready
    // means nothing will be sent, so the lines are released at once.
    const SheetSend::Status checked = send.check();
    // What the send goes with: the operator's answers so far, and whether send() returned.
    struct SentAs {
        unsigned confirmed = 0;
        batch::BatchChoice choice = batch::BatchChoice::Ask;
        bool started = false;
    };
    // Shared because the lineFinished handler outlives this function and must see the answers and
    // the started flag as they change below.
    auto sentAs = std::make_shared<SentAs>();
    if (checked == SheetSend::Status::NeedsConfirmation) {
        if (!send.unknownLines().isEmpty() && answers.resendUnknown)
            sentAs->confirmed |= SheetSend::ResendUnknown;
        if (!send.editedLines().isEmpty() && answers.resendEdited)
            sentAs->confirmed |= SheetSend::ResendEdited;
    } else if (checked != SheetSend::Status::Ready) {
        endSend();
        endCommand();
        return;
    }
    m_service.setReplies(replies);
    // With 4 requests already received and stopAt 2, send.stop() runs when request number 6
    // arrives.
    if (stopAt)
        QObject::connect(&m_service, &FakeService::bookingReceived, &send,
                         [&send, last = m_service.bookingRequests() + *stopAt](int number) {
                             if (number == last)
                                 send.stop();
                         });
    // Records every reported outcome, then checks that acknowledged or Unknown lines went out
    // again only with the answer that allows it.
    QObject::connect(
        &send, &SheetSend::lineFinished, &program.model,
        [this, sentAs, before](int, qint64 lineId, Outcome outcome, const QString &detail) {
            m_program->model.setOutcome(lineId, outcome, detail);
            m_program->reported.insert(lineId);
            m_inFlightAtKill.remove(lineId);
            // Ids missing from before give an empty optional, so such lines count as never
            // acknowledged.
            const std::optional<Outcome> was = before.value(lineId);
            // A line its own send never acknowledged shows another source's booking (the
            // operator linked the two, here or in veltaro-batch), not one of its own.
            if (outcome == Outcome::AcknowledgedBefore && !isAcknowledged(was))
                m_bookedElsewhere.insert(lineId);
            else if (isRequested(outcome))
                m_bookedElsewhere.remove(lineId);
            // Lines the journal settles are told before send() returns; the rest went out.
            if (!sentAs->started || !isRequested(outcome))
                return;
            // A new batch sends every line, as the operator chose.
            if (isAcknowledged(was) && !(sentAs->confirmed & SheetSend::ResendEdited) &&
                sentAs->choice != batch::BatchChoice::NewBatch)
                m_violations.append(
                    QStringLiteral("line #%1 was sent again after it was acknowledged")
                        .arg(lineId));
            // Ignored, like the check above, for handler calls made before send() first returned.
            if (was == Outcome::Unknown && !(sentAs->confirmed & SheetSend::ResendUnknown))
                m_violations.append(
                    QStringLiteral("line #%1, shown 未知, was sent again without its confirmation")
                        .arg(lineId));
        });
    // settle() waits on this flag and then ends the send.
    QObject::connect(&send, &SheetSend::finished, &program.model,
                     [&program] { program.sendFinished = true; });
    // As the window asks: each answer settles one question, so that a send asks each once.
    SheetSend::Status status = send.send(sentAs->confirmed, sentAs->choice);
    // Each question is answered at most once: BookedElsewhere only while the choice is still Ask
    // and an answer was given, OlderCounts only while its flag is unset. So the loop ends after at
    // most two extra send() calls.
    while (status == SheetSend::Status::BookedElsewhere ||
           status == SheetSend::Status::OlderCounts) {
        if (status == SheetSend::Status::BookedElsewhere) {
            if (!answers.elsewhere || sentAs->choice != batch::BatchChoice::Ask)
                break;
            sentAs->choice = *answers.elsewhere;
        } else if (answers.sendOlderCounts && !(sentAs->confirmed & SheetSend::SendOlderCounts)) {
            sentAs->confirmed |= SheetSend::SendOlderCounts;
        } else {
            break;
        }
        status = send.send(sentAs->confirmed, sentAs->choice);
    }
    // A status other than Ready here means the send will not run, so its lines are released now.
    if (status != SheetSend::Status::Ready)
        endSend();
    // Set only after the questions, so outcomes the journal reported during send() are not checked
    // as resends.
    sentAs->started = true;
    endCommand();
}

// Destroying the send also drops its connections, so no later lineFinished reaches the handlers.
void SheetsWorld::endSend() {
    m_program->send.reset();
    m_program->model.setLinesInSend({});
}

void SheetsWorld::stop() {
    begin();
    if (isSending())
        m_program->send->stop();
    endCommand();
}

// Unlike other commands it skips begin(), so a held booking stays held and its request counts as
// in flight. Only the first unreported snapshot line with a held barcode is marked, since one held
// request stands for one line.
void SheetsWorld::kill() {
    m_barcodeEdited.reset();
    m_undoOrRedo = false;
    const QList<StoredLine> before = storedLines();
    // Of the held request's barcode, the first line the send has not told of was in flight.
    const QStringList held = m_service.heldBookings();
    if (m_program->send) {
        for (const SheetLine &line : std::as_const(m_program->sending)) {
            if (held.contains(line.barcode) && !m_program->reported.contains(line.id)) {
                m_inFlightAtKill.insert(line.id);
                break;
            }
        }
    }
    // The service drops what it held, as if the connection died with the program; start() then
    // reopens the store and journal from disk.
    m_program.reset();
    m_service.forgetHeld();
    start();
    const QList<StoredLine> after = storedLines();
    QList<SheetLine> beforeLines;
    QList<SheetLine> afterLines;
    for (const StoredLine &stored : before)
        beforeLines.append(stored.line);
    for (const StoredLine &stored : after)
        afterLines.append(stored.line);
    // Only lines are compared, sheet by sheet in id order; a kill must lose nothing the store had
    // written.
    if (beforeLines != afterLines)
        fail(QStringLiteral("after a kill the store holds %1, before it %2")
                 .arg(describe(afterLines), describe(beforeLines)));
    endCommand();
}

void SheetsWorld::releaseLookups() {
    begin();
    m_service.releaseLookups();
    endCommand();
}

// Results files are numbered by run, and repeated counts are sent as separate rows. Each
// acknowledged row gets the next m_order, so its count is ordered against sheet lines in
// checkBookings. Text that does not parse as a number gives quantity 0.
void SheetsWorld::runBatch(int file, batch::BatchChoice choice, bool resendUnknown,
                           const std::vector<Reply> &replies) {
    begin();
    if (!m_exports.isEmpty()) {
        const Export exported = m_exports.at(file % m_exports.size());
        cli::Options options;
        options.kind = exported.kind;
        options.file = exported.path;
        options.shopId = exported.shop;
        options.resendUnknown = resendUnknown;
        options.repeated = batch::RepeatedCounts::Each;
        options.choice = choice;
        options.resultsPath = m_dir.filePath(QStringLiteral("results-%1.csv").arg(++m_batchRuns));
        m_service.setReplies(replies);
        runVeltaroBatch(
            m_service, m_config, options, [this, &exported](const batch::RowResult &row) {
                if (row.outcome == Outcome::Acknowledged)
                    m_fileAcknowledged.append({exported.kind, exported.shop, row.barcode,
                                               row.quantity.toDouble(), ++m_order});
            });
    }
    endCommand();
}

// Every sheet's lines, sheets in id order and lines in the store's order; any store error ends the
// case.
QList<SheetsWorld::StoredLine> SheetsWorld::storedLines() {
    sheets::SheetStore &store = m_program->store;
    QList<sheets::SheetInfo> sheets;
    if (!store.sheets(&sheets))
        fail(store.errorString());
    std::sort(sheets.begin(), sheets.end(),
              [](const sheets::SheetInfo &a, const sheets::SheetInfo &b) { return a.id < b.id; });
    QList<StoredLine> stored;
    for (const sheets::SheetInfo &sheet : std::as_const(sheets)) {
        QList<SheetLine> lines;
        if (!store.lines(sheet.id, &lines))
            fail(store.errorString());
        for (const SheetLine &line : std::as_const(lines))
            stored.append({sheet, line});
    }
    return stored;
}

void SheetsWorld::checkScreenIsStore() {
    if (m_openSheet == 0)
        return;
    QList<SheetLine> stored;
    if (!m_program->store.lines(m_openSheet, &stored))
        fail(m_program->store.errorString());
    QList<SheetLine> shown;
    for (int row = 0; row < m_program->model.rowCount(); ++row)
        shown.append(m_program->model.line(row));
    // QList equality also compares order, so rows shown in an order unlike the store's fail too.
    if (stored != shown)
        fail(QStringLiteral("the screen shows %1, the store holds %2")
                 .arg(describe(shown), describe(stored)));
}

// Only the open sheet's lines are kept, so after openSheet switches sheets no line of the new
// sheet has an earlier barcode to compare against.
void SheetsWorld::checkBarcodes() {
    QHash<qint64, SheetLine> now;
    for (int row = 0; row < m_program->model.rowCount(); ++row)
        now.insert(m_program->model.line(row).id, m_program->model.line(row));
    for (auto line = now.cbegin(); line != now.cend(); ++line) {
        const auto was = m_screen.constFind(line.key());
        if (was != m_screen.cend() && was->barcode != line->barcode &&
            m_barcodeEdited != line.key() && !m_undoOrRedo)
            fail(QStringLiteral("line #%1's barcode became %2 from %3 without an edit of it")
                     .arg(line.key())
                     .arg(line->barcode, was->barcode));
    }
    m_screen = now;
}

// What the service booked with a clear answer is what the operator was shown acknowledged: of a
// stock-in, the sum per shop and barcode; of a stock-take, the count acknowledged last. What the
// service booked and answered unclearly is allowed for: the operator was shown 未知.
void SheetsWorld::checkBookings(const QList<StoredLine> &lines) {
    // A line gets its order number once, when first seen acknowledged; a line that stops being
    // acknowledged loses it, so acknowledging it again later gives it a newer order.
    QSet<qint64> acknowledged;
    for (const StoredLine &stored : lines) {
        if (!stored.line.isAcknowledged())
            continue;
        acknowledged.insert(stored.line.id);
        if (!m_acknowledgedAt.contains(stored.line.id))
            m_acknowledgedAt.insert(stored.line.id, ++m_order);
    }
    m_acknowledgedAt.removeIf([&acknowledged](const QHash<qint64, int>::iterator &it) {
        return !acknowledged.contains(it.key());
    });

    QHash<QString, double> shown;
    QHash<QString, std::pair<int, double>> shownLast; // stock-take: order and count
    // For stock-take the count with the highest order wins; value() on a missing key gives order 0
    // and orders start at 1, so the first count always enters.
    const auto see = [&](BatchKind kind, const QString &key, double quantity, int order) {
        if (kind == BatchKind::StockIn)
            shown[key] += quantity;
        else if (order > shownLast.value(key).first)
            shownLast.insert(key, {order, quantity});
    };
    // Lines acknowledged through another source's booking are left out; that booking is not theirs
    // to count.
    for (const StoredLine &stored : lines) {
        if (stored.line.isAcknowledged() && !m_bookedElsewhere.contains(stored.line.id))
            see(stored.sheet.kind, keyOf(stored.sheet.shopId, stored.line.barcode),
                stored.line.quantity.toDouble(), m_acknowledgedAt.value(stored.line.id));
    }
    for (const FileAcknowledged &file : std::as_const(m_fileAcknowledged))
        see(file.kind, keyOf(file.shop, file.barcode), file.quantity, file.order);

    QHash<QString, double> booked;
    QHash<QString, Booking> lastCount;
    // Bookings are read in the service's order: the last stock-take per key wins, clear or not,
    // while stock-in adds only clearly answered bookings.
    for (const Booking &booking : m_service.bookings()) {
        const QString key = keyOf(booking.shop, booking.barcode);
        if (booking.kind == BatchKind::StockTake)
            lastCount.insert(key, booking);
        else if (booking.clear)
            booked[key] += booking.quantity;
    }
    // The union means a key missing on one side counts as 0: booked 3 with nothing shown fails,
    // and so does the reverse.
    QSet<QString> stockIn(booked.keyBegin(), booked.keyEnd());
    stockIn.unite(QSet<QString>(shown.keyBegin(), shown.keyEnd()));
    for (const QString &key : std::as_const(stockIn)) {
        if (booked.value(key) != shown.value(key))
            fail(QStringLiteral("stock-in %1: the service booked %2 with a clear answer, the lines "
                                "and rows shown 成功/已确认 say %3")
                     .arg(key)
                     .arg(booked.value(key))
                     .arg(shown.value(key)));
    }
    // A shown count needs some stock-take booking for its key, even one answered unclearly.
    for (auto shownCount = shownLast.cbegin(); shownCount != shownLast.cend(); ++shownCount) {
        if (!lastCount.contains(shownCount.key()))
            fail(QStringLiteral("stock-take %1: shown acknowledged as %2, the service never "
                                "booked it")
                     .arg(shownCount.key())
                     .arg(shownCount->second));
    }
    // A last count the service answered unclearly is skipped, since the operator was shown 未知 for
    // it; a clear one must equal the count shown acknowledged last.
    for (auto count = lastCount.cbegin(); count != lastCount.cend(); ++count) {
        if (!count->clear)
            continue;
        const auto last = shownLast.constFind(count.key());
        if (last == shownLast.cend() || last->second != count->quantity)
            fail(QStringLiteral("stock-take %1: the service counts %2, the count shown "
                                "acknowledged last is %3")
                     .arg(count.key())
                     .arg(count->quantity)
                     .arg(last == shownLast.cend() ? QStringLiteral("none")
                                                   : QString::number(last->second)));
    }
}

} // namespace veltaro::property
