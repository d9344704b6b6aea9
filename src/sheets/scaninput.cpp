/*
 * Splits typed text at its first asterisk into quantity and barcode and holds each to the batch's
 * cell checks. It also watches an edit's keys and their times to judge whether a scanner typed
 * them. The detector's state is the key buffer and three positions into it. feed must get each key
 * once, in order, and reset must come between edits.
 */
#include "sheets/scaninput.h"

#include "batch/rowcheck.h"
#include "core/messages.h"

#include <algorithm>

namespace veltaro::sheets {

namespace {

std::optional<batch::Problem> firstError(const QList<batch::Problem> &problems) {
    const auto error = std::find_if(problems.cbegin(), problems.cend(), [](const auto &problem) {
        return problem.severity == batch::Problem::Severity::Error;
    });
    if (error == problems.cend())
        return std::nullopt;
    return *error;
}

bool isDigit(QChar key) {
    return (key >= u'0' && key <= u'9') || (key >= u'\uFF10' && key <= u'\uFF19');
}

} // namespace

Result<Scan, batch::Problem> parseScan(const QString &text) {
    // With no asterisk the whole text is the barcode and the quantity stays empty.
    const QString written = batch::halfWidthDigits(trimmedText(text)).replace(u'\uFF0A', u'*');
    const qsizetype star = written.indexOf(u'*');
    Scan scan{star < 0 ? QString() : trimmedText(written.first(star)),
              trimmedText(star < 0 ? written : written.sliced(star + 1))};
    // Only text with an asterisk has its quantity checked, so "*6901234567892" puts an empty
    // quantity through the checks.
    if (star >= 0) {
        if (std::optional<batch::Problem> error =
                firstError(batch::checkCell(batch::Column::Quantity, scan.quantity).problems))
            return Result<Scan, batch::Problem>::failure(*error);
    }
    if (std::optional<batch::Problem> error =
            firstError(batch::checkCell(batch::Column::Barcode, scan.barcode).problems))
        return Result<Scan, batch::Problem>::failure(*error);
    return scan;
}

void ScanDetector::reset() {
    *this = ScanDetector(m_digitsDecide);
}

bool ScanDetector::feed(QChar key, qint64 msecs) {
    const qint64 gap = msecs - m_lastKeyAt;
    // A clock that goes back is no proof of speed.
    const bool fast = !m_keys.isEmpty() && gap >= 0 && gap < kBurstGapMs;
    if (!fast)
        m_runStart = m_keys.size();
    else if (m_keys.size() - m_runStart == 1)
        m_digitsFrom = m_runStart; // a burst begins: a person's digits before it are not its own
    m_keys.append(key);
    m_lastKeyAt = msecs;
    if (!m_scanStart) {
        // Keys at 0, 10 and 20 ms: the second and third are fast, the run starts at 0 and holds 3
        // keys, so the scan starts at index 0.
        if (m_keys.size() - m_runStart >= kBurstKeys)
            m_scanStart = m_runStart;
        else if (m_digitsDecide && std::count_if(m_keys.cbegin() + m_digitsFrom, m_keys.cend(),
                                                 isDigit) >= kScanDigits)
            m_scanStart = m_digitsFrom;
    }
    return isScan();
}

QString ScanDetector::scanned() const {
    // Includes every key fed after the scan started.
    return m_scanStart ? m_keys.sliced(*m_scanStart) : QString();
}

QString ScanDetector::typedBefore() const {
    return m_keys.first(m_scanStart.value_or(m_keys.size()));
}

} // namespace veltaro::sheets
