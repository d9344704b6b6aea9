/*
 * Drives the sheets window as a scanner and an operator would, and checks what each scanner burst
 * did to the sheet's lines. The constructor makes a temporary store with one stock-in sheet,
 * starts the fake service and opens the window on that sheet. An application-wide event filter
 * answers each dialog as it shows, from a queue that every command refills through begin(). Each
 * command moves the key clock, sends keys or clicks, then calls settle(), which pumps events until
 * the window is still. A burst is judged by comparing look(), taken before its keys, with what
 * checkBurst() finds right after them.
 */
#include "windowworld.h"

#include "net/httpsclient.h"
#include "sheets/sheetmodel.h"
#include "sheetsui/sheetswindow.h"
#include "waituntil.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <rapidcheck.h>

namespace veltaro::property {

using sheets::SheetLine;

namespace {

using namespace std::chrono_literals;

// A scanner's keys come this far apart; a person's at least ten times as far.
constexpr qint64 kScannerGapMs = 5;
// At 300 ms a person's keys are sixty times as far apart as a scanner's 5 ms, well past the
// tenfold margin.
constexpr qint64 kPersonGapMs = 300;

// The shop of the first sheet, which is also typed into the new-sheet shop dialog when it is
// answered yes.
const QString kShop = QStringLiteral("100001");

[[noreturn]] void fail(const QString &text) {
    RC_FAIL(text.toStdString());
}

// Formats a line for failure text: id 7, barcode 6901234567892, quantity 2 and name 可乐 give #7
// 6901234567892×2 with the name in quotes. The multi-argument arg fills %2 to %4 in one pass, so a
// name holding %-markers is not filled again.
QString describe(const SheetLine &line) {
    return QStringLiteral("#%1 %2×%3 “%4”")
        .arg(line.id)
        .arg(line.barcode, line.quantity, line.name);
}

} // namespace

// Order matters: the store and the port must exist before the window is built on them, and the
// sheet before openSheet can show it. The filter goes in before show() so that a dialog opened at
// start is answered too.
WindowWorld::WindowWorld() {
    if (!m_dir.isValid() || !m_service.listen() ||
        !m_store.open(m_dir.filePath(QStringLiteral("store"))))
        fail(QStringLiteral("no folder, port or store for the world"));
    // No time-out ever decides: an answer the service holds back is ended by a command.
    const batch::Service service{
        m_service.baseUrl(), {}, 1h, m_dir.filePath(QStringLiteral("state/journal.sqlite"))};
    sheets::SheetInfo sheet;
    if (!m_store.createSheet(batch::BatchKind::StockIn, kShop, QStringLiteral("单据"), &sheet))
        fail(m_store.errorString());
    qApp->installEventFilter(this);
    m_window = std::make_unique<sheetsui::SheetsWindow>(&m_store, service);
    m_window->show();
    // Keys go to the focus widget, so the window must be active before the first command; a sheet
    // that will not open also ends the case.
    if (!QTest::qWaitForWindowActive(m_window.get()) || !m_window->openSheet(sheet.id))
        fail(QStringLiteral("the window does not show its sheet"));
    m_barcodeEdit = m_window->findChild<QLineEdit *>(QStringLiteral("barcodeEdit"));
    m_caseQuantityEdit = m_window->findChild<QLineEdit *>(QStringLiteral("caseQuantityEdit"));
    m_linesView = m_window->findChild<QTableView *>(QStringLiteral("linesView"));
    m_sheetList = m_window->findChild<QTableView *>(QStringLiteral("sheetList"));
    settle();
}

WindowWorld::~WindowWorld() {
    qApp->removeEventFilter(this);
    // A send the service still holds ends, so that the window closes without asking.
    m_service.giveUpHeldBookings();
}

// Installed on the application, it sees every object's events, but acts only on a top-level
// dialog's Show. The answer is posted with a zero timer so it runs once the dialog's own event
// loop has started; the dialog is the timer's context, so the call is dropped if the dialog is
// deleted first. The event is never swallowed.
bool WindowWorld::eventFilter(QObject *object, QEvent *event) {
    auto *dialog = qobject_cast<QDialog *>(object);
    if (event->type() == QEvent::Show && dialog != nullptr && dialog->isWindow())
        QTimer::singleShot(0, dialog, [this, dialog] { answer(dialog); });
    return QObject::eventFilter(object, event);
}

void WindowWorld::answer(QWidget *dialog) {
    // Answers are used one per dialog, in the order the dialogs appear; with the queue empty, the
    // dialog takes the no branch below.
    const bool yes = !m_answers.empty() && m_answers.front();
    if (!m_answers.empty())
        m_answers.pop_front();
    const auto click = [dialog](const char *name) {
        dialog->findChild<QPushButton *>(QString::fromLatin1(name))->click();
    };
    const QString name = dialog->objectName();
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        // A box without a Yes or No button, such as a plain notice, is closed with its first
        // button whatever the answer.
        QAbstractButton *button = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
        (button != nullptr ? button : box->buttons().constFirst())->click();
    } else if (name == u"loginDialog") {
        click(yes ? "logInButton" : "cancelButton");
    } else if (name == u"bookedElsewhereDialog") {
        click(yes ? "onlyTheRestButton" : "doNotSendButton");
    } else if (name == u"shopDialog" && yes) {
        dialog->findChild<QLineEdit *>(QStringLiteral("newSheetShopEdit"))->setText(kShop);
        static_cast<QDialog *>(dialog)->accept();
    } else if (auto *input = qobject_cast<QInputDialog *>(dialog); input != nullptr && yes) {
        input->setTextValue(QStringLiteral("改过名的单据"));
        input->accept();
    } else {
        static_cast<QDialog *>(dialog)->done(yes ? QDialog::Accepted : QDialog::Rejected);
    }
}

