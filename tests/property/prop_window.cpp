// The sheets window at random: a scanner's bursts ending in Enter or Tab, a person's typing,
// F2, Delete, Escape, clicks on cells, 每次数量 and the list of sheets, new sheets, 提交 and 停止
// with every dialog accepted or declined, and the service holding a booking back. Whatever has
// the focus, a scanner's burst is exactly one scan of its code, and changes no quantity, no
// per-scan quantity and no other line.
#include "propertyrun.h"
#include "sheetsui/sheetsapplication.h"
#include "windowworld.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

using namespace veltaro;
using namespace veltaro::property;

namespace {

// RapidCheck's model holds nothing: every command finds its line or sheet by an index taken
// modulo what there is, so that any shrunk sequence still runs.
struct Operator {};
using Command = rc::state::Command<Operator, WindowWorld>;

// Goods the service knows, one it does not, and a shop's own short code.
const QStringList kScans = {QStringLiteral("6901234567892"), QStringLiteral("6900000000014"),
                            QStringLiteral("6900000000021"), QStringLiteral("12345")};
const QStringList kTyped = {QStringLiteral("5"), QStringLiteral("12"), QStringLiteral("a"),
                            QStringLiteral("0")};

// After a person's last key: within a person's pace, or long after.
rc::Gen<qint64> pause() {
    return rc::gen::element<qint64>(60, 400, 3000);
}

std::ostream &operator<<(std::ostream &os, const QString &text) {
    return os << text.toStdString();
}

std::ostream &operator<<(std::ostream &os, const std::vector<bool> &answers) {
    for (size_t i = 0; i < answers.size(); ++i)
        os << (i ? " " : "") << (answers[i] ? "yes" : "no");
    return os;
}

struct Burst : Command {
    int code = *rc::gen::inRange(0, int(kScans.size()));
    // --variant enter: a scanner set to end its codes with Enter only, which keeps a fault of
    // Tab from shadowing the longer ones.
    bool tab = variant() != "enter" && *rc::gen::weightedElement<bool>({{3, false}, {1, true}});
    qint64 pauseMs = *pause();
    void run(const Operator &, WindowWorld &world) const override {
        world.burst(kScans[code], tab, pauseMs);
    }
    void show(std::ostream &os) const override {
        os << "ScannerBurst(" << kScans[code] << (tab ? " Tab" : " Enter") << ", after " << pauseMs
           << " ms)";
    }
};

struct Type : Command {
    int text = *rc::gen::inRange(0, int(kTyped.size()));
    bool enter = *rc::gen::weightedElement<bool>({{2, false}, {1, true}});
    qint64 pauseMs = *pause();
    void run(const Operator &, WindowWorld &world) const override {
        world.type(kTyped[text], enter, pauseMs);
    }
    void show(std::ostream &os) const override {
        os << "PersonTypes(\"" << kTyped[text] << "\"" << (enter ? " Enter" : "") << ", after "
           << pauseMs << " ms)";
    }
};

struct Press : Command {
    Qt::Key key = *rc::gen::element(Qt::Key_F2, Qt::Key_Delete, Qt::Key_Escape);
    bool accept = *rc::gen::arbitrary<bool>();
    void run(const Operator &, WindowWorld &world) const override { world.press(key, accept); }
    void show(std::ostream &os) const override {
        const char *name = key == Qt::Key_F2 ? "F2" : key == Qt::Key_Delete ? "Delete" : "Escape";
        os << "Press(" << name << (accept ? ", a dialog accepted)" : ", a dialog declined)");
    }
};

struct ClickCell : Command {
    int row = *rc::gen::inRange(0, 8);
    int column = *rc::gen::inRange(0, 10);
    bool twice = *rc::gen::weightedElement<bool>({{3, false}, {1, true}});
    void run(const Operator &, WindowWorld &world) const override {
        world.clickCell(row, column, twice);
    }
    void show(std::ostream &os) const override {
        os << (twice ? "DoubleClickCell(" : "ClickCell(") << row << ", " << column << ")";
    }
};

struct ClickCaseQuantity : Command {
    int position = *rc::gen::inRange(0, 2);
    void run(const Operator &, WindowWorld &world) const override {
        world.clickCaseQuantity(position);
    }
    void show(std::ostream &os) const override {
        os << "Click每次数量(" << (position == 0 ? "start" : "end") << ")";
    }
};

struct ClickSheet : Command {
    int row = *rc::gen::inRange(0, 4);
    void run(const Operator &, WindowWorld &world) const override { world.clickSheet(row); }
    void show(std::ostream &os) const override { os << "ClickSheetInList(" << row << ")"; }
};

struct NewSheet : Command {
    batch::BatchKind kind =
        *rc::gen::element(batch::BatchKind::StockIn, batch::BatchKind::StockTake);
    bool accept = *rc::gen::weightedElement<bool>({{3, true}, {1, false}});
    void run(const Operator &, WindowWorld &world) const override { world.newSheet(kind, accept); }
    void show(std::ostream &os) const override {
        os << (kind == batch::BatchKind::StockIn ? "NewStockIn(" : "NewStockTake(")
           << (accept ? "given a shop)" : "declined)");
    }
};

struct Submit : Command {
    std::vector<Reply> replies = *drawnReplies();
    // The login first, then whatever the send asks.
    std::vector<bool> answers = *rc::gen::container<std::vector<bool>>(
        4, rc::gen::weightedElement<bool>({{3, true}, {1, false}}));
    WindowWorld::SubmitBy by =
        *rc::gen::weightedElement<WindowWorld::SubmitBy>({{2, WindowWorld::SubmitBy::Click},
                                                          {2, WindowWorld::SubmitBy::Keys},
                                                          {1, WindowWorld::SubmitBy::Menu}});
    void run(const Operator &, WindowWorld &world) const override {
        world.submit(replies, answers, by);
    }
    void show(std::ostream &os) const override {
        const char *ways[] = {"Submit(click, ", "Submit(Alt+S, ", "LogInAgainFromMenu("};
        os << ways[int(by)] << replies << ", dialogs: " << answers << ")";
    }
};

struct Stop : Command {
    void run(const Operator &, WindowWorld &world) const override { world.stop(); }
    void show(std::ostream &os) const override { os << "Stop"; }
};

struct AnswerHeld : Command {
    void run(const Operator &, WindowWorld &world) const override { world.answerHeld(); }
    void show(std::ostream &os) const override { os << "ServiceEndsHeldBooking"; }
};

} // namespace

int main(int argc, char **argv) {
    // QHash's order is part of what a case does: the same in every process.
    qputenv("QT_HASH_SEED", "0");
    // The window keeps its place in the user's settings: a folder of this run's own.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    sheetsui::setUpSheetsApplication();
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    return runProperty(argc, argv, "the sheets window", {3, 50, 100, 40}, [] {
        if (shrinkingIsOver())
            return;
        WindowWorld world;
        rc::state::check(
            Operator{}, world,
            rc::state::gen::execOneOfWithArgs<Burst, Burst, Burst, Type, Type, Press, ClickCell,
                                              ClickCaseQuantity, ClickSheet, NewSheet, Submit,
                                              Submit, Stop, AnswerHeld>());
    });
}
