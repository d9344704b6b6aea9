#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Runs one RapidCheck property the same way every time: a fixed seed and number of cases unless
// told otherwise, the seed printed first, and shrinking capped so that a failure ends well within
// CTest's limit. The shrunk sequence is printed with the failure.
namespace veltaro::property {

struct RunLimits {
    std::uint64_t seed = 1;
    int cases = 20;
    // Cases run while shrinking a failure; after them every further shrink is taken as passing,
    // so the shortest failing sequence found so far is the one printed.
    int maxShrinks = 300;
    int maxSize = 40; // RapidCheck's size, which bounds how many commands a sequence has
};

// Arguments: --seed N, --cases N, --max-shrinks N, --max-size N over the defaults, --reproduce
// TEXT to run the one case a failure printed, --variant NAME for the property to read.
// Returns the exit code: 0 when the property held for every case.
int runProperty(int argc, char **argv, const std::string &name, RunLimits limits,
                const std::function<void()> &property);

// True once the shrinking has used its cases: the property then returns at once.
bool shrinkingIsOver();

// The --variant given, empty for none.
const std::string &variant();

} // namespace veltaro::property
