#pragma once

#include "batch/batchidentity.h"
#include "batch/problem.h"
#include "batch/service.h"
#include "sheets/sheet.h"
#include "sheetsui/sounds.h"

#include <QSet>
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace veltaro::sheets {
class SheetModel;
class SheetSend;
class SheetStore;
} // namespace veltaro::sheets

namespace veltaro::sheetsui {

// The bar under a sheet's lines that sends it: 提交 logs in once per run of the program, checks a
// copy of the open sheet's lines, asks every question the checks raise and sends them through
// the batch engine; 停止 ends the send after the lines in flight; meanwhile the bar shows the
// progress, and afterwards how the send went. While veltaro-batch holds the journal it tries
// again shortly. Each line's outcome goes into the sheet's model as it comes.
class SendBar : public QWidget {
    Q_OBJECT
public:
    // An enum and the one function that moves between its values (moveTo()), not QStateMachine:
    // each move happens where a call of this class decides it, which a reader follows in the
    // code as it runs, and Qt 6 keeps QStateMachine in a module of its own.
    enum class State {
        Idle,              // no send: 提交 starts one
        LoggingIn,         // the login dialog is open
        Checking,          // a copy of the lines is checked and asked about: nothing has left
        Sending,           // the lines go out; 停止 stops them after those in flight
        WaitingForJournal, // veltaro-batch holds the journal: 提交 again shortly, or 停止
    };
    Q_ENUM(State)

    // `beside`: shown at the start of the bar's row (the sheet's totals).
    SendBar(sheets::SheetStore *store, sheets::SheetModel *lines, const batch::Service &service,
            QWidget *beside, QWidget *parent);
    Q_DISABLE_COPY_MOVE(SendBar)

    State state() const { return m_state; }
    bool isSending() const { return m_state == State::Sending; }
    // A copy of the open sheet is taken: the sheet stays open and whole until the send ends.
    bool isBusy() const { return m_state == State::Checking || m_state == State::Sending; }
    // Empty before a login.
    QString loggedInShop() const { return m_loggedInShop; }
    // For the window's order of Tab.
    QPushButton *sendButton() const { return m_sendButton; }
    QPushButton *stopButton() const { return m_stopButton; }

    void send();
    // Forgets the shop logged in (never its password, which is kept nowhere) and sends: the
    // login asks again.
    void logInAgain();
    // 停止: a send stops after the lines in flight, a wait for the journal ends.
    void stop();
    // Another sheet is open: the last send's words and bar went with the sheet left.
    void clear();
    // What the sheet open allows of 提交 and 停止.
    void updateControls();
    // Whether the window may close now. Under a send it asks, and wants the close (closeWanted())
    // once the lines in flight are in, or when the operator gives up waiting for them.
    bool mayClose();

Q_SIGNALS:
    // The window locks what a send must not change, and unlocks it, by the state.
    void stateChanged(veltaro::sheetsui::SendBar::State state);
    // A line's outcome is in the model.
    void lineDecided(qint64 lineId);
    // The send is over, its outcomes in the store.
    void finished();
    // A text for the status bar; `sound`: one that needs a look, also heard.
    void told(const QString &text, bool sound);
    void soundWanted(veltaro::sheetsui::Sound sound);
    // After a dialog or a click: the next scan goes into the barcode field.
    void scanningWanted();
    void closeWanted();

private:
    // The one place the state changes.
    void moveTo(State state);
    void logIn(const QString &shopId);
    void logOut();
    // Every flagged line of the copy about to go, asked about: true to send them as they are.
    bool flaggedLinesAccepted(const QList<sheets::SheetLine> &lines);
    // The Confirmation bits the operator agreed to, told of the risk of booking twice.
    unsigned confirmResend();
    // What stock-in lines acknowledged under another source are: none for 不发送.
    std::optional<batch::BatchChoice> askBookedElsewhere();
    QString sourceName(const QString &source);
    // The send's older counts, each naming the other count's sheet as the list shows it.
    QList<batch::Problem> namedOlderCounts();
    void waitForJournal();
    void sendProgressed(int done, int total, qint64 millisecondsLeft);
    void sendFinished();
    // The copy and its send go, the lines are the operator's again.
    void releaseSend();
    void end();
    // Closing under a send waits for the lines in flight, at most the exchange's time-out, then
    // offers to close without their outcome.
    void closeWhenSent();
    void closeWaitedTooLong();

    sheets::SheetStore *m_store;
    sheets::SheetModel *m_lines;
    batch::Service m_service;
    State m_state = State::Idle;
    sheets::SheetSend *m_send = nullptr;
    // Lines whose request may have left and whose outcome has not come: 未知 if the window is
    // forced to close.
    QSet<qint64> m_linesInFlight;
    QString m_loggedInShop;
    bool m_closeWhenSent = false;
    bool m_forceClose = false;
    QTimer *m_journalRetry;
    QTimer *m_closeTimeout;

    QPushButton *m_sendButton;
    QPushButton *m_stopButton;
    QProgressBar *m_progress;
    QLabel *m_status;
};

} // namespace veltaro::sheetsui
