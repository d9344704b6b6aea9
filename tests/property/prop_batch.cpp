// veltaro-batch at random: files of stock-ins and of counts written, edited, copied and moved,
// and sent again with and without --continue, --new-batch, --resend-unknown and --repeated,
// some runs killed mid-request, against a service on loopback whose every answer is drawn.
// Invariant: each stock-in row is booked once unless the operator asked for a new batch, a row
// that may have been booked goes again only with --resend-unknown, and the last count stands.
#include "batchworld.h"
#include "propertyrun.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <functional>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

using namespace veltaro;
using namespace veltaro::property;

namespace {

// What the operator knows of the files, which steers the draws (not the checks) toward the paths
// where a batch's identity is at stake: files already run, copies and edits of them, and runs of
// a name after another file was run. A command on a file that does not exist does nothing, so
// that any shrunk sequence still runs.
struct Operator {
    std::array<bool, kFiles> exists{};
    std::array<bool, kFiles> ran{};    // run since its content was written
    std::array<bool, kFiles> copied{}; // a copy or a move of a file that was run
    int lastRun = -1;
};
using Command = rc::state::Command<Operator, BatchWorld>;

bool isCounts(int file) {
    return BatchWorld::kindOf(file) == batch::BatchKind::StockTake;
}

// The variants keep to one kind of file: "unasked-runs" to stock-ins, "counts" to stock-takes.
bool drawsFrom(int file) {
    return variant() == "unasked-runs" ? !isCounts(file)
           : variant() == "counts"     ? isCounts(file)
                                       : true;
}

// A file drawn by weights given per file's state; every file of the variant stays possible.
rc::Gen<int> fileBy(const std::function<int(int)> &weight) {
    const auto weightOf = [&weight](int file) {
        return std::pair(drawsFrom(file) ? size_t(weight(file)) : 0, file);
    };
    return rc::gen::weightedElement<int>(
        {weightOf(0), weightOf(1), weightOf(2), weightOf(3), weightOf(4)});
}

const QString kBarcodes[] = {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")};

std::ostream &operator<<(std::ostream &os, const FileRow &row) {
    return os << row.barcode.toStdString() << "×" << row.quantity.toStdString();
}

// Counts of two barcodes, so that they repeat; with decimals that a double cannot hold and a
// sum beyond six digits (the cells hold at most eight characters).
rc::Gen<FileRow> fileRow(int file) {
    if (isCounts(file))
        return rc::gen::apply(
            [](int barcode, const char *count) {
                return FileRow{kBarcodes[barcode], QString::fromLatin1(count), 0};
            },
            rc::gen::inRange(0, 2),
            rc::gen::element("5", "12", "0.1", "0.2", "2.5", "0.35", "999999.5", "1234567"));
    return rc::gen::apply(
        [](int barcode, int quantity) {
            return FileRow{kBarcodes[barcode], QString::number(quantity), 0};
        },
        rc::gen::inRange(0, 3), rc::gen::inRange(1, 10));
}

std::string name(int file) {
    return BatchWorld::fileName(file).toStdString();
}

struct Write : Command {
    // Mostly stock-ins, whose identity across sources is the most at stake.
    int file;
    std::vector<FileRow> rows;
    explicit Write(const Operator &s)
        : file(*fileBy([&s](int f) { return s.exists[f]   ? 1
                                            : isCounts(f) ? 2
                                                          : 3; }))
        , rows(*rc::gen::mapcat(rc::gen::inRange(1, 5), [this](int count) {
            return rc::gen::container<std::vector<FileRow>>(size_t(count), fileRow(file));
        })) {}
    void apply(Operator &s) const override {
        s.exists[file] = true;
        s.ran[file] = false;
        s.copied[file] = false;
    }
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

// Edits and appends favour the copies of files that were run: the copy's batch is where an edit
// may take rows from the original's.
int changedFile(const Operator &s) {
    return *fileBy([&s](int f) { return !s.exists[f] ? 1 : s.copied[f] ? 5 : 2; });
}

struct Edit : Command {
    int file;
    int row = *rc::gen::inRange(0, 4);
    explicit Edit(const Operator &s)
        : file(changedFile(s)) {}
    void run(const Operator &, BatchWorld &world) const override { world.edit(file, row); }
    void show(std::ostream &os) const override {
        os << "Edit(" << name(file) << ", row " << row << ", a quantity no row has)";
    }
};

struct Append : Command {
    int file;
    FileRow row;
    explicit Append(const Operator &s)
        : file(changedFile(s))
        , row(*fileRow(file)) {}
    void run(const Operator &, BatchWorld &world) const override { world.append(file, row); }
    void show(std::ostream &os) const override {
        os << "Append(" << name(file) << ", " << row << ")";
    }
};

// From a file that was run, to another name of its kind.
struct Transfer {
    int from;
    int to;
    explicit Transfer(const Operator &s)
        : from(*fileBy([&s](int f) { return !s.exists[f] ? 1
                                            : s.ran[f]   ? 5
                                                         : 2; }))
        , to(*fileBy(
              [this](int f) { return f == from || isCounts(f) != isCounts(from) ? 0 : 1; })) {}
    void apply(Operator &s, bool keepFrom) const {
        if (from == to || !s.exists[from])
            return;
        s.exists[to] = true;
        s.ran[to] = false;
        s.copied[to] = s.ran[from] || s.copied[from];
        s.exists[from] = keepFrom;
    }
};

struct Copy : Command, Transfer {
    explicit Copy(const Operator &s)
        : Transfer(s) {}
    void apply(Operator &s) const override { Transfer::apply(s, true); }
    void run(const Operator &, BatchWorld &world) const override { world.copy(from, to); }
    void show(std::ostream &os) const override {
        os << "Copy(" << name(from) << " -> " << name(to) << ")";
    }
};

struct Move : Command, Transfer {
    explicit Move(const Operator &s)
        : Transfer(s) {}
    void apply(Operator &s) const override { Transfer::apply(s, false); }
    void run(const Operator &, BatchWorld &world) const override { world.move(from, to); }
    void show(std::ostream &os) const override {
        os << "Move(" << name(from) << " -> " << name(to) << ")";
    }
};

// The double-booking variant draws clear answers only and kills no run: a row left unknown
// and sent again is a fault of its own, which would otherwise be found first.
bool clearAnswersOnly() {
    return variant() == "unasked-runs";
}

struct Run : Command {
    // Favours names run before another file was: the original after its copy.
    int file;
    batch::BatchChoice choice =
        *rc::gen::weightedElement<batch::BatchChoice>({{2, batch::BatchChoice::Ask},
                                                       {2, batch::BatchChoice::Continue},
                                                       {1, batch::BatchChoice::NewBatch}});
    bool resendUnknown = *rc::gen::weightedElement<bool>({{3, false}, {1, true}});
    batch::RepeatedCounts repeated =
        isCounts(file)
            ? *rc::gen::weightedElement<batch::RepeatedCounts>({{1, batch::RepeatedCounts::Refuse},
                                                                {2, batch::RepeatedCounts::Sum},
                                                                {2, batch::RepeatedCounts::Each}})
            : batch::RepeatedCounts::Refuse;
    std::vector<Reply> answers = *(clearAnswersOnly() ? clearReplies() : drawnReplies());
    std::optional<int> killAt =
        clearAnswersOnly()
            ? std::nullopt
            : *rc::gen::weightedElement<std::optional<int>>({{5, std::nullopt}, {1, 1}, {1, 2}});
    explicit Run(const Operator &s)
        : file(*fileBy([&s](int f) {
            if (!s.exists[f])
                return 1;
            return s.ran[f] && f != s.lastRun ? 6 : s.copied[f] || s.ran[f] ? 4 : 3;
        })) {}
    void apply(Operator &s) const override {
        if (!s.exists[file])
            return;
        s.ran[file] = true;
        s.lastRun = file;
    }
    void run(const Operator &, BatchWorld &world) const override {
        world.run(file, choice, resendUnknown, repeated, answers, killAt);
    }
    void show(std::ostream &os) const override {
        const char *choices[] = {"", " --continue", " --new-batch"};
        const char *repeats[] = {"", " --repeated=sum", " --repeated=each"};
        os << "VeltaroBatch(" << (isCounts(file) ? "stock-take " : "") << name(file)
           << choices[int(choice)] << (resendUnknown ? " --resend-unknown" : "")
           << repeats[int(repeated)] << ", " << answers;
        if (killAt)
            os << ", killed at request " << *killAt;
        os << ")";
    }
};

// Mostly writes until a file exists, then mostly runs, copies and edits.
rc::Gen<std::shared_ptr<const Command>> nextCommand(const Operator &s) {
    const bool anyFile = std::find(s.exists.cbegin(), s.exists.cend(), true) != s.exists.cend();
    using rc::state::gen::execOneOfWithArgs;
    return rc::gen::weightedOneOf<std::shared_ptr<const Command>>(
        {{anyFile ? 1 : 6, execOneOfWithArgs<Write>()(s)},
         {2, execOneOfWithArgs<Edit>()(s)},
         {1, execOneOfWithArgs<Append>()(s)},
         {2, execOneOfWithArgs<Copy>()(s)},
         {1, execOneOfWithArgs<Move>()(s)},
         {anyFile ? 5 : 1, execOneOfWithArgs<Run>()(s)}});
}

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
        rc::state::check(Operator{}, world, &nextCommand);
    });
}
