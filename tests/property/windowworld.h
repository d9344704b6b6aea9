#pragma once

#include "batch/types.h"
#include "fakeservice.h"
#include "sheets/sheet.h"
#include "sheets/sheetstore.h"

#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QTableView;

namespace veltaro::sheetsui {
class SheetsWindow;
}

namespace veltaro::property {

// The sheets window offscreen on a store of its own and the service on loopback, driven by keys
// and clicks as a scanner and an operator make them. Keys carry the time stamps of a clock that
// only the commands move, so that a scanner's pace and a person's are told apart the same way in
// every run. Every dialog is answered as the command drew, the moment it shows.
class WindowWorld : public QObject {
    Q_OBJECT
public:
    WindowWorld();
    ~WindowWorld() override;

    // A scanner's code, ended by Enter or Tab, `pauseMs` after the last key the window got.
    // Checked at once: exactly one scan of the code, and nothing else changed.
    void burst(const QString &code, bool endsWithTab, qint64 pauseMs);
    // A person's keys to whatever has the focus, Enter at the end if told.
    void type(const QString &text, bool enter, qint64 pauseMs);
    // F2, Delete or Escape; a dialog it opens is answered `accept`.
    void press(Qt::Key key, bool accept);
    void clickCell(int row, int column, bool twice);
    // 每次数量, the cursor put where the click lands.
    void clickCaseQuantity(int position);
    void clickSheet(int row);
    void newSheet(batch::BatchKind kind, bool accept);
    // 提交 clicked, or pressed by its keys (Alt+S), or 换个店铺登录 from the menu, which logs in
    // anew and sends: the last two move no focus. The service answers the bookings with
    // `replies`, each dialog is answered with `answers`.
    enum class SubmitBy { Click, Keys, Menu };
    void submit(const std::vector<Reply> &replies, const std::vector<bool> &answers, SubmitBy by);
    void stop();
    // The service ends the bookings it held back.
    void answerHeld();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // What the operator saw before a burst.
    struct Before {
        QString focus; // the control's name, empty for a cell's editor
        QList<sheets::SheetLine> lines;
        QString perScan;
        bool perScanValid = false;
        // The barcode field had the focus and held a person's unfinished typing, which the
        // burst's code is added to.
        bool typedAhead = false;
        std::optional<qint64> editedLine; // a cell's editor was open on this line
        batch::Column editedField = batch::Column::Barcode;
        QString editorText;
    };

    Before look() const;
    void checkBurst(const Before &before, const QString &code) const;
    void sendKey(Qt::Key key, const QString &text);
    void answer(QWidget *dialog);
    // Runs the event loop until the window is still: no dialog, no look-up, and the send over
    // or waiting for an answer the service holds back.
    void settle();
    QWidget *focused() const;
    QList<sheets::SheetLine> lines() const;
    void begin(const std::vector<bool> &answers = {});

    QTemporaryDir m_dir;
    FakeService m_service;
    sheets::SheetStore m_store;
    std::unique_ptr<sheetsui::SheetsWindow> m_window;
    QLineEdit *m_barcodeEdit = nullptr;
    QLineEdit *m_caseQuantityEdit = nullptr;
    QTableView *m_linesView = nullptr;
    QTableView *m_sheetList = nullptr;
    qint64 m_now = 100000; // the keys' clock, in milliseconds
    std::deque<bool> m_answers;
};

} // namespace veltaro::property
