#include "batch/sendplan.h"

#include "batch/words.h"
#include "storage/sqlvalues.h"

#include <QHash>
#include <algorithm>
#include <iterator>

namespace veltaro::batch {

QString requestBody(BatchKind kind, const QString &shopId, const GoodsAddInput &goods) {
    if (kind == BatchKind::StockTake)
        return BuildStockTakeRequest(shopId, goods.barcode, goods.quantity);
    GoodsAddInput withShop = goods;
    withShop.shopId = shopId;
    return BuildGoodsAddRequest(withShop);
}

RowRecord recordOf(const OutgoingRow &outgoing) {
    const PreparedRow &row = outgoing.row;
    return {outgoing.key, outgoing.body, row.lineId,   row.line,
            row.barcode,  row.quantity,  row.countedAt};
}

QList<OutgoingRow> keyedRows(const QList<PreparedRow> &rows) {
    QList<OutgoingRow> keyed;
    QHash<QString, int> seen;
    for (const PreparedRow &row : rows) {
        const RowKey body = rowKey(row.body, seen[row.body]++);
        keyed.append({row, row.lineId != 0 ? lineKey(row.lineId) : body, body});
    }
    return keyed;
}

namespace {

// What the journal knows of each row, in the order of the rows.
struct KnownRows {
    QList<OutgoingRow> rows;
    QList<RowState> states; // Failed for a row never sent: both go again
    QList<bool> edited;     // a sheet's acknowledged line sent with another body
    QList<bool> onRecord;
    QList<RowRecord> legacy;
};

// How far a row's record is from booked: acknowledged, may have been, certainly not, none.
int bookedRank(std::optional<RowState> state) {
    if (!state)
        return 3;
    if (*state == RowState::Acknowledged)
        return 0;
    return *state == RowState::Unknown || *state == RowState::Sending ? 1 : 2;
}

// Identical stock-in rows of a file are the same booking each, told apart only by their order.
// Where the file now holds fewer of them than its batch has on record (one edited or deleted),
// the rows it still holds take the records acknowledged, then those unknown, in place of records
// of rows never booked: otherwise the one left would take the first record, perhaps refused,
// and be sent again beside the booking it repeats.
// Only bodies the batch has more than once can be so, which keeps a long file's plan small.
bool matchIdenticalRows(Journal &journal, QList<OutgoingRow> &keyed) {
    QHash<QByteArray, QList<std::pair<int, RowState>>> repeated;
    if (!journal.repeatedFileRows(&repeated))
        return false;
    QHash<QByteArray, QList<qsizetype>> byBody; // places in `keyed`, in file order
    for (qsizetype i = 0; i < keyed.size() && !repeated.isEmpty(); ++i) {
        if (keyed.at(i).row.lineId == 0 && repeated.contains(keyed.at(i).body.digest))
            byBody[keyed.at(i).body.digest].append(i);
    }
    for (auto body = byBody.cbegin(); body != byBody.cend(); ++body) {
        const QList<std::pair<int, RowState>> records = repeated.value(body.key());
        const qsizetype held = body.value().size();
        QList<int> slotRank(held, bookedRank(std::nullopt));
        QList<std::pair<int, int>> left; // rank and occurrence of records beyond the rows held
        for (const auto &[occurrence, state] : std::as_const(records)) {
            if (occurrence < held)
                slotRank[occurrence] = bookedRank(state);
            else
                left.append({bookedRank(state), occurrence});
        }
        std::sort(left.begin(), left.end());
        for (const auto &[rank, occurrence] : std::as_const(left)) {
            // The last of the rows held whose record is furthest from booked gives way.
            const auto worst = std::max_element(slotRank.crbegin(), slotRank.crend());
            if (rank >= bookedRank(RowState::Refused) || *worst <= rank)
                break;
            const qsizetype slot = std::distance(worst, slotRank.crend()) - 1;
            OutgoingRow &outgoing = keyed[body.value().at(slot)];
            // Its body keeps its place among the file's identical rows, by which other
            // sources' rows are matched.
            outgoing.key.occurrence = occurrence;
            slotRank[slot] = rank;
        }
    }
    return true;
}

Result<KnownRows> knownRows(Journal &journal, BatchKind kind, const QList<PreparedRow> &rows) {
    KnownRows known;
    QList<OutgoingRow> keyed = keyedRows(rows);
    if (kind == BatchKind::StockIn && !matchIdenticalRows(journal, keyed))
        return Result<KnownRows>::failure(journal.errorString());
    for (OutgoingRow outgoing : keyed) {
        const PreparedRow &row = outgoing.row;
        const RowKey &body = outgoing.body;
        std::optional<KnownRow> state;
        if (!journal.known(recordOf(outgoing), &state))
            return Result<KnownRows>::failure(journal.errorString());
        // A file's count was made, at the latest, when it was first planned.
        if (outgoing.row.countedAt.isEmpty())
            outgoing.row.countedAt =
                state && !state->countedAt.isEmpty() ? state->countedAt : storage::sqlvalues::now();
        if (state && state->legacy)
            known.legacy.append(recordOf(outgoing));
        known.rows.append(outgoing);
        known.states.append(state ? state->state : RowState::Failed);
        known.edited.append(state && row.lineId != 0 && state->bodyDigest != body.digest);
        known.onRecord.append(state.has_value());
    }
    return known;
}

// Identical rows of linked sources are the same goods, so a body booked n times anywhere in the
// group stands for n of this source's rows of it, whatever place they hold in each source. Rows
// never booked here take those bookings first, acknowledged ones before unknown ones; rows unknown
// here, which may be bookings of their own, take only what is left.
Result<QList<std::optional<ElsewhereRow>>> groupMatches(Journal &journal, const KnownRows &known) {
    using Matches = QList<std::optional<ElsewhereRow>>;
    Matches matches(known.rows.size());
    // Only bodies the group has booked are kept, which keeps a long file's plan small.
    QHash<QByteArray, QList<ElsewhereRow>> left;
    for (const bool unknownHere : {false, true}) {
        for (qsizetype i = 0; i < known.rows.size(); ++i) {
            const RowState state = known.states.at(i);
            const bool unknown = state == RowState::Unknown || state == RowState::Sending;
            if (state == RowState::Acknowledged || unknown != unknownHere)
                continue;
            const QByteArray &digest = known.rows.at(i).body.digest;
            if (!left.contains(digest)) {
                QList<ElsewhereRow> booked;
                if (!journal.groupRows(digest, &booked))
                    return Result<Matches>::failure(journal.errorString());
                if (booked.isEmpty())
                    continue;
                left.insert(digest, booked);
            }
            QList<ElsewhereRow> &pool = left[digest];
            if (!pool.isEmpty())
                matches[i] = pool.takeFirst();
        }
    }
    return matches;
}

// What other sources know of a row: acknowledged in the batch's group, acknowledged outside it,
// unknown in the group, unknown outside; the first that holds.
struct SentElsewhere {
    ElsewhereRow row;
    bool inGroup = false;
};

Result<std::optional<SentElsewhere>> sentElsewhere(Journal &journal, const RowKey &body,
                                                   bool onRecord,
                                                   const std::optional<ElsewhereRow> &inGroup) {
    using Found = Result<std::optional<SentElsewhere>>;
    if (inGroup && !inGroup->unknown)
        return std::optional(SentElsewhere{*inGroup, true});
    std::optional<ElsewhereRow> outside;
    if (!journal.sentElsewhere(body, onRecord, &outside))
        return Found::failure(journal.errorString());
    if (outside && (!outside->unknown || !inGroup))
        return std::optional(SentElsewhere{*outside, false});
    if (inGroup)
        return std::optional(SentElsewhere{*inGroup, true});
    return std::optional<SentElsewhere>();
}

} // namespace

Result<SendPlan> planRows(Journal &journal, BatchKind kind, const QList<PreparedRow> &rows,
                          const PlanOptions &options) {
    const bool counts = kind == BatchKind::StockTake;
    Result<KnownRows> known = knownRows(journal, kind, rows);
    if (!known)
        return Result<SendPlan>::failure(known.error());
    const bool matchElsewhere = !counts && options.matchElsewhere;
    Result<QList<std::optional<ElsewhereRow>>> inGroup =
        matchElsewhere ? groupMatches(journal, *known)
                       : QList<std::optional<ElsewhereRow>>(rows.size());
    if (!inGroup)
        return Result<SendPlan>::failure(inGroup.error());
    QHash<QString, int> lastAcknowledged; // stock-take: line of a barcode's last acknowledged row
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (counts && known->states.at(i) == RowState::Acknowledged)
            lastAcknowledged[rows.at(i).barcode] = rows.at(i).line;
    }

