// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/report/DayRuns.h"

#include "logic/history/HistoryGrouping.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace report {

namespace {

void addVolume(std::optional<Volume>& sum, const std::optional<Volume>& volume) {
    if (!volume)
        return;
    if (sum)
        *sum += *volume;
    else
        sum = volume;
}

// make(k, result) for every k from 0 to count - 1, on up to `threads` threads, and take(result) of
// each on the calling thread in the order of k; no more than `ahead` results are made before they
// are taken. A result taken is handed to a later make() to fill again (make() empties it first),
// so that the memory it grew is used again rather than given back and faulted in anew. What
// make() or take() throws stops the others and is thrown on here.
template <typename Result, typename Make, typename Take>
void inOrder(qsizetype count, int threads, qsizetype ahead, const Make& make, const Take& take) {
    threads = int(std::min<qsizetype>(threads, count));
    if (threads <= 1) {
        Result result;
        for (qsizetype k = 0; k < count; ++k) {
            make(k, result);
            take(result);
        }
        return;
    }
    std::mutex mutex;
    // A worker waits for room ahead, the caller for the result it takes next: each is woken alone.
    std::condition_variable room, made;
    std::vector<std::optional<Result>> results(static_cast<size_t>(count));
    std::vector<Result> spare;
    qsizetype next = 0;  // the next k to make
    qsizetype taken = 0; // results taken so far
    bool stop = false;
    std::exception_ptr failure;
    const auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            room.wait(lock, [&] { return stop || next >= count || next < taken + ahead; });
            if (stop || next >= count)
                return;
            const qsizetype k = next++;
            Result result;
            if (!spare.empty()) {
                result = std::move(spare.back());
                spare.pop_back();
            }
            lock.unlock();
            std::exception_ptr error;
            try {
                make(k, result);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error) {
                if (!failure)
                    failure = error;
                stop = true;
                room.notify_all();
                made.notify_one();
            } else {
                results[size_t(k)] = std::move(result);
                if (k == taken)
                    made.notify_one();
            }
        }
    };
    std::vector<std::thread> workers;
    // The workers are stopped and waited for however this ends.
    struct Join {
        std::vector<std::thread>& workers;
        std::mutex& mutex;
        std::condition_variable& room;
        bool& stop;
        ~Join() {
            {
                const std::lock_guard lock(mutex);
                stop = true;
            }
            room.notify_all();
            for (std::thread& worker : workers)
                worker.join();
        }
    } join{workers, mutex, room, stop};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(work);
    Result result;
    for (qsizetype k = 0; k < count; ++k) {
        {
            std::unique_lock lock(mutex);
            if (k > 0)
                spare.push_back(std::move(result));
            made.wait(lock, [&] { return stop || results[size_t(k)].has_value(); });
            if (!results[size_t(k)])
                break;
            result = std::move(*results[size_t(k)]);
            results[size_t(k)].reset();
            ++taken;
        }
        room.notify_one();
        take(result);
    }
    {
        const std::lock_guard lock(mutex);
        if (failure)
            std::rethrow_exception(failure);
    }
}

void readPiece(const history::HistoryLineList& lines, const history::HistoryLineList::Piece& piece, qsizetype firstLine,
               const platform::FormatSettings& settings, int currentYear, const VolumeLookup& volumes,
               const CostLookup& costs, PieceRuns& read) {
    read.runs.clear();
    read.skipped.clear();
    read.lines = 0;
    // A grouping of its own: the piece's first line opens a day and a month here, and the one who
    // takes the runs tells whether it goes on with the piece before.
    history::HistoryGrouping grouping(lines, settings, currentYear);
    grouping.leaveAsciiDayTexts();
    piece.forEachLine([&](qsizetype i, QByteArrayView bytes) {
        ++read.lines;
        history::GroupedLine& line = grouping.read(i, bytes);
        if (!line.error.isEmpty()) {
            read.skipped.append(SkippedLine{i + 1, history::decodeLine(bytes), line.error});
            return;
        }
        if (line.newDay) {
            DayRun& run = read.runs.emplace_back();
            run.newMonth = line.newMonth;
            if (line.newMonth)
                run.monthText = std::move(line.monthText);
            const QByteArrayView key = line.dayBytes.isEmpty() ? QByteArrayView() : line.dayBytes.chopped(1);
            if (line.dayText.isEmpty() && key.size() <= DayRun::KeyRoom) {
                std::memcpy(run.key, key.data(), size_t(key.size()));
                run.keySize = int(key.size());
            } else {
                run.keySize = -1;
                run.dayText = line.dayText.isEmpty() ? QString::fromLatin1(line.dayBytes) : std::move(line.dayText);
                run.dayText.chop(1);
            }
            run.date = QDate(line.year, line.month, line.day);
        }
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
    const int threads = walk.threads > 0 ? walk.threads : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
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
        inOrder<qsizetype>(
            count, threads, count,
            [&](qsizetype piece, qsizetype& n) {
                n = 0;
                pieces[size_t(piece)].forEachLine([&n](qsizetype, QByteArrayView) { ++n; });
            },
            [&](qsizetype n) {
                firstLines[k++] = at;
                at += n;
            });
    }
    inOrder<PieceRuns>(
        count, threads, 2 * qsizetype(threads),
        [&](qsizetype k, PieceRuns& read) {
            readPiece(lines, pieces[size_t(k)], firstLines[size_t(k)], settings, currentYear, volumes, costs, read);
        },
        take);
}

} // namespace report
