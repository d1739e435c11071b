// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/status/StatusTexts.h"

#include "logic/monitor/Duration.h"

namespace status {

namespace {

// What the time label shows: the time of day, or the running connection's length.
platform::TDateTime shownTime(const StatusInput& in) {
    return in.elapsed ? double(*in.elapsed) / 86400.0 : in.now - in.connectStart;
}

qint64 clockSecond(const StatusInput& in) {
    return in.elapsed ? *in.elapsed : platform::timeOfDayMsecs(shownTime(in)) / 1000;
}

bool counting(const StatusInput& in) {
    return in.logging && in.timing;
}

} // namespace

StatusTexts statusTexts(const StatusInput& in) {
    StatusTexts out;
    out.clock = platform::clockText(shownTime(in));
    out.shown = in.totalSeconds;
    if (counting(in)) {
        // A total edited by hand may sit near the limit; wrap rather than overflow.
        const std::int64_t elapsed = in.elapsed ? *in.elapsed : monitor::elapsedSeconds(in.connectStart, in.now);
        out.shown = static_cast<std::int32_t>(static_cast<std::uint32_t>(elapsed) +
                                              static_cast<std::uint32_t>(in.totalSeconds));
        out.animate = true;
    }
    if (in.showTotal) {
        const QString duration = monitor::secondsToDuration(out.shown);
        out.caption =
            in.programTitle + QStringLiteral("     Total = ") + duration + QStringLiteral("  ") + in.connections;
        out.tip = in.programTitle + QStringLiteral("  Total = ") + duration;
    } else {
        out.caption = in.programTitle;
        out.tip = in.programTitle;
    }
    if (!in.allowance.isEmpty())
        out.tip += QLatin1Char('\n') + in.allowance;
    return out;
}

bool sameTexts(const StatusInput& a, const StatusInput& b) {
    if (clockSecond(a) != clockSecond(b) || a.timeSeparator != b.timeSeparator || a.showTotal != b.showTotal ||
        a.programTitle != b.programTitle || a.allowance != b.allowance)
        return false;
    if (counting(a) != counting(b))
        return false;
    if (!a.showTotal)
        return true;
    // With the total shown, the seconds it adds move with the clock's second, compared above.
    return a.totalSeconds == b.totalSeconds && a.connections == b.connections &&
           (!counting(a) || a.connectStart == b.connectStart);
}

} // namespace status
