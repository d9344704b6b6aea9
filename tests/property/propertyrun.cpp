#include "propertyrun.h"

#include <QFileInfo>
#include <rapidcheck.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string_view>

namespace veltaro::property {

namespace {

bool g_shrinkingOver = false;
std::string g_variant;

// Counts the shrinks tried, ends the shrinking after the last one allowed, and keeps the
// shortest failing case: once the shrinking is over RapidCheck's own report of it would run the
// case again, which then passes at once.
class ShrinkCap : public rc::detail::TestListener {
public:
    explicit ShrinkCap(int maxShrinks)
        : m_left(maxShrinks) {}

    void onTestCaseFinished(const rc::detail::CaseDescription &description) override {
        if (description.result.type == rc::detail::CaseResult::Type::Failure && !m_failing)
            keep(description);
    }
    void onShrinkTried(const rc::detail::CaseDescription &shrink, bool accepted) override {
        ++m_tried;
        if (accepted) {
            ++m_accepted;
            keep(shrink);
        }
        if (--m_left <= 0)
            g_shrinkingOver = true;
    }
    void onTestFinished(const rc::detail::TestMetadata &, const rc::detail::TestResult &) override {
    }

    // The shrunk sequence and why it fails; false when no case failed.
    bool report(std::ostream &os) const {
        if (!m_failing)
            return false;
        os << "Shrunk failing case (" << m_accepted << " of " << m_tried << " shrinks tried kept"
           << (g_shrinkingOver ? ", the cap ended the shrinking" : "") << "):\n";
        for (const auto &[type, value] : m_example)
            os << value << '\n';
        os << m_failing->result.description << '\n';
        return true;
    }

private:
    void keep(const rc::detail::CaseDescription &description) {
        m_failing = description;
        m_example = description.example ? description.example() : rc::detail::Example();
    }

    int m_left;
    int m_tried = 0;
    int m_accepted = 0;
    std::optional<rc::detail::CaseDescription> m_failing;
    rc::detail::Example m_example;
};

bool readNumber(std::string_view text, std::uint64_t *number) {
    if (text.empty())
        return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + std::uint64_t(c - '0');
    }
    *number = value;
    return true;
}

} // namespace

bool shrinkingIsOver() {
    return g_shrinkingOver;
}

const std::string &variant() {
    return g_variant;
}

int runProperty(int argc, char **argv, const std::string &name, RunLimits limits,
                const std::function<void()> &property) {
    rc::detail::Configuration replay;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--reproduce") {
            replay = rc::detail::configFromString(std::string("reproduce=") + argv[i + 1]);
            continue;
        }
        if (option == "--variant") {
            g_variant = argv[i + 1];
            continue;
        }
        std::uint64_t value = 0;
        if (!readNumber(argv[i + 1], &value)) {
            std::cerr << name << ": " << option << " wants a number\n";
            return 2;
        }
        if (option == "--seed")
            limits.seed = value;
        else if (option == "--cases")
            limits.cases = int(value);
        else if (option == "--max-shrinks")
            limits.maxShrinks = int(value);
        else if (option == "--max-size")
            limits.maxSize = int(value);
        else {
            std::cerr << name << ": unknown option " << option << '\n';
            return 2;
        }
    }
    // The worlds' files, journals and stores go to memory where the system offers it: no property
    // checks what survives a power cut, and the syncs to a disk took most of a case's time.
    if (qEnvironmentVariableIsEmpty("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    // RapidCheck reads its configuration once, and prints it: the same seed as ours.
    const std::string configuration = "seed=" + std::to_string(limits.seed);
    setenv("RC_PARAMS", configuration.c_str(), 1);
    // First, so that a run that crashes or hangs can still be replayed.
    std::cerr << name << (g_variant.empty() ? "" : " (" + g_variant + ")")
              << ": seed=" << limits.seed << " cases=" << limits.cases
              << " max-shrinks=" << limits.maxShrinks << " max-size=" << limits.maxSize
              << std::endl;
    rc::detail::TestParams params;
    params.seed = limits.seed;
    params.maxSuccess = limits.cases;
    params.maxSize = limits.maxSize;
    rc::detail::TestMetadata metadata;
    metadata.id = name;
    metadata.description = name;
    ShrinkCap cap(limits.maxShrinks);
    const rc::detail::TestResult result = rc::detail::checkProperty(
        rc::detail::toProperty(property), metadata, params, cap, replay.reproduce);
    if (result.is<rc::detail::FailureResult>()) {
        const auto &failure = result.get<rc::detail::FailureResult>();
        rc::detail::Configuration reproduce;
        reproduce.reproduce.emplace(name, failure.reproduce);
        // "reproduce=TEXT" and the defaults that differ: the text alone is the option's.
        std::string text = rc::detail::configToMinimalString(reproduce);
        text = text.substr(text.find('=') + 1);
        text = text.substr(0, text.find(' '));
        std::cerr << "Falsifiable after " << failure.numSuccess + 1
                  << " tests; the shrunk case alone: --reproduce " << text << '\n';
    }
    if (!cap.report(std::cerr))
        rc::detail::printResultMessage(result, std::cerr);
    std::cerr << std::endl;
    return result.is<rc::detail::SuccessResult>() ? 0 : 1;
}

} // namespace veltaro::property
