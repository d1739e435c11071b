// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// `konnarit report`'s command line: its help and the options it is given, read and checked.

#include "logic/report/Report.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace reportcmd {

extern const char Help[];

enum class Format { Text, Csv, Json };

struct Options {
    report::Query query;
    QString file; // --file; the history is looked for when it is not given
    Format format = Format::Text;
    QString chart;
    QSize size{800, 400};
    qreal scale = 1;
    bool help = false;
    bool period = false;
    bool check = false;
    bool byName = false;           // --by name: the connections' totals by their names
    std::optional<int> checkShare; // --check's own share; the allowance's Warn without one
};

// The arguments after "report"; the parsed options, or the exit status of a usage error already told.
std::variant<Options, int> parseOptions(const QStringList& args);

} // namespace reportcmd
