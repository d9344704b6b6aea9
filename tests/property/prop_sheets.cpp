// The sheets and the batch engine at random: an operator's actions and the world's events on the
// real store, model, look-ups, sends and veltaro-batch runs, against a service on loopback whose
// every answer is drawn. After every command, what the service booked must be what the operator
// was shown acknowledged, no line may be sent again unasked, the store must be the screen and
// survive a kill, and a barcode changes only by an edit of its cell.
#include "propertyrun.h"
#include "sheetsworld.h"

#include <QCoreApplication>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

using namespace veltaro;
using namespace veltaro::property;
using batch::BatchKind;
using batch::Column;

namespace {

// RapidCheck's model holds nothing: every command is always valid and finds its sheet, line or
// file by an index taken modulo what there is, so that any shrunk sequence still runs.
struct Operator {};
using Command = rc::state::Command<Operator, SheetsWorld>;

// Catalogue goods, a barcode the catalogue does not know, a wrong check digit and a shop's own
// code, which is never searched: few, so that sequences meet the same barcode again.
const QStringList kScans = {QStringLiteral("6901234567892"), QStringLiteral("6900000000021"),
                            QStringLiteral("6900000000040"), QStringLiteral("12345")};
const QString kShops[] = {QStringLiteral("100001"), QStringLiteral("100002")};

std::ostream &operator<<(std::ostream &os, const QString &text) {
    return os << text.toStdString();
}

const char *kindName(BatchKind kind) {
    return kind == BatchKind::StockIn ? "stock-in" : "stock-take";
}

struct NewSheet : Command {
    BatchKind kind = *rc::gen::element(BatchKind::StockIn, BatchKind::StockTake);
    int shop = *rc::gen::inRange(0, 2);
    void run(const Operator &, SheetsWorld &world) const override {
        world.newSheet(kind, kShops[shop]);
    }
    void show(std::ostream &os) const override {
        os << "NewSheet(" << kindName(kind) << ", " << kShops[shop] << ")";
    }
};

struct OpenSheet : Command {
    int index = *rc::gen::inRange(0, 4);
    void run(const Operator &, SheetsWorld &world) const override { world.openSheet(index); }
    void show(std::ostream &os) const override { os << "OpenSheet(" << index << ")"; }
};

struct Scan : Command {
    int code = *rc::gen::inRange(0, int(kScans.size()));
    bool caseOf12 = *rc::gen::weightedElement<bool>({{4, false}, {1, true}});
    LookupAnswer lookup = *rc::gen::weightedElement<LookupAnswer>({{3, LookupAnswer::Truth},
                                                                   {1, LookupAnswer::Json5xx},
                                                                   {1, LookupAnswer::Cut},
                                                                   {2, LookupAnswer::Held}});
    QString text() const { return (caseOf12 ? QStringLiteral("12*") : QString()) + kScans[code]; }
    void run(const Operator &, SheetsWorld &world) const override { world.scan(text(), lookup); }
    void show(std::ostream &os) const override {
        os << "Scan(" << text() << ", look-up " << lookup << ")";
    }
};

struct Edit : Command {
    int row = *rc::gen::inRange(0, 8);
    Column field =
        *rc::gen::element(Column::Barcode, Column::Quantity, Column::Name, Column::Price);
    int value = *rc::gen::inRange(0, 4);
    QString text() const {
        switch (field) {
        case Column::Barcode:
            return kScans[value];
        case Column::Quantity:
            return QStringList{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("5"),
                               QStringLiteral("7")}
                .at(value);
        case Column::Name:
            return value % 2 ? QStringLiteral("手写的名称") : QString();
        default:
            return value % 2 ? QStringLiteral("4.00") : QStringLiteral("x");
        }
    }
    void run(const Operator &, SheetsWorld &world) const override {
        world.edit(row, field, text());
    }
    void show(std::ostream &os) const override {
        os << "Edit(row " << row << ", " << int(field) << ", \"" << text() << "\")";
    }
};

struct Delete : Command {
    int row = *rc::gen::inRange(0, 8);
    void run(const Operator &, SheetsWorld &world) const override { world.removeLine(row); }
    void show(std::ostream &os) const override { os << "Delete(row " << row << ")"; }
};

struct Undo : Command {
    void run(const Operator &, SheetsWorld &world) const override { world.undo(); }
    void show(std::ostream &os) const override { os << "Undo"; }
};

struct Redo : Command {
    void run(const Operator &, SheetsWorld &world) const override { world.redo(); }
    void show(std::ostream &os) const override { os << "Redo"; }
};

struct Export : Command {
    void run(const Operator &, SheetsWorld &world) const override { world.exportSheet(); }
    void show(std::ostream &os) const override { os << "Export"; }
};

struct Import : Command {
    int file = *rc::gen::inRange(0, 4);
    bool intoNewSheet = *rc::gen::arbitrary<bool>();
    void run(const Operator &, SheetsWorld &world) const override {
        world.import(file, intoNewSheet);
    }
    void show(std::ostream &os) const override {
        os << "Import(file " << file << (intoNewSheet ? ", new sheet)" : ", open sheet)");
    }
};

struct Submit : Command {
    std::vector<Reply> answers = *drawnReplies();
    std::optional<int> stopAt =
        *rc::gen::weightedElement<std::optional<int>>({{4, std::nullopt}, {1, 1}, {1, 2}});
    SubmitAnswers questions{
        *rc::gen::arbitrary<bool>(), *rc::gen::arbitrary<bool>(),
        *rc::gen::element<std::optional<batch::BatchChoice>>(
            std::nullopt, batch::BatchChoice::Continue, batch::BatchChoice::NewBatch),
        *rc::gen::arbitrary<bool>()};
    void run(const Operator &, SheetsWorld &world) const override {
        world.submit(answers, stopAt, questions);
    }
    void show(std::ostream &os) const override {
        os << "Submit(" << answers;
        if (stopAt)
            os << ", 停止 at request " << *stopAt;
        const char *elsewhere[] = {"", "continue", "new batch"};
        os << ", resend unknown: " << (questions.resendUnknown ? "yes" : "no")
           << ", resend edited: " << (questions.resendEdited ? "yes" : "no")
           << ", booked elsewhere: "
           << (questions.elsewhere ? elsewhere[int(*questions.elsewhere)] : "cancel")
           << ", older counts: " << (questions.sendOlderCounts ? "send" : "no") << ")";
    }
};

struct Stop : Command {
    void run(const Operator &, SheetsWorld &world) const override { world.stop(); }
    void show(std::ostream &os) const override { os << "Stop"; }
};

struct Kill : Command {
    void run(const Operator &, SheetsWorld &world) const override { world.kill(); }
    void show(std::ostream &os) const override { os << "KillAndReopen"; }
};

struct ReleaseLookups : Command {
    void run(const Operator &, SheetsWorld &world) const override { world.releaseLookups(); }
    void show(std::ostream &os) const override { os << "AnswerHeldLookups"; }
};

struct BatchRun : Command {
    int file = *rc::gen::inRange(0, 4);
    batch::BatchChoice choice = *rc::gen::element(
        batch::BatchChoice::Ask, batch::BatchChoice::Continue, batch::BatchChoice::NewBatch);
    bool resendUnknown = *rc::gen::arbitrary<bool>();
    std::vector<Reply> answers = *drawnReplies();
    void run(const Operator &, SheetsWorld &world) const override {
        world.runBatch(file, choice, resendUnknown, answers);
    }
    void show(std::ostream &os) const override {
        const char *choices[] = {"", " --continue", " --new-batch"};
        os << "VeltaroBatch(file " << file << choices[int(choice)]
           << (resendUnknown ? " --resend-unknown" : "") << ", " << answers << ")";
    }
};

} // namespace

int main(int argc, char **argv) {
    // QHash's order is part of what a case does: the same in every process, so that a printed
    // case replays.
    qputenv("QT_HASH_SEED", "0");
    QCoreApplication app(argc, argv);
    return runProperty(argc, argv, "sheets and the batch engine", {8, 70, 100, 25}, [] {
        if (shrinkingIsOver())
            return;
        SheetsWorld world;
        rc::state::check(
            Operator{}, world,
            rc::state::gen::execOneOfWithArgs<NewSheet, OpenSheet, Scan, Scan, Scan, Edit, Delete,
                                              Undo, Redo, Export, Import, Submit, Submit, Stop,
                                              Kill, ReleaseLookups, BatchRun>());
    });
}
