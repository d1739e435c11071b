// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Clock.h"

#include <ctime>

namespace platform {

namespace {

std::function<std::int64_t()>& bootClockFunction() {
    static std::function<std::int64_t()> clock;
    return clock;
}

} // namespace

std::int64_t bootClockMsecs() {
    if (bootClockFunction())
        return bootClockFunction()();
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void setBootClock(std::function<std::int64_t()> clock) {
    bootClockFunction() = std::move(clock);
}

ClockReading readClocks() {
    return {now(), bootClockMsecs()};
}

} // namespace platform