QWidget *WindowWorld::focused() const {
    QWidget *widget = QApplication::focusWidget();
    return widget != nullptr ? widget : m_window.get();
}

QList<SheetLine> WindowWorld::lines() const {
    QList<SheetLine> all;
    const sheets::SheetModel *model = m_window->linesModel();
    for (int row = 0; row < model->rowCount(); ++row)
        all.append(model->line(row));
    return all;
}

void WindowWorld::begin(const std::vector<bool> &answers) {
    m_answers.assign(answers.cbegin(), answers.cend());
}

// Each pass requires, in order: no modal dialog, the window active again, no login dialog visible,
// the send button not held down, and every busy network client matched by a held booking.
void WindowWorld::settle() {
    waitUntil(
        [this] {
            if (QApplication::activeModalWidget() != nullptr)
                return false;
            // Keys go to the window once it is active again after a dialog: a window manager
            // gives it back, the offscreen platform leaves no window active.
            if (QApplication::activeWindow() != m_window.get()) {
                if (QApplication::activeWindow() == nullptr)
                    m_window->activateWindow();
                return false;
            }
            if (const auto *login = m_window->findChild<QDialog *>(QStringLiteral("loginDialog"));
                login != nullptr && login->isVisible())
                return false;
            // A button's keys press it for a moment before it clicks.
            if (m_window->findChild<QPushButton *>(QStringLiteral("sendButton"))->isDown())
                return false;
            // One line goes at a time: the send is over, or waits for the one answer held back.
            const bool sending =
                m_window->findChild<QPushButton *>(QStringLiteral("stopButton"))->isEnabled();
            // Each held booking keeps one client busy, so any extra busy client is a look-up or
            // request still out. For example, one held booking plus a barcode look-up in flight
            // gives busy 2 against 1, and settle keeps waiting.
            qsizetype busy = 0;
            for (const HttpsClient *client : m_window->findChildren<HttpsClient *>())
                busy += client->isBusy() ? 1 : 0;
            // A running send counts as still only while the service is holding one of its
            // bookings; otherwise its next line is yet to come.
            return (!sending || m_service.holdsBooking()) &&
                   busy == m_service.heldBookings().size();
        },
        "sending, looking up or in a dialog");
}

// Each key is a press and a release stamped with the same clock value. sendEvent delivers them at
// once to the focus widget, so the window's handlers have run by the time this returns.
void WindowWorld::sendKey(Qt::Key key, const QString &text) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier, text);
        event.setTimestamp(ulong(m_now));
        QApplication::sendEvent(focused(), &event);
    }
}

// An empty 每次数量 counts as valid, so a scan adds one. typedAhead is false when the barcode text is
// wholly selected, because the first scanned key would replace that text rather than add to it.
WindowWorld::Before WindowWorld::look() const {
    Before before;
    before.lines = lines();
    before.focus = focused()->objectName();
    before.perScan = m_caseQuantityEdit->text();
    before.perScanValid =
        before.perScan.trimmed().isEmpty() || m_caseQuantityEdit->hasAcceptableInput();
    before.typedAhead = focused() == m_barcodeEdit && !m_barcodeEdit->text().isEmpty() &&
                        m_barcodeEdit->selectedText() != m_barcodeEdit->text();
    // A QLineEdit whose parent is the lines view's viewport is an open cell editor. Its line,
    // field and unsaved text are kept so that checkBurst can tell a committed edit from a scan.
    if (auto *editor = qobject_cast<QLineEdit *>(focused());
        editor != nullptr && editor->parentWidget() == m_linesView->viewport()) {
        const QModelIndex cell = m_linesView->currentIndex();
        before.editedLine = m_window->linesModel()->line(cell.row()).id;
        before.editedField = m_window->linesModel()->columnField(cell.column()).value();
        before.editorText = editor->text();
    }
    return before;
}

