// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/monitor/Duration.h"

namespace monitor {

namespace {

// Converts between seconds and duration texts, and measures the time between two moments by way of
// such a text. Writing splits the seconds into hours, minutes and seconds, and each part carries
// its own sign. Reading takes character pairs at fixed places and gives nothing as soon as one
// pair fails. The absolute value is taken in 64 bits because the lowest 32-bit value has no
// positive counterpart.
QString part(std::int32_t value) {
    const QString digits = QStringLiteral("%1").arg(qAbs(qint64(value)), 2, 10, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

std::optional<int> pairValue(QChar first, QChar second) {
    // isDigit also accepts digits of other scripts, which the subtraction below would misread; the
    // upper bound keeps to 0 to 9.
    if (!second.isDigit() || second.unicode() > '9')
        return std::nullopt;
    const int low = second.unicode() - '0';
    if (first.unicode() >= '0' && first.unicode() <= '9')
        return (first.unicode() - '0') * 10 + low;
    if (first == QLatin1Char(' ') || first == QLatin1Char('+'))
        return low;
    if (first == QLatin1Char('-'))
        return -low;
    return std::nullopt;
}

} // namespace

QString secondsToDuration(std::int32_t seconds) {
    const std::int32_t minutesTotal = seconds / 60; // C++ division truncates towards zero
    // The remainder keeps the sign of the input: -65 gives -1 minute and -5 seconds.
    const std::int32_t secs = seconds - 60 * minutesTotal;
    const std::int32_t hours = minutesTotal / 60;
    const std::int32_t minutes = minutesTotal - 60 * hours;
    return part(hours) + QLatin1Char(':') + part(minutes) + QLatin1Char(':') + part(secs);
}

std::optional<std::int32_t> durationToSeconds(const QString& text) {
    // Guards the fixed indexes up to 7 below. Characters after the eighth are ignored.
    if (text.size() < 8)
        return std::nullopt;
    const auto hours = pairValue(text.at(0), text.at(1));
    if (!hours)
        return std::nullopt;
    const auto minutes = pairValue(text.at(3), text.at(4));
    if (!minutes)
        return std::nullopt;
    const auto secs = pairValue(text.at(6), text.at(7));
    if (!secs)
        return std::nullopt;
    // Pairs are not held to 59, so 00:75:00 gives 4500. The largest result, from 99:99:99, is
    // 362439, well within 32 bits.
    return *hours * 3600 + *minutes * 60 + *secs;
}

std::int32_t elapsedSeconds(platform::TDateTime earlier, platform::TDateTime later) {
    // A clock text always converts; 0 stands in should that ever change.
    return durationToSeconds(platform::clockText(later - earlier)).value_or(0);
}

} // namespace monitor
