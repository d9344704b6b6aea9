#pragma once

#include "batch/problem.h"
#include "core/result.h"

#include <QString>
#include <optional>

// What the scanner, or the operator, typed into a sheet: a barcode with a quantity before it,
// and whether keys typed into a quantity cell were in fact a scan.
namespace veltaro::sheets {

struct Scan {
    QString quantity; // empty when none was given before the barcode
    QString barcode;
    bool operator==(const Scan &) const = default;
};

// "12*6901234567892" is 12 of the goods; "6901234567892" alone gives no quantity. Full-width
// digits, point and asterisk (an input method's) count as the ASCII ones, and blanks around
// either part are dropped. Both parts are held to the batch's checks, so a scan taken here is
// one the batch takes too: the refusal is the first error found, the quantity's before the
// barcode's. A wrong check digit is no refusal; the line shows it.
Result<Scan, batch::Problem> parseScan(const QString &text);

// Tells a scanner's burst from a person typing a quantity. A scanner types a whole code, at a
// machine's pace, and ends it with Enter; a person types a few digits, rarely two keys within
// 30 ms and never three in a row. An edit holding 8 digits is no quantity either (the field
// takes 8 characters, so a 13-digit code would be cut to a plausible 69012345): a slow scanner's
// code, or one typed by hand into the wrong cell.
class ScanDetector {
public:
    static constexpr qint64 kBurstGapMs = 30;
    static constexpr int kBurstKeys = 3;
    static constexpr int kScanDigits = 8;

    // `digitsDecide`: 8 digits make a scan at any pace, as no quantity holds them; off where a
    // person may type a whole code by hand (a barcode or a name cell), so only the pace counts.
    ScanDetector() = default;
    explicit ScanDetector(bool digitsDecide)
        : m_digitsDecide(digitsDecide) {}

    // A new edit begins.
    void reset();
    // A key typed into the edit, as its character and its event's time stamp in milliseconds.
    // Enter is not fed, nor auto-repeated keys, which come at a machine's pace while a person
    // holds a key. True once the edit is judged a scan; it stays so until reset().
    bool feed(QChar key, qint64 msecs);

    bool isScan() const { return m_scanStart.has_value(); }
    // The scan's keys, from the first of the burst (or every key, when the digits decided it),
    // for the barcode field: the cell's editor, limited to a quantity's characters and length,
    // has lost some of them.
    QString scanned() const;
    // The keys typed before the burst (a quantity typed by hand, then a scan); every key while
    // the edit is no scan.
    QString typedBefore() const;

private:
    bool m_digitsDecide = true;
    QString m_keys;
    qint64 m_lastKeyAt = 0;
    qsizetype m_runStart = 0;   // the first key of the latest run of fast keys
    qsizetype m_digitsFrom = 0; // where the 8 digits are counted from: the latest burst's start
    std::optional<qsizetype> m_scanStart;
};

} // namespace veltaro::sheets
