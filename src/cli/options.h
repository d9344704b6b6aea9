#pragma once

#include "batch/columns.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace veltaro::cli {

struct Options {
    enum class Command { Send, Template, Help, Version };
    Command command = Command::Help;
    batch::BatchKind kind = batch::BatchKind::StockIn;
    QString file;
    QString shopId;
    bool passwordStdin = false;
    bool dryRun = false;
    bool skipInvalid = false;
    bool resendUnknown = false;
    bool strict = false;
    int jobs = 1;
    QString resultsPath; // empty: beside the input
};

inline constexpr int kMaxJobs = 4;

// The arguments after the program name. nullopt, with *error, for a bad invocation.
std::optional<Options> parseArguments(const QStringList &arguments, QString *error);

QString usageText();

} // namespace veltaro::cli
