#pragma once

#include "batch/batchrun.h"
#include "batch/types.h"
#include "core/result.h"

#include <QString>
#include <QStringList>

namespace veltaro::cli {

struct Options {
    enum class Command { Send, Template, History, Help, Version };
    Command command = Command::Help;
    batch::BatchKind kind = batch::BatchKind::StockIn;
    QString file;
    QString shopId;
    bool passwordStdin = false;
    bool dryRun = false;
    bool skipInvalid = false;
    bool resendUnknown = false;
    bool sendOlderCounts = false;
    bool linkSources = false;
    bool strict = false;
    bool summary = false; // per barcode, at the end of a run
    int jobs = 1;
    batch::RepeatedCounts repeated = batch::RepeatedCounts::Refuse;
    batch::BatchChoice choice = batch::BatchChoice::Ask;
    QString resultsPath; // empty: beside the input
    QString sheet;       // of a workbook; empty: its first
    bool xlsx = false;   // a template as a workbook
};

inline constexpr int kMaxJobs = 4;

// The arguments after the program name; fails with the reason for a bad invocation.
Result<Options> parseArguments(const QStringList &arguments);

QString usageText();

} // namespace veltaro::cli
