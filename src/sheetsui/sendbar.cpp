// Logging in once per run of the program and sending the open sheet through the batch engine.
#include "sheetsui/sendbar.h"

#include "batch/rowsource.h"
#include "batch/words.h"
#include "sheets/sheetmodel.h"
#include "sheets/sheetsend.h"
#include "sheets/sheetstore.h"
#include "sheets/sheetwords.h"
#include "sheetsui/bookedelsewheredialog.h"
#include "sheetsui/flaggedlinesdialog.h"
#include "sheetsui/linestatetext.h"
#include "sheetsui/logindialog.h"
#include "sheetsui/problemsdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace veltaro::sheetsui {

using sheets::SheetSend;

namespace {

// How often a send waiting for veltaro-batch to finish with the journal tries again.
constexpr int kJournalRetryMs = 2000;

} // namespace

// Wires the two single-shot timers and builds the bar. The status line sits above a row holding
// the stretching `beside` widget, the progress bar, and the send and stop buttons.
SendBar::SendBar(sheets::SheetStore *store, sheets::SheetModel *lines,
                 const batch::Service &service, QWidget *beside, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_lines(lines)
    , m_service(service)
    , m_journalRetry(new QTimer(this))
    , m_closeTimeout(new QTimer(this)) {
    setObjectName(QStringLiteral("sendBar"));
    m_journalRetry->setSingleShot(true);
    m_journalRetry->setInterval(kJournalRetryMs);
    // When the journal retry fires, the bar moves to Idle and calls send() again, as if the button
    // had been pressed.
    connect(m_journalRetry, &QTimer::timeout, this, [this] {
        moveTo(State::Idle);
        send();
    });
    m_closeTimeout->setSingleShot(true);
    // The lines in flight have their outcome within the exchange's time-out, or never.
    m_closeTimeout->setInterval(m_service.idleTimeout + std::chrono::seconds(1));
    connect(m_closeTimeout, &QTimer::timeout, this, &SendBar::closeWaitedTooLong);

    m_sendButton = new QPushButton(QStringLiteral("提交(&S)"), this);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setAccessibleName(QStringLiteral("提交"));
    m_stopButton = new QPushButton(QStringLiteral("停止"), this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    // A click leaves the focus in the barcode field, where the next scan goes; Tab reaches them.
    m_sendButton->setFocusPolicy(Qt::TabFocus);
    m_stopButton->setFocusPolicy(Qt::TabFocus);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("sendProgress"));
    m_progress->setAccessibleName(QStringLiteral("发送进度"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("sendStatus"));
    // How a send went, whole, on a line of its own: beside the totals it was cut short.
    m_status->setWordWrap(true);
    auto *row = new QHBoxLayout;
    row->addWidget(beside, 1);
    row->addWidget(m_progress);
    row->addWidget(m_sendButton);
    row->addWidget(m_stopButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->addWidget(m_status);
    layout->addLayout(row);
    connect(m_sendButton, &QPushButton::clicked, this, &SendBar::send);
    connect(m_stopButton, &QPushButton::clicked, this, &SendBar::stop);
    // Sets the buttons for the starting state and for whether a sheet is open.
    updateControls();
}

// Moving to the same state does nothing, so stateChanged never repeats. Leaving WaitingForJournal
// stops the retry timer, so a stopped wait cannot resend later.
void SendBar::moveTo(State state) {
    if (state == m_state)
        return;
    if (m_state == State::WaitingForJournal)
        m_journalRetry->stop();
    m_state = state;
    updateControls();
    Q_EMIT stateChanged(state);
}

void SendBar::send() {
    const sheets::SheetInfo &sheet = m_lines->sheet();
    // Nothing is sent without an open sheet (id 0), while busy, or while the login dialog is up.
    if (sheet.id == 0 || isBusy() || m_state == State::LoggingIn)
        return;
    // The first send of a run logs in first; the login's accepted handler then calls send() again.
    if (m_loggedInShop.isEmpty()) {
        logIn(sheet.shopId);
        return;
    }

    // Before the copy is taken: a look-up answering, or a scan adding to a line, during a
    // question below or the send would make the line differ from what was sent. Scans go on
    // meanwhile, as lines of their own.
    QList<sheets::SheetLine> lines;
    // Collects the id of every line copied, so the model knows which lines this send covers.
    QSet<qint64> inSend;
    lines.reserve(m_lines->rowCount());
    for (int row = 0; row < m_lines->rowCount(); ++row) {
        lines.append(m_lines->line(row));
        inSend.insert(lines.last().id);
    }
    // The model gets the copied ids here, and releaseSend() empties the set when the send ends in
    // any way.
    m_lines->setLinesInSend(inSend);
    m_send = new SheetSend(m_service, m_loggedInShop, sheet, lines, this);
    // The bar shows Checking during check() and during every question below, until a start or
    // end() moves it on.
    moveTo(State::Checking);
    const SheetSend::Status checked = m_send->check();
    // Flagged lines are asked about only when check() would let the send go on. Declining ends the
    // send and returns the focus to scanning.
    if ((checked == SheetSend::Status::Ready || checked == SheetSend::Status::NeedsConfirmation) &&
        !flaggedLinesAccepted(lines)) {
        end();
        Q_EMIT scanningWanted();
        return;
    }
    // A bit set of SheetSend flags: ResendUnknown and ResendEdited from confirmResend(), and later
    // SendOlderCounts.
    unsigned confirmed = 0;
    switch (checked) {
    case SheetSend::Status::Ready:
        break;
    case SheetSend::Status::NeedsConfirmation:
        confirmed = confirmResend();
        Q_EMIT scanningWanted();
        break;
    case SheetSend::Status::Invalid:
        // Every problem is listed at once, then the send ends without starting.
        ProblemsDialog(QStringLiteral("提交前要改的行"), m_send->errorString(), m_send->problems(),
                       ProblemsDialog::Purpose::Send, this)
            .exec();
        Q_EMIT scanningWanted();
        end();
        return;
    // A busy journal drops this SheetSend and retries after kJournalRetryMs, with a fresh copy of
    // the lines.
    case SheetSend::Status::JournalBusy:
        waitForJournal();
        return;
    case SheetSend::Status::WrongShop: {
        // Logged in as another shop: the way out is a login as the sheet's.
        const QString refused = m_send->errorString();
        end();
        Q_EMIT told(refused, true);
        // No is the default. Only Yes drops the login and calls send(), which opens the login
        // dialog for the sheet's shop.
        if (QMessageBox::question(this, window()->windowTitle(), sheets::logInAgainText(refused),
                                  QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) == QMessageBox::Yes)
            logInAgain();
        Q_EMIT scanningWanted();
        return;
    }
    // Any other status reports the send's error text and ends.
    default:
        Q_EMIT told(m_send->errorString(), true);
        end();
        return;
    }

    // Signals are connected only once the send is going ahead, so a send ended by a question
    // leaves no handlers behind.
    connect(m_send, &SheetSend::progress, this, &SendBar::sendProgressed);
    connect(m_send, &SheetSend::lineSending, this,
            [this](qint64 lineId) { m_linesInFlight.insert(lineId); });
    // A finished line leaves the in-flight set and its outcome goes into the model, so a forced
    // close later marks only the lines still unanswered.
    connect(m_send, &SheetSend::lineFinished, this,
            [this](int, qint64 lineId, batch::Outcome outcome, const QString &detail) {
                m_linesInFlight.remove(lineId);
                m_lines->setOutcome(lineId, outcome, detail);
                Q_EMIT lineDecided(lineId);
            });
    connect(m_send, &SheetSend::finished, this, &SendBar::sendFinished);
    // Each answer settles one question, so that the send asks at most one of each.
    batch::BatchChoice choice = batch::BatchChoice::Ask;
    SheetSend::Status started = m_send->send(confirmed, choice);
    // Each answer is fed into the next send() call. For example, a first call returns
    // BookedElsewhere and the dialog gives a choice; a second returns OlderCounts and Yes adds
    // SendOlderCounts; a third returns Ready. A cancelled answer ends the send.
    while (started == SheetSend::Status::BookedElsewhere ||
           started == SheetSend::Status::OlderCounts) {
        if (started == SheetSend::Status::BookedElsewhere) {
            const std::optional<batch::BatchChoice> answer = askBookedElsewhere();
            if (!answer) {
                end();
                return;
            }
            choice = *answer;
        } else if (QMessageBox::warning(this, QStringLiteral("盘点数量比别处的旧"),
                                        sheets::confirmOlderCountsText(namedOlderCounts()),
                                        QMessageBox::Yes | QMessageBox::No,
                                        QMessageBox::No) == QMessageBox::Yes) {
            confirmed |= SheetSend::SendOlderCounts;
        } else {
            end();
            return;
        }
        started = m_send->send(confirmed, choice);
    }
    // send() itself can find the journal busy, and it is handled as in the check above.
    if (started == SheetSend::Status::JournalBusy) {
        waitForJournal();
        return;
    }
    if (started != SheetSend::Status::Ready) {
        Q_EMIT told(m_send->errorString(), true);
        end();
        return;
    }
    // A 0..0 range shows the busy indicator until the first progress report sets a real range.
    m_progress->setRange(0, 0);
    m_progress->resetFormat();
    m_progress->setStyleSheet({});
    m_status->setText(sheets::sendingText());
    moveTo(State::Sending);
}

// The dialog deletes itself when closed. open() returns at once, so the send carries on in the
// accepted handler. LoggingIn keeps send() from opening a second dialog meanwhile.
void SendBar::logIn(const QString &shopId) {
    auto *dialog = new LoginDialog(m_service, shopId, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The bar moves to Idle before send() because send() does nothing while LoggingIn.
        m_loggedInShop = dialog->shopId();
        moveTo(State::Idle);
        Q_EMIT scanningWanted();
        send();
    });
    connect(dialog, &QDialog::rejected, this, [this] {
        moveTo(State::Idle);
        Q_EMIT scanningWanted();
    });
    moveTo(State::LoggingIn);
    dialog->open();
}

// The sheet's kind, the copied lines and the model's counts from elsewhere decide which lines are
// flagged. With none flagged, no question is asked.
bool SendBar::flaggedLinesAccepted(const QList<sheets::SheetLine> &lines) {
    const sheets::BatchKind kind = m_lines->sheet().kind;
    const QList<sheets::FlaggedLine> flagged =
        sheets::flaggedLines(kind, lines, m_lines->otherCounts());
    return flagged.isEmpty() ||
           FlaggedLinesDialog(kind, lines, flagged, this).exec() == QDialog::Accepted;
}

// Asks separately about unknown and about edited lines, each only when there are some. No is each
// question's default, and each Yes adds its own flag.
unsigned SendBar::confirmResend() {
    unsigned confirmed = 0;
    if (!m_send->unknownLines().isEmpty() &&
        QMessageBox::warning(this, QStringLiteral("可能重复入账"),
                             sheets::confirmUnknownText(int(m_send->unknownLines().size())),
                             QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) == QMessageBox::Yes)
        confirmed |= SheetSend::ResendUnknown;
    if (!m_send->editedLines().isEmpty() &&
        QMessageBox::warning(this, QStringLiteral("可能重复入账"),
                             sheets::confirmEditedText(int(m_send->editedLines().size())),
                             QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) == QMessageBox::Yes)
        confirmed |= SheetSend::ResendEdited;
    return confirmed;
}

// A login is kept while a send is busy. Otherwise it is cleared and the next send logs in again.
void SendBar::logOut() {
    if (isBusy())
        return;
    m_loggedInShop.clear();
}

void SendBar::logInAgain() {
    logOut();
    send();
}

std::optional<batch::BatchChoice> SendBar::askBookedElsewhere() {
    // Called only after send() returned BookedElsewhere, when elsewhere() holds the problem.
    // Context entries 1 and 3 are read as numbers and entry 0 as text. An empty choice makes
    // send() end the send.
    const batch::Problem &found = *m_send->elsewhere();
    BookedElsewhereDialog dialog(
        sheets::bookedElsewhereQuestion(sourceName(found.value), found.context.value(1).toInt(),
                                        found.context.value(3).toInt(), found.context.value(0)),
        m_send->otherLines(), this);
    dialog.exec();
    return dialog.choice();
}

// A sheet by its kind and title, as the list shows it; a file by its path.
QString SendBar::sourceName(const QString &source) {
    // A source carrying a sheet uid that matches a stored sheet is named by kind and title.
    // Anything else, including a failed store read, falls back to sourceText().
    const std::optional<QString> uid = batch::sheetUidOf(source);
    QList<sheets::SheetInfo> sheets;
    if (uid && m_store->sheets(&sheets)) {
        for (const sheets::SheetInfo &sheet : std::as_const(sheets)) {
            if (sheet.uid == *uid)
                return QStringLiteral("%1“%2”").arg(sheets::sheetKindText(sheet.kind), sheet.title);
        }
    }
    return batch::sourceText(source);
}

// Returns copies of the older-count problems with context entry 1 replaced by its readable name.
// Problems with fewer than two context entries are left as they are.
QList<batch::Problem> SendBar::namedOlderCounts() {
    QList<batch::Problem> named = m_send->olderCounts();
    for (batch::Problem &problem : named) {
        if (problem.context.size() > 1)
            problem.context[1] = sourceName(problem.context.at(1));
    }
    return named;
}

// The SheetSend and the in-send marks are dropped before waiting, so lines added meanwhile are
// part of the retry's copy.
void SendBar::waitForJournal() {
    releaseSend();
    m_status->setText(sheets::journalWaitText());
    moveTo(State::WaitingForJournal);
    m_journalRetry->start();
}

void SendBar::sendProgressed(int done, int total, qint64 millisecondsLeft) {
    // The first report comes while send() is still starting.
    moveTo(State::Sending);
    // For example, done 3 of total 10 fills the bar to three tenths, and the status text gives the
    // time left.
    m_progress->setRange(0, total);
    m_progress->setValue(done);
    m_status->setText(sheets::progressText(done, total, millisecondsLeft));
}

// During a journal wait, leaving the state cancels the retry. During a send, only a stop is
// requested, and the bar waits for finished(). In every state the focus goes back to scanning.
void SendBar::stop() {
    if (m_state == State::WaitingForJournal) {
        m_status->clear();
        moveTo(State::Idle);
        return;
    }
    if (m_state == State::Sending) {
        m_send->stop();
        m_status->setText(sheets::stoppingText());
    }
    Q_EMIT scanningWanted();
}

// Undoes what sendFinished() left on the bar: the text, the fill, the sign format and the colour.
void SendBar::clear() {
    m_status->clear();
    m_progress->reset();
    m_progress->resetFormat();
    m_progress->setStyleSheet({});
}

// The verdict from the results and the error chooses the sign, the advice, the bar colour and the
// sound: one colour for AllBooked, another for NotAllSent and a third for the rest.
void SendBar::sendFinished() {
    const sheets::SendVerdict verdict =
        sheets::sendVerdict(m_send->results(), m_send->errorString());
    const QString sign = sheets::verdictSign(verdict);
    const QString advice = sheets::verdictAdvice(verdict);
    m_status->setText(sign + u' ' + sheets::sentText(m_send->results(), m_send->errorString()) +
                      (advice.isEmpty() ? QString() : QStringLiteral("。") + advice));
    // A 0..1 range at value 1 fills the bar whatever the number of lines.
    m_progress->setRange(0, 1);
    m_progress->setValue(1);
    // A full bar says the send is over; its colour and sign say how it went.
    m_progress->setFormat(sign);
    m_progress->setStyleSheet(
        QStringLiteral(
            "QProgressBar { text-align: center; } QProgressBar::chunk { background: %1; }")
            .arg(verdict == sheets::SendVerdict::AllBooked    ? QStringLiteral("#2e7d32")
                 : verdict == sheets::SendVerdict::NotAllSent ? QStringLiteral("#f9a825")
                                                              : QStringLiteral("#c62828")));
    // Only NotBooked and Unknown ask for the failure sound.
    if (verdict == sheets::SendVerdict::NotBooked || verdict == sheets::SendVerdict::Unknown)
        Q_EMIT soundWanted(Sound::SendFailed);
    // end() comes first, so receivers of finished and closeWanted see Idle and no send.
    end();
    Q_EMIT finished();
    if (m_closeWhenSent)
        Q_EMIT closeWanted();
}

// deleteLater rather than delete, because sendFinished runs inside the send's own finished signal.
void SendBar::releaseSend() {
    if (m_send != nullptr)
        m_send->deleteLater();
    m_send = nullptr;
    m_linesInFlight.clear();
    m_lines->setLinesInSend({});
}

void SendBar::end() {
    releaseSend();
    moveTo(State::Idle);
}

// A close is allowed outside a send or after a forced close. During a send it asks once; Yes keeps
// the close for the send's end, and the close is refused for now.
bool SendBar::mayClose() {
    if (m_state != State::Sending || m_forceClose)
        return true;
    if (!m_closeWhenSent &&
        QMessageBox::question(this, window()->windowTitle(), sheets::closeWhileSendingText()) ==
            QMessageBox::Yes) {
        // The send may have ended while the question was open: nothing is left to wait for, and
        // a close kept for later would end a later send's window unasked.
        if (m_state != State::Sending)
            return true;
        closeWhenSent();
    }
    return false;
}

// stop() asks the send to end, and the timer bounds how long the close waits for it.
void SendBar::closeWhenSent() {
    m_closeWhenSent = true;
    stop();
    m_status->setText(sheets::closingWhenSentText());
    m_closeTimeout->start();
}

// If the send has ended meanwhile, sendFinished() has already handled the close.
void SendBar::closeWaitedTooLong() {
    if (m_state != State::Sending)
        return;
    QMessageBox question(QMessageBox::Warning, window()->windowTitle(),
                         sheets::closeWaitedTooLongText(), QMessageBox::NoButton, this);
    QPushButton *force =
        question.addButton(QStringLiteral("强制关闭"), QMessageBox::DestructiveRole);
    QPushButton *wait = question.addButton(QStringLiteral("继续等"), QMessageBox::RejectRole);
    question.setDefaultButton(wait);
    question.exec();
    // 继续等 is the default, and any answer but 强制关闭 restarts the wait.
    if (question.clickedButton() != force) {
        m_closeTimeout->start();
        return;
    }
    // As the journal has them: a line in flight may have gone out, and goes never again without
    // the operator's word. Lines the send had not started stay unsent.
    for (const qint64 lineId : std::as_const(m_linesInFlight))
        m_lines->setOutcome(lineId, batch::Outcome::Unknown, closedInFlightText());
    // Makes mayClose() let this close through although the state is still Sending.
    m_forceClose = true;
    Q_EMIT closeWanted();
}

// Sending needs an open sheet that is not read-only, and no send or journal wait under way. Stop
// works during either of those.
void SendBar::updateControls() {
    const bool sending = m_state == State::Sending;
    const bool waiting = m_state == State::WaitingForJournal;
    const bool open = m_lines->sheet().id != 0;
    m_sendButton->setEnabled(open && !sending && !waiting && !m_lines->isReadOnly());
    m_stopButton->setEnabled(sending || waiting);
    // After a send the bar stays visible while it still shows a value, so the verdict's fill
    // remains until clear().
    m_progress->setVisible(sending || m_progress->value() > 0);
}

} // namespace veltaro::sheetsui