// Collects every fault so that one failure names them all. The per-scan quantity is the trimmed
// 每次数量, or 1 when it is empty: with 12, a scan must raise an existing line from 3 to 15 or make a
// new line of 12.
void WindowWorld::checkBurst(const Before &before, const QString &code) const {
    QStringList faults;
    if (m_caseQuantityEdit->text() != before.perScan)
        faults.append(QStringLiteral("每次数量 went from “%1” to “%2”")
                          .arg(before.perScan, m_caseQuantityEdit->text()));
    const QString perScan = before.perScan.trimmed();
    const double quantity = perScan.isEmpty() ? 1 : perScan.toDouble();
    // Whether `line` is `base` with one scan of the code added; no base for a new line.
    const auto isOneScan = [&code, quantity](const SheetLine *base, const SheetLine &line) {
        if (base == nullptr)
            return line.barcode == code && line.quantity.toDouble() == quantity;
        SheetLine rest = line;
        rest.quantity = base->quantity;
        // Which fields a person typed: a cell's edit marks its own.
        rest.typed = base->typed;
        // A scan is a count made now.
        rest.countedAt = base->countedAt;
        return rest == *base && line.barcode == code && !base->isAcknowledged() &&
               line.quantity.toDouble() - base->quantity.toDouble() == quantity;
    };
    // Keyed by line id. Each line still present takes its entry out, so whatever remains
    // afterwards has vanished.
    QHash<qint64, SheetLine> was;
    for (const SheetLine &line : before.lines)
        was.insert(line.id, line);
    int changed = 0;
    for (const SheetLine &line : lines()) {
        // A line as it was, or, where a person was editing a cell, with what they typed in it
        // (a barcode typed anew also clears what its search had filled in).
        QList<SheetLine> bases;
        if (was.contains(line.id))
            bases.append(was.take(line.id));
        const bool edited = !bases.isEmpty() && before.editedLine == line.id;
        // When the open editor's text is now in its field, the edit was committed and no scan went
        // into this line. An edit to a field other than the quantity counts only if the quantity
        // stayed the same.
        if (edited && sheets::fieldOf(line, before.editedField) == before.editorText &&
            (before.editedField == batch::Column::Quantity ||
             line.quantity == bases.first().quantity))
            continue;
        // Otherwise the line may hold both the committed edit and a scan, so the base with the
        // editor text applied is tried as well.
        if (edited) {
            bases.append(bases.first());
            sheets::fieldOf(bases.last(), before.editedField) = before.editorText;
        }
        if (bases.contains(line))
            continue;
        ++changed;
        const bool scan =
            bases.isEmpty() ? isOneScan(nullptr, line)
                            : std::any_of(bases.cbegin(), bases.cend(), [&](const SheetLine &base) {
                                  return isOneScan(&base, line);
                              });
        // With typed-ahead text, the code was appended to what the person typed, so a line that is
        // not a clean scan of the code is allowed.
        if (!scan && !before.typedAhead)
            faults.append(
                QStringLiteral("the scan of %1 made %2 of %3")
                    .arg(code, describe(line),
                         bases.isEmpty() ? QStringLiteral("nothing") : describe(bases.first())));
    }
    for (const SheetLine &gone : std::as_const(was))
        faults.append(QStringLiteral("line %1 is gone").arg(describe(gone)));
    // Not taken while 每次数量 holds what no scan can use: told, the code left in the field.
    const int wanted = before.perScanValid ? 1 : 0;
    // With typed-ahead text, zero or one changed line is accepted; otherwise exactly `wanted`, so
    // an unacceptable 每次数量 must leave every line as it was.
    if (before.typedAhead ? changed > 1 : changed != wanted)
        faults.append(QStringLiteral("%1 lines changed, not %2").arg(changed).arg(wanted));
    if (changed > 0 && focused() != m_barcodeEdit)
        faults.append(QStringLiteral("the focus is on %1, not the barcode field")
                          .arg(focused()->objectName()));
    if (!faults.isEmpty())
        fail(QStringLiteral("the burst into %1: ").arg(before.focus) +
             faults.join(QStringLiteral("; ")));
}

