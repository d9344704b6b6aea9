// veltaro-batch at random: files written, edited, copied and moved, and sent again with and
// without --continue, --new-batch and --resend-unknown, some runs killed mid-request, against a
// service on loopback whose every answer is drawn. Invariant: each row is booked once unless the
// operator asked for a new batch, and a row that may have been booked goes again only with
// --resend-unknown.
#include "batchworld.h"
#include "propertyrun.h"

#include <QCoreApplication>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

using namespace veltaro;
using namespace veltaro::property;

namespace {

// RapidCheck's model holds nothing: a command on a file that does not exist does nothing, so
// that any shrunk sequence still runs.
struct Operator {};
using Command = rc::state::Command<Operator, BatchWorld>;

constexpr int kFiles = 3;
const QString kBarcodes[] = {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")};

std::ostream &operator<<(std::ostream &os, const FileRow &row) {
    return os << row.barcode.toStdString() << "×" << row.quantity;
}

rc::Gen<FileRow> fileRow() {
    return rc::gen::apply(
        [](int barcode, int quantity) {
            return FileRow{kBarcodes[barcode], quantity, 0};
        },
        rc::gen::inRange(0, 3), rc::gen::inRange(1, 10));
}

std::string name(int file) {
    return BatchWorld::fileName(file).toStdString();
}

struct Write : Command {
    int file = *rc::gen::inRange(0, kFiles);
    std::vector<FileRow> rows = *rc::gen::mapcat(rc::gen::inRange(1, 5), [](int count) {
        return rc::gen::container<std::vector<FileRow>>(size_t(count), fileRow());
    });
    void run(const Operator &, BatchWorld &world) const override {
        world.write(file, QList<FileRow>(rows.cbegin(), rows.cend()));
    }
    void show(std::ostream &os) const override {
        os << "Write(" << name(file) << ",";
        for (const FileRow &row : rows)
            os << ' ' << row;
        os << ")";
    }
};

struct Edit : Command {
    int file = *rc::gen::inRange(0, kFiles);
    int row = *rc::gen::inRange(0, 4);
    void run(const Operator &, BatchWorld &world) const override { world.edit(file, row); }
    void show(std::ostream &os) const override {
        os << "Edit(" << name(file) << ", row " << row << ", a quantity no row has)";
    }
};

struct Append : Command {
    int file = *rc::gen::inRange(0, kFiles);
    FileRow row = *fileRow();
    void run(const Operator &, BatchWorld &world) const override { world.append(file, row); }
    void show(std::ostream &os) const override {
        os << "Append(" << name(file) << ", " << row << ")";
    }
};

struct Copy : Command {
    int from = *rc::gen::inRange(0, kFiles);
    int to = *rc::gen::inRange(0, kFiles);
    void run(const Operator &, BatchWorld &world) const override { world.copy(from, to); }
    void show(std::ostream &os) const override {
        os << "Copy(" << name(from) << " -> " << name(to) << ")";
    }
};

struct Move : Command {
    int from = *rc::gen::inRange(0, kFiles);
    int to = *rc::gen::inRange(0, kFiles);
    void run(const Operator &, BatchWorld &world) const override { world.move(from, to); }
    void show(std::ostream &os) const override {
        os << "Move(" << name(from) << " -> " << name(to) << ")";
    }
};

struct Run : Command {
    int file = *rc::gen::inRange(0, kFiles);
    batch::BatchChoice choice =
        *rc::gen::weightedElement<batch::BatchChoice>({{2, batch::BatchChoice::Ask},
                                                       {2, batch::BatchChoice::Continue},
                                                       {1, batch::BatchChoice::NewBatch}});
    bool resendUnknown = *rc::gen::weightedElement<bool>({{3, false}, {1, true}});
    std::vector<Reply> answers = *drawnReplies();
    std::optional<int> killAt =
        *rc::gen::weightedElement<std::optional<int>>({{5, std::nullopt}, {1, 1}, {1, 2}});
    void run(const Operator &, BatchWorld &world) const override {
        world.run(file, choice, resendUnknown, answers, killAt);
    }
    void show(std::ostream &os) const override {
        const char *choices[] = {"", " --continue", " --new-batch"};
        os << "VeltaroBatch(" << name(file) << choices[int(choice)]
           << (resendUnknown ? " --resend-unknown" : "") << ", " << answers;
        if (killAt)
            os << ", killed at request " << *killAt;
        os << ")";
    }
};

} // namespace

int main(int argc, char **argv) {
    // QHash's order is part of what a case does: the same in every process, so that a printed
    // case replays.
    qputenv("QT_HASH_SEED", "0");
    QCoreApplication app(argc, argv);
    return runProperty(argc, argv, "veltaro-batch", {1, 600, 1000, 40}, [] {
        if (shrinkingIsOver())
            return;
        BatchWorld world(variant() == "unasked-runs");
        rc::state::check(Operator{}, world,
                         rc::state::gen::execOneOfWithArgs<Write, Edit, Edit, Append, Copy, Copy,
                                                           Move, Run, Run, Run, Run>());
    });
}
