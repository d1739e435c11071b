// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The lines of a months or days report as runs of one day each, read in pieces on several threads:
// years of connections are read in the time a few months take alone. The runs come back in the
// order of the lines, so that whoever groups them finds what one walk through the lines finds.

#include "logic/report/Report.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace report {

// Lines taken one after another with no new day among them (lines that could not be read may stand
// between them), as history::HistoryGrouping reads them.
struct DayRun {
    // Whether the run opens a month against the run before it in its piece; the first run of a
    // piece always does, and its month and day are to be matched against the piece before.
    bool newMonth = false;
    QString monthText; // "mmmm yy"; set for a run that opens a month
    // The date key without its blank: a short ASCII key in `key` (what the program writes), else
    // in dayText. Kept here rather than pointing into the lines, whose bytes the one who takes the
    // runs would have to fetch from another processor's cache again.
    static constexpr int KeyRoom = 16;
    char key[KeyRoom];
    int keySize = -1; // -1: the key is dayText
    QString dayText;
    QDate date;
    qint64 seconds = 0;
    qsizetype connections = 0;
    std::optional<Volume> volume;
    CostSum cost;
};

struct PieceRuns {
    std::vector<DayRun> runs;
    QList<SkippedLine> skipped; // their numbers from 1 within the piece
    qsizetype lines = 0;        // read in the piece
};

// How the lines are cut and read: pieces of about `pieceBytes` bytes, on up to `threads` threads
// (0: as many as the machine has, up to eight).
struct Walk {
    qsizetype pieceBytes = qsizetype(1) << 20;
    int threads = 0;
};

// Reads `lines` piece by piece and hands each piece's runs to `take` on the calling thread, in the
// order of the pieces, once each is read; a few pieces are read ahead, no more, and their memory
// is used again for the pieces after them. `volumes` is asked for each line by its index in the
// whole list, on any of the threads; so is `costs`, where a plan has prices.
void readDayRuns(const history::HistoryLineList& lines, const platform::FormatSettings& settings, int currentYear,
                 const VolumeLookup& volumes, const Walk& walk, const std::function<void(PieceRuns&)>& take,
                 const CostLookup& costs = {});

// A months or days report (buildReport()) with the lines read as `walk` says.
Report buildReport(const history::HistoryLineList& lines, const Query& query, const platform::FormatSettings& settings,
                   int currentYear, const VolumeLookup& volumes, const DaySink& sink, const Walk& walk);

} // namespace report
