// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/report/DayRuns.h"

#include "logic/history/HistoryGrouping.h"
#include "logic/history/PieceWalk.h"

#include <cstring>

namespace report {

namespace {

// Reads history lines in pieces on several threads and sums each piece into runs of one day.
// readDayRuns cuts the pieces, finds each one's first line index where a lookup needs it, and lets
// readPiece fill a PieceRuns that is then handed to `take` in order. Pieces know nothing of each
// other, so joining a day that spans two of them is left to the receiver. A missing volume leaves
// a sum as it is, so a sum stays unset until a first volume arrives.
void addVolume(std::optional<Volume>& sum, const std::optional<Volume>& volume) {
    if (!volume)
        return;
    if (sum)
        *sum += *volume;
    else
        sum = volume;
}

void readPiece(const history::HistoryLineList& lines, const history::HistoryLineList::Piece& piece, qsizetype firstLine,
               const platform::FormatSettings& settings, int currentYear, const VolumeLookup& volumes,
               const CostLookup& costs, PieceRuns& read) {
    // `read` may still hold an earlier piece's results, since its memory is used again.
    read.runs.clear();
    read.skipped.clear();
    read.lines = 0;
    // A grouping of its own: the piece's first line opens a day and a month here, and the one who
    // takes the runs tells whether it goes on with the piece before.
    history::HistoryGrouping grouping(lines, settings, currentYear);
    grouping.leaveAsciiDayTexts();
    piece.forEachLine([&](qsizetype i, QByteArrayView bytes) {
        // Counted before the error check: the receiver adds these counts up to number skipped
        // lines in the whole list, so unreadable lines must count too.
        ++read.lines;
        history::GroupedLine& line = grouping.read(i, bytes);
        if (!line.error.isEmpty()) {
            read.skipped.append(SkippedLine{i + 1, history::decodeLine(bytes), line.error});
            // Leaves the current run open, so readable lines of the same day on both sides of a
            // bad one can share a run.
            return;
        }
        if (line.newDay) {
            DayRun& run = read.runs.emplace_back();
            run.newMonth = line.newMonth;
            if (line.newMonth)
                run.monthText = std::move(line.monthText);
            const QByteArrayView key = line.dayBytes.isEmpty() ? QByteArrayView() : line.dayBytes.chopped(1);
            // A key longer than 16 bytes, or one the grouping gave as text, goes to dayText
            // instead, with -1 as the mark.
            if (line.dayText.isEmpty() && key.size() <= DayRun::KeyRoom) {
                std::memcpy(run.key, key.data(), size_t(key.size()));
                run.keySize = int(key.size());
            } else {
                run.keySize = -1;
                run.dayText = line.dayText.isEmpty() ? QString::fromLatin1(line.dayBytes) : std::move(line.dayText);
                // Takes off the trailing blank, as chopped(1) does for the byte key, so that both
                // forms compare equal as texts.
                run.dayText.chop(1);
            }
            run.date = QDate(line.year, line.month, line.day);
        }
        // Needs a run to exist: the first readable line of a piece must have come with newDay set.
        DayRun& run = read.runs.back();
        run.seconds += line.seconds;
        ++run.connections;
        if (volumes)
            addVolume(run.volume, volumes(firstLine + i));
        if (costs)
            run.cost.add(costs(firstLine + i));
    });
}

} // namespace

void readDayRuns(const history::HistoryLineList& lines, const platform::FormatSettings& settings, int currentYear,
                 const VolumeLookup& volumes, const Walk& walk, const std::function<void(PieceRuns&)>& take,
                 const CostLookup& costs) {
    const int threads = walk.threads > 0 ? walk.threads : history::pieceThreads();
    const qsizetype pieceBytes = walk.pieceBytes;
    const std::vector<history::HistoryLineList::Piece> pieces = lines.pieces(pieceBytes);
    const auto count = qsizetype(pieces.size());
    std::vector<qsizetype> firstLines(pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k)
        firstLines[k] = pieces[k].firstLine();
    // The volumes are looked up by the lines' indexes in the whole list, which pieces of lines not
    // indexed learn from a count of the lines before them.
    if ((volumes || costs) && count > 0 && firstLines.front() < 0) {
        qsizetype at = 0;
        size_t k = 0;
        history::walkInOrder<qsizetype>(
            count, threads, count,
            [&](qsizetype piece, qsizetype& n) {
                n = 0;
                pieces[size_t(piece)].forEachLine([&n](qsizetype, QByteArrayView) { ++n; });
            },
            [&](qsizetype n) {
                // Relies on the counts arriving in piece order: pieces of 3, 4 and 5 lines start
                // at 0, 3 and 7.
                firstLines[k++] = at;
                at += n;
            });
    }
    // Reading ahead is bounded by twice the threads, so 8 threads keep to 16 pieces, however long
    // the history is.
    history::walkInOrder<PieceRuns>(
        count, threads, 2 * qsizetype(threads),
        [&](qsizetype k, PieceRuns& read) {
            readPiece(lines, pieces[size_t(k)], firstLines[size_t(k)], settings, currentYear, volumes, costs, read);
        },
        take);
}

} // namespace report