    SendPlan plan;
    plan.legacy = known->legacy;
    QHash<qint64, qsizetype> elsewhereAt; // by batch, in plan.elsewhere
    QHash<QString, int> blockedBy; // stock-take: line of an earlier row that is not going now
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PreparedRow &row = rows.at(i);
        const RowState state = known->states.at(i);
        const auto settle = [&](Outcome outcome, const QString &detail) {
            plan.settled.append({row.line, row.barcode, outcome, detail, row.name, row.quantity});
        };
        Result<std::optional<SentElsewhere>> other = std::optional<SentElsewhere>();
        if (matchElsewhere && state != RowState::Acknowledged)
            other = sentElsewhere(journal, known->rows.at(i).body, known->onRecord.at(i),
                                  inGroup->at(i));
        if (!other)
            return Result<SendPlan>::failure(other.error());
        // Rows outside the group are what the operator is asked about, or what links the sources.
        const auto matchOutside = [&] {
            const SentElsewhere &found = **other;
            if (found.inGroup)
                return;
            if (!elsewhereAt.contains(found.row.batchId)) {
                elsewhereAt.insert(found.row.batchId, plan.elsewhere.size());
                plan.elsewhere.append(
                    {found.row.batchId, found.row.source, 0, {}, {}, found.row.title});
            }
            ElsewhereMatch &match = plan.elsewhere[elsewhereAt.value(found.row.batchId)];
            ++match.rows;
            if (found.row.unknown)
                match.unknownLines.append(row.line);
            else
                match.lastAcknowledgedAt = std::max(match.lastAcknowledgedAt, found.row.updatedAt);
        };
        const bool otherAcknowledged = *other && !(*other)->row.unknown;
        const bool unknownHere = state == RowState::Unknown || state == RowState::Sending;
        const bool acknowledgedHere =
            state == RowState::Acknowledged && !(known->edited.at(i) && options.resendEdited);
        // A sheet's line shown acknowledged that no batch knows: acknowledged where the journal
        // lost it.
        const bool acknowledgedUnrecorded =
            row.shownAcknowledged && !known->onRecord.at(i) && !otherAcknowledged;
        if (acknowledgedHere || acknowledgedUnrecorded) {
            ++plan.acknowledgedBefore;
            settle(Outcome::AcknowledgedBefore, acknowledgedBeforeText());
        } else if (otherAcknowledged) {
            ++plan.acknowledgedBefore;
            settle(Outcome::AcknowledgedBefore,
                   acknowledgedElsewhereText((*other)->row.source, (*other)->row.title));
            matchOutside();
        } else if (counts && row.line < lastAcknowledged.value(row.barcode, 0)) {
            ++plan.acknowledgedBefore;
            settle(Outcome::AcknowledgedBefore,
                   laterCountAcknowledgedText(lastAcknowledged.value(row.barcode)));
        } else if (counts && blockedBy.contains(row.barcode)) {
            settle(Outcome::Waiting, waitingForLineText(blockedBy.value(row.barcode)));
        } else if ((unknownHere || (row.shownUnknown && !*other)) && !options.resendUnknown) {
            // A line shown 未知 but no longer known so (a scan or an edit since, or the row it
            // matched gone) goes again only on the operator's word too.
            settle(Outcome::Unknown, unknownBeforeText());
            if (counts)
                blockedBy.insert(row.barcode, row.line);
        } else if (*other && !((*other)->inGroup && options.resendUnknown)) {
            // A row that may have been booked from another source is the group's unknown row.
            settle(Outcome::Unknown,
                   unknownElsewhereText((*other)->row.source, (*other)->row.title));
            matchOutside();
        } else {
            const OutgoingRow &outgoing = known->rows.at(i);
            std::optional<AcknowledgedCount> newer;
            if (counts && !options.sendOlderCounts &&
                !journal.newerCount(row.barcode, outgoing.row.countedAt, &newer))
                return Result<SendPlan>::failure(journal.errorString());
            if (newer)
                plan.olderCounts.append(
                    Problem(Problem::Kind::OlderCount, row.line, Column::Quantity, row.quantity,
                            {outgoing.row.countedAt, newer->source, newer->quantity,
                             newer->acknowledgedAt, row.barcode, newer->title}));
            plan.toSend.append(outgoing);
        }
    }
    return plan;
}

} // namespace veltaro::batch
