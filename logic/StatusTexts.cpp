// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/StatusTexts.h"

#include "logic/Duration.h"

namespace logic {

namespace {

// Builds the clock, caption and tip texts from one input, and tells whether two inputs would give
// the same texts. statusTexts() makes them; sameTexts() compares the inputs instead, so whatever
// statusTexts() newly depends on must be compared there too. Both take the total as running only
// while logging and timing are both on.
qint64 clockSecond(const StatusInput& in) {
    return platform::timeOfDayMsecs(in.now - in.connectStart) / 1000;
}

bool counting(const StatusInput& in) {
    return in.logging && in.timing;
}

} // namespace

StatusTexts statusTexts(const StatusInput& in) {
    StatusTexts out;
    out.clock = platform::clockText(in.now - in.connectStart);
    // The stored total is shown as it is unless the connection counts: 3600 stored and 90 elapsed
    // then show 3690.
    out.shown = in.totalSeconds;
    if (counting(in)) {
        // A total edited by hand may sit near the limit; wrap rather than overflow.
        out.shown =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(monitor::elapsedSeconds(in.connectStart, in.now)) +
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
    // Without the total the caption is the title alone, so totals and connections cannot change a
    // text.
    if (!a.showTotal)
        return true;
    // With the total shown, the seconds it adds move with the clock's second, compared above.
    return a.totalSeconds == b.totalSeconds && a.connections == b.connections &&
           (!counting(a) || a.connectStart == b.connectStart);
}

} // namespace logic