// pauseMs is added before the first key, so it is the gap the window sees since the previous
// command's last key; each following key comes 5 ms later. The key value is the upper-case
// character's code, which matches Qt's key values for ASCII letters and digits. The check runs
// before settle, on what the keys did synchronously.
void WindowWorld::burst(const QString &code, bool endsWithTab, qint64 pauseMs) {
    begin();
    m_now += pauseMs;
    const Before before = look();
    for (const QChar c : code) {
        sendKey(Qt::Key(c.toUpper().unicode()), QString(c));
        m_now += kScannerGapMs;
    }
    sendKey(endsWithTab ? Qt::Key_Tab : Qt::Key_Return,
            endsWithTab ? QString() : QStringLiteral("\r"));
    checkBurst(before, code);
    settle();
}

void WindowWorld::type(const QString &text, bool enter, qint64 pauseMs) {
    begin();
    m_now += pauseMs;
    for (const QChar c : text) {
        sendKey(Qt::Key(c.toUpper().unicode()), QString(c));
        m_now += kPersonGapMs;
    }
    if (enter)
        sendKey(Qt::Key_Return, QStringLiteral("\r"));
    settle();
}

void WindowWorld::press(Qt::Key key, bool accept) {
    begin({accept});
    // Through QTest, which gives the window's shortcuts their turn.
    QTest::keyClick(focused(), key);
    settle();
}

void WindowWorld::clickCell(int row, int column, bool twice) {
    begin();
    const sheets::SheetModel *model = m_window->linesModel();
    // Row and column are taken modulo the model's size, so any drawn number picks a cell; with no
    // lines the click is skipped, but the window is still settled.
    if (model->rowCount() > 0) {
        const QModelIndex cell =
            model->index(row % model->rowCount(), column % model->columnCount());
        m_linesView->scrollTo(cell);
        const QPoint at = m_linesView->visualRect(cell).center();
        if (twice)
            QTest::mouseDClick(m_linesView->viewport(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(m_linesView->viewport(), Qt::LeftButton, {}, at);
    }
    settle();
}

void WindowWorld::clickCaseQuantity(int position) {
    begin();
    // Position 0 clicks 3 px inside the left edge, and any other value 3 px inside the right edge,
    // both at half the height.
    const int x = position == 0 ? 3 : m_caseQuantityEdit->width() - 3;
    QTest::mouseClick(m_caseQuantityEdit, Qt::LeftButton, {},
                      QPoint(x, m_caseQuantityEdit->height() / 2));
    settle();
}

void WindowWorld::clickSheet(int row) {
    begin();
    const QAbstractItemModel *model = m_sheetList->model();
    if (model->rowCount() > 0) {
        const QModelIndex cell = model->index(row % model->rowCount(), 0);
        m_sheetList->scrollTo(cell);
        QTest::mouseClick(m_sheetList->viewport(), Qt::LeftButton, {},
                          m_sheetList->visualRect(cell).center());
    }
    settle();
}

void WindowWorld::newSheet(batch::BatchKind kind, bool accept) {
    // The single answer goes to the shop dialog: yes fills in kShop and accepts, no rejects it.
    begin({accept});
    QTest::mouseClick(m_window->findChild<QPushButton *>(
                          kind == batch::BatchKind::StockIn ? QStringLiteral("newStockInButton")
                                                            : QStringLiteral("newStockTakeButton")),
                      Qt::LeftButton);
    settle();
}

void WindowWorld::submit(const std::vector<Reply> &replies, const std::vector<bool> &answers,
                         SubmitBy by) {
    // Answers and replies are set before anything is pressed, so even the first dialog and the
    // first booking of this send use them.
    begin(answers);
    m_service.setReplies(replies);
    switch (by) {
    case SubmitBy::Click:
        QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("sendButton")),
                          Qt::LeftButton);
        break;
    case SubmitBy::Keys:
        QTest::keyClick(focused(), Qt::Key_S, Qt::AltModifier);
        break;
    case SubmitBy::Menu:
        m_window->findChild<QAction *>(QStringLiteral("logInAgainAction"))->trigger();
        break;
    }
    settle();
}

void WindowWorld::stop() {
    begin();
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("stopButton")),
                      Qt::LeftButton);
    settle();
}

void WindowWorld::answerHeld() {
    begin();
    m_service.giveUpHeldBookings();
    settle();
}

} // namespace veltaro::property
