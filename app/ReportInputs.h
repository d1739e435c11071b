// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What `konnarit report` reads: the history (the one given, or the one it finds) and the volumes
// recorded beside it.

#include "logic/history/HistoryLines.h"
#include "logic/report/Report.h"
#include "logic/usage/UsageFile.h"
#include "platform/storage/RegularFile.h"

#include <QString>

#include <optional>

namespace reportcmd {

struct Options;

// The same file under another name (a link, a path with "..") is the same file.
bool sameFile(const QString& a, const QString& b);

// Without --file: the running instance's history, else the one the program used last, else the
// current folder's; said on standard error when it is not the current folder's.
QString chooseHistory();

// The history's lines and the volumes matched to them. The lines and the lookup point into the
// files this holds, so it stays where it is made.
struct Inputs {
    Inputs() = default;
    Inputs(const Inputs&) = delete;
    Inputs& operator=(const Inputs&) = delete;

    platform::MappedRegularFile file;
    history::HistoryLineList lines;
    QString usagePath;
    platform::MappedRegularFile usageFile;
    usage::UsageList usageLines;
    usage::LineVolumes volumes;
    report::VolumeLookup lookup; // empty when no volumes are recorded
    int status = 0;              // Partial once a line of the volumes was skipped or they could not be read
};

// Reads options.file (`chosen`: found, not given) into `inputs`; the exit status when the report
// ends there, with what it told.
std::optional<int> readInputs(const Options& options, bool chosen, Inputs& inputs);

} // namespace reportcmd
