// Logging in once per run of the program and sending the open sheet through the batch engine.
#include "sheetsui/sheetswindow.h"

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

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace veltaro::sheetsui {

using sheets::SheetSend;

namespace {

// How often a send waiting for veltaro-batch to finish with the journal tries again.
constexpr int kJournalRetryMs = 2000;

} // namespace

void SheetsWindow::send() {
    const sheets::SheetInfo &sheet = m_lines->sheet();
    if (sheet.id == 0 || m_send != nullptr)
        return;
    if (m_loggedInShop.isEmpty()) {
        auto *dialog = new LoginDialog(m_service, sheet.shopId, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QDialog::accepted, this, [this, dialog] {
            m_loggedInShop = dialog->shopId();
            backToScanning();
            send();
        });
        connect(dialog, &QDialog::rejected, this, &SheetsWindow::backToScanning);
        dialog->open();
        return;
    }

    // Before the copy is taken: a look-up answering, or a scan adding to a line, during a
    // question below or the send would make the line differ from what was sent. Scans go on
    // meanwhile, as lines of their own.
    QList<sheets::SheetLine> lines;
    QSet<qint64> inSend;
    lines.reserve(m_lines->rowCount());
    for (int row = 0; row < m_lines->rowCount(); ++row) {
        lines.append(m_lines->line(row));
        inSend.insert(lines.last().id);
    }
    m_lines->setLinesInSend(inSend);
    m_send = new SheetSend(m_service, m_loggedInShop, sheet, lines, this);
    const SheetSend::Status checked = m_send->check();
    if ((checked == SheetSend::Status::Ready || checked == SheetSend::Status::NeedsConfirmation) &&
        !flaggedLinesAccepted(lines)) {
        sendEnded();
        backToScanning();
        return;
    }
    unsigned confirmed = 0;
    switch (checked) {
    case SheetSend::Status::Ready:
        break;
    case SheetSend::Status::NeedsConfirmation:
        confirmed = confirmResend();
        backToScanning();
        break;
    case SheetSend::Status::Invalid:
        ProblemsDialog(QStringLiteral("提交前要改的行"), m_send->errorString(), m_send->problems(),
                       ProblemsDialog::Purpose::Send, this)
            .exec();
        backToScanning();
        sendEnded();
        return;
    case SheetSend::Status::JournalBusy:
        waitForJournal();
        return;
    case SheetSend::Status::WrongShop: {
        // Logged in as another shop: the way out is a login as the sheet's.
        const QString refused = m_send->errorString();
        sendEnded();
        tell(refused, true);
        if (QMessageBox::question(this, windowTitle(), sheets::logInAgainText(refused),
                                  QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) == QMessageBox::Yes) {
            logOut();
            send();
        }
        backToScanning();
        return;
    }
    default:
        tell(m_send->errorString(), true);
        sendEnded();
        return;
    }

    connect(m_send, &SheetSend::progress, this, &SheetsWindow::sendProgressed);
    connect(m_send, &SheetSend::lineSending, this,
            [this](qint64 lineId) { m_linesInFlight.insert(lineId); });
    connect(m_send, &SheetSend::lineFinished, this,
            [this](int, qint64 lineId, batch::Outcome outcome, const QString &detail) {
                m_linesInFlight.remove(lineId);
                m_lines->setOutcome(lineId, outcome, detail);
                m_listRefresh->start();
            });
    connect(m_send, &SheetSend::finished, this, &SheetsWindow::sendFinished);
    // Each answer settles one question, so that the send asks at most one of each.
    batch::BatchChoice choice = batch::BatchChoice::Ask;
    SheetSend::Status started = m_send->send(confirmed, choice);
    while (started == SheetSend::Status::BookedElsewhere ||
           started == SheetSend::Status::OlderCounts) {
        if (started == SheetSend::Status::BookedElsewhere) {
            const std::optional<batch::BatchChoice> answer = askBookedElsewhere();
            if (!answer) {
                sendEnded();
                return;
            }
            choice = *answer;
        } else if (QMessageBox::warning(this, QStringLiteral("盘点数量比别处的旧"),
                                        sheets::confirmOlderCountsText(namedOlderCounts()),
                                        QMessageBox::Yes | QMessageBox::No,
                                        QMessageBox::No) == QMessageBox::Yes) {
            confirmed |= SheetSend::SendOlderCounts;
        } else {
            sendEnded();
            return;
        }
        started = m_send->send(confirmed, choice);
    }
    if (started == SheetSend::Status::JournalBusy) {
        waitForJournal();
        return;
    }
    if (started != SheetSend::Status::Ready) {
        tell(m_send->errorString(), true);
        sendEnded();
        return;
    }
    m_progress->setRange(0, 0);
    m_progress->resetFormat();
    m_progress->setStyleSheet({});
    m_sendStatus->setText(sheets::sendingText());
    updateSendControls();
}

bool SheetsWindow::flaggedLinesAccepted(const QList<sheets::SheetLine> &lines) {
    const sheets::BatchKind kind = m_lines->sheet().kind;
    const QList<sheets::FlaggedLine> flagged =
        sheets::flaggedLines(kind, lines, m_lines->otherCounts());
    return flagged.isEmpty() ||
           FlaggedLinesDialog(kind, lines, flagged, this).exec() == QDialog::Accepted;
}

unsigned SheetsWindow::confirmResend() {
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

void SheetsWindow::logOut() {
    if (m_send != nullptr)
        return;
    m_loggedInShop.clear();
}

std::optional<batch::BatchChoice> SheetsWindow::askBookedElsewhere() {
    const batch::Problem &found = *m_send->elsewhere();
    BookedElsewhereDialog dialog(
        sheets::bookedElsewhereQuestion(sourceName(found.value), found.context.value(1).toInt(),
                                        found.context.value(3).toInt(), found.context.value(0)),
        m_send->otherLines(), this);
    dialog.exec();
    return dialog.choice();
}

// A sheet by its kind and title, as the list shows it; a file by its path.
QString SheetsWindow::sourceName(const QString &source) {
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

QList<batch::Problem> SheetsWindow::namedOlderCounts() {
    QList<batch::Problem> named = m_send->olderCounts();
    for (batch::Problem &problem : named) {
        if (problem.context.size() > 1)
            problem.context[1] = sourceName(problem.context.at(1));
    }
    return named;
}

void SheetsWindow::waitForJournal() {
    sendEnded();
    m_waitingForJournal = true;
    m_sendStatus->setText(sheets::journalWaitText());
    updateSendControls();
    QTimer::singleShot(kJournalRetryMs, this, [this] {
        if (!m_waitingForJournal)
            return;
        m_waitingForJournal = false;
        send();
    });
}

void SheetsWindow::sendProgressed(int done, int total, qint64 millisecondsLeft) {
    // The first report comes while send() is still starting.
    updateSendControls();
    m_progress->setRange(0, total);
    m_progress->setValue(done);
    m_sendStatus->setText(sheets::progressText(done, total, millisecondsLeft));
}

void SheetsWindow::stopSending() {
    if (m_waitingForJournal) {
        m_waitingForJournal = false;
        m_sendStatus->clear();
        updateSendControls();
        return;
    }
    if (m_send != nullptr && m_send->isSending()) {
        m_send->stop();
        m_sendStatus->setText(sheets::stoppingText());
    }
    backToScanning();
}

void SheetsWindow::sendFinished() {
    const sheets::SendVerdict verdict =
        sheets::sendVerdict(m_send->results(), m_send->errorString());
    const QString sign = sheets::verdictSign(verdict);
    const QString advice = sheets::verdictAdvice(verdict);
    m_sendStatus->setText(sign + u' ' + sheets::sentText(m_send->results(), m_send->errorString()) +
                          (advice.isEmpty() ? QString() : QStringLiteral("。") + advice));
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
    if (verdict == sheets::SendVerdict::NotBooked || verdict == sheets::SendVerdict::Unknown)
        ring(Sound::SendFailed);
    sendEnded();
    reloadList(0);
    sheetChanged();
    if (m_closeWhenSent)
        close();
}

void SheetsWindow::sendEnded() {
    if (m_send != nullptr)
        m_send->deleteLater();
    m_send = nullptr;
    m_linesInFlight.clear();
    m_lines->setLinesInSend({});
    updateSendControls();
}

void SheetsWindow::closeWhenSent() {
    m_closeWhenSent = true;
    stopSending();
    m_sendStatus->setText(sheets::closingWhenSentText());
    m_closeTimeout->start();
}

void SheetsWindow::closeWaitedTooLong() {
    if (m_send == nullptr || !m_send->isSending())
        return;
    QMessageBox question(QMessageBox::Warning, windowTitle(), sheets::closeWaitedTooLongText(),
                         QMessageBox::NoButton, this);
    QPushButton *force =
        question.addButton(QStringLiteral("强制关闭"), QMessageBox::DestructiveRole);
    QPushButton *wait = question.addButton(QStringLiteral("继续等"), QMessageBox::RejectRole);
    question.setDefaultButton(wait);
    question.exec();
    if (question.clickedButton() != force) {
        m_closeTimeout->start();
        return;
    }
    // As the journal has them: a line in flight may have gone out, and goes never again without
    // the operator's word. Lines the send had not started stay unsent.
    for (const qint64 lineId : std::as_const(m_linesInFlight))
        m_lines->setOutcome(lineId, batch::Outcome::Unknown, closedInFlightText());
    m_forceClose = true;
    close();
}

void SheetsWindow::updateSendControls() {
    const bool sending = m_send != nullptr && m_send->isSending();
    const bool open = m_lines->sheet().id != 0;
    m_sendButton->setEnabled(open && !sending && !m_waitingForJournal && !m_lines->isReadOnly());
    m_stopButton->setEnabled(sending || m_waitingForJournal);
    m_progress->setVisible(sending || m_progress->value() > 0);
    // The lines stay as they are while they go out; scans start lines of their own meanwhile.
    const bool writable = open && !sending && !m_lines->isReadOnly();
    m_barcodeEdit->setEnabled(open && !m_lines->isReadOnly());
    m_renameAction->setEnabled(writable);
    m_deleteAction->setEnabled(open && !sending && !m_store->isReadOnly());
    m_importAction->setEnabled(writable);
    m_mergeAction->setEnabled(writable && m_lines->sheet().kind == batch::BatchKind::StockTake);
    for (QAction *action : std::as_const(m_newSheetActions))
        action->setEnabled(!sending);
    for (QWidget *button : std::as_const(m_newSheetButtons))
        button->setEnabled(!sending);
    m_linesView->setEditTriggers(writable ? QAbstractItemView::DoubleClicked |
                                                QAbstractItemView::EditKeyPressed |
                                                QAbstractItemView::AnyKeyPressed
                                          : QAbstractItemView::NoEditTriggers);
    m_undoAction->setEnabled(writable && m_lines->undoStack()->canUndo());
    m_redoAction->setEnabled(writable && m_lines->undoStack()->canRedo());
    m_deleteLinesAction->setEnabled(writable);
    m_sheetList->setEnabled(!sending);
}

} // namespace veltaro::sheetsui
