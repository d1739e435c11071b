// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Walks through the history's lines in pieces (HistoryLineList::pieces) on several threads, with
// the pieces' results taken in order on the caller's: a report or a period's use over years of
// connections costs a fraction of one walk's time.

#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace history {

// The threads a walk takes: as many as the machine has, up to eight.
inline int pieceThreads() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// Whether a walk goes on after take(): what take() says where it says anything.
template <typename Take, typename Result> bool walkGoesOn(const Take& take, Result& result) {
    if constexpr (std::is_same_v<std::invoke_result_t<const Take&, Result&>, bool>) {
        return take(result);
    } else {
        take(result);
        return true;
    }
}

// make(k, result) for every k from 0 to count - 1, on up to `threads` threads, and take(result) of
// each on the calling thread in the order of k; no more than `ahead` results are made before they
// are taken. A result taken is handed to a later make() to fill again (make() empties it first),
// so that the memory it grew is used again rather than given back and faulted in anew. What
// make() or take() throws stops the others and is thrown on here.
template <typename Result, typename Make, typename Take>
void walkInOrder(qsizetype count, int threads, qsizetype ahead, const Make& make, const Take& take) {
    threads = int(std::min<qsizetype>(threads, count));
    if (threads <= 1) {
        Result result;
        for (qsizetype k = 0; k < count; ++k) {
            make(k, result);
            if (!walkGoesOn(take, result))
                return;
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
        if (!walkGoesOn(take, result))
            break;
    }
    {
        const std::lock_guard lock(mutex);
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace history
