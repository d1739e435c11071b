// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/BillingPeriod.h"

#include "logic/history/ByteScan.h"
#include "logic/history/HistoryGrouping.h"
#include "logic/history/HistoryTree.h"
#include "logic/history/PieceWalk.h"
#include "logic/usage/Volume.h"
#include "platform/Errors.h"
#include "platform/LocalTime.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace allowance {

namespace {

QDate resetDate(int year, int month, int resetDay) {
    return QDate(year, month, std::min(resetDay, QDate(year, month, 1).daysInMonth()));
}

QDateTime startOfDay(QDate date) {
    return platform::localDateTime(date, QTime(0, 0));
}

} // namespace

BillingPeriod billingPeriod(int resetDay, const QDateTime& now) {
    resetDay = std::clamp(resetDay, 1, 31);
    const QDate today = now.toLocalTime().date();
    QDate start = resetDate(today.year(), today.month(), resetDay);
    if (today < start) {
        const QDate before = today.addMonths(-1);
        start = resetDate(before.year(), before.month(), resetDay);
    }
    const QDate after = QDate(start.year(), start.month(), 1).addMonths(1);
    return {startOfDay(start), startOfDay(resetDate(after.year(), after.month(), resetDay))};
}

QDateTime toLocalDateTime(platform::TDateTime value) {
    int year, month, day;
    platform::decodeDate(value, year, month, day);
    return platform::localDateTime(QDate(year, month, day),
                                   QTime::fromMSecsSinceStartOfDay(int(platform::timeOfDayMsecs(value))));
}

platform::TDateTime fromLocalDateTime(const QDateTime& value) {
    return platform::fromQDateTime(value.toLocalTime());
}

// used × length / elapsed, rounded, without overflow for any count of bytes.
std::int64_t atPace(std::int64_t used, std::int64_t elapsed, std::int64_t length) {
    if (elapsed <= 0)
        return used;
    const __int128 product = static_cast<__int128>(used) * length;
    return static_cast<std::int64_t>((product + elapsed / 2) / elapsed);
}

LimitStatus limitStatus(std::int64_t allowed, std::int64_t used, std::int64_t projected, int daysLeft) {
    LimitStatus limit;
    limit.allowed = allowed;
    limit.used = used;
    limit.left = std::max<std::int64_t>(0, allowed - used);
    limit.over = std::max<std::int64_t>(0, used - allowed);
    limit.projected = projected;
    limit.dailyLeft = daysLeft > 0 ? limit.left / daysLeft : limit.left;
    const __int128 percent = static_cast<__int128>(used) * 100 / allowed;
    limit.percent = static_cast<int>(std::min<__int128>(percent, 1000000));
    return limit;
}

namespace {

// What the lines of one piece used: those after the last line in it that started before the
// period, or all of them where none did.
struct PieceUse {
    PeriodUse use;
    bool beforeThePeriod = false; // a line of the piece started before the period
};

void add(PeriodUse& use, const PeriodUse& more) {
    use.seconds += more.seconds;
    use.connections += more.connections;
    use.unreadLines += more.unreadLines;
    if (more.bytes)
        use.bytes = use.bytes.value_or(0) + *more.bytes;
}

} // namespace

PeriodUse periodUse(const BillingPeriod& period, const history::HistoryLineList& lines, const LineBytes& bytesOf,
                    const platform::FormatSettings& settings, const ConnectionFilter& counts) {
    const platform::TDateTime start = fromLocalDateTime(period.start);
    const platform::TDateTime end = fromLocalDateTime(period.end);
    const int year = period.start.date().year();
    // A line that starts on a day from the period's end on is passed over on its date key alone.
    const platform::TDateTime endDay = std::ceil(end);
    // The bytes are found by the lines' places, which an index gives each piece.
    if (bytesOf)
        (void)lines.size();
    // The lines are read back from the last to the first that started before the period, in
    // pieces, on several threads where there are many: a history's lines may run on past the
    // period, years of them. The patterns of the plans are matched on the caller's thread alone.
    constexpr qsizetype FirstPiece = 64 * 1024;
    constexpr qsizetype LargestPiece = 256 * 1024;
    const std::vector<history::HistoryLineList::Piece> pieces = lines.piecesFromTheEnd(FirstPiece, LargestPiece);
    const int threads = counts ? 1 : history::pieceThreads();
    PeriodUse use;
    qsizetype firstPiece = 0;
    const auto readPiece = [&](qsizetype k, PieceUse& read) {
        read = {};
        const history::HistoryLineList::Piece& piece = pieces[size_t(firstPiece + k)];
        // The date key of the last line passed over: the lines of one day follow each other, and
        // the key alone decides.
        QByteArrayView passedKey;
        piece.forEachLine([&](qsizetype i, QByteArrayView line) {
            const QByteArrayView key = history::scan::dayBytes(line);
            if (!passedKey.isEmpty() && key == passedKey)
                return;
            if (const std::optional<platform::TDateTime> day = history::quickLineDate(line, settings, year);
                day && *day >= endDay) {
                passedKey = key;
                return;
            }
            history::LineTimes times;
            try {
                times = history::readLineTimes(line, settings, year);
            } catch (const platform::ConvertError&) {
                ++read.use.unreadLines;
                return;
            }
            if (times.start < start) {
                // The walk back stops here: nothing before this line counts.
                read.use = {};
                read.beforeThePeriod = true;
                return;
            }
            if (times.start >= end)
                return;
            if (counts && !counts(history::splitHistoryLine(history::decodeLine(line)).connection))
                return;
            read.use.seconds += times.seconds;
            ++read.use.connections;
            if (bytesOf) {
                if (const std::optional<std::int64_t> bytes = bytesOf(piece.firstLine() + i, line))
                    read.use.bytes = read.use.bytes.value_or(0) + *bytes;
            }
        });
    };
    bool goOn = true;
    const auto take = [&](PieceUse& read) {
        add(use, read.use);
        return goOn = !read.beforeThePeriod;
    };
    // The last piece alone first, here: most walks end in it, and start no thread.
    history::walkInOrder<PieceUse>(std::min<qsizetype>(1, qsizetype(pieces.size())), 1, 1, readPiece, take);
    firstPiece = 1;
    if (goOn && pieces.size() > 1)
        history::walkInOrder<PieceUse>(qsizetype(pieces.size()) - 1, threads, 2 * qsizetype(threads), readPiece, take);
    return use;
}

std::int64_t billedBytes(const usage::Volume& volume) {
    constexpr std::uint64_t most = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t received = std::min(volume.received, most);
    const std::uint64_t sent = std::min(volume.sent, most - received);
    return std::int64_t(received + sent);
}

LineBytes billedBytes(usage::LineVolumes volumes) {
    if (volumes.isEmpty())
        return {};
    return [volumes = std::move(volumes)](qsizetype index, QByteArrayView) -> std::optional<std::int64_t> {
        if (const std::optional<usage::Volume> volume = volumes.of(index))
            return billedBytes(*volume);
        return std::nullopt;
    };
}

PeriodBase periodBase(int resetDay, const QDateTime& now, const history::HistoryLineList& lines,
                      const LineBytes& bytesOf, const platform::FormatSettings& settings,
                      const ConnectionFilter& counts) {
    PeriodBase base;
    base.period = billingPeriod(resetDay, now);
    base.use = periodUse(base.period, lines, bytesOf, settings, counts);
    return base;
}

PeriodStatus periodStatus(const Allowance& allowance, const PeriodBase& base, const QDateTime& now,
                          const std::optional<RunningConnection>& running) {
    PeriodStatus status;
    status.period = base.period;
    PeriodUse use = base.use;
    if (now < base.period.start || now >= base.period.end) {
        status.period = billingPeriod(allowance.resetDay, now);
        use = {};
    }
    const BillingPeriod& period = status.period;
    if (running) {
        const QDateTime started = toLocalDateTime(running->start);
        if (started >= period.start && started < period.end) {
            use.seconds += running->seconds;
            if (running->bytes)
                use.bytes = use.bytes.value_or(0) + *running->bytes;
        }
    }
    status.elapsedSeconds = std::max<std::int64_t>(0, period.start.secsTo(now));
    status.lengthSeconds = period.start.secsTo(period.end);
    status.daysLeft = int(std::max<qint64>(1, now.toLocalTime().date().daysTo(period.end.date())));
    status.usedSeconds = use.seconds;
    status.usedBytes = use.bytes;
    status.projectedSeconds = atPace(use.seconds, status.elapsedSeconds, status.lengthSeconds);
    if (use.bytes)
        status.projectedBytes = atPace(*use.bytes, status.elapsedSeconds, status.lengthSeconds);
    if (allowance.seconds)
        status.time = limitStatus(*allowance.seconds, status.usedSeconds, status.projectedSeconds, status.daysLeft);
    if (allowance.bytes)
        status.data = limitStatus(*allowance.bytes, status.usedBytes.value_or(0), status.projectedBytes.value_or(0),
                                  status.daysLeft);
    return status;
}

PeriodStatus periodStatus(const Allowance& allowance, const history::HistoryLineList& lines, const LineBytes& bytesOf,
                          const QDateTime& now, const std::optional<RunningConnection>& running,
                          const platform::FormatSettings& settings) {
    return periodStatus(allowance, periodBase(allowance.resetDay, now, lines, bytesOf, settings), now, running);
}

QString allowanceDuration(std::int64_t seconds) {
    const QChar zero = QLatin1Char('0');
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    seconds = seconds < 0 ? -seconds : seconds;
    return sign + QStringLiteral("%1:%2:%3")
                      .arg(seconds / 3600)
                      .arg(seconds / 60 % 60, 2, 10, zero)
                      .arg(seconds % 60, 2, 10, zero);
}

QString allowanceSize(std::int64_t bytes) {
    if (bytes < 0)
        return QLatin1Char('-') + usage::sizeText(0 - std::uint64_t(bytes));
    return usage::sizeText(std::uint64_t(bytes));
}

QString periodEndText(const BillingPeriod& period) {
    // The month's English name, as the sentence it ends is English.
    return QLocale(QLocale::English).toString(period.end.date(), QStringLiteral("d MMMM"));
}

QString allowanceTipText(const PeriodStatus& status) {
    const auto line = [](const char* name, const LimitStatus& limit, QString (*text)(std::int64_t)) {
        const QString over = limit.over > 0 ? text(limit.over) + QStringLiteral(" over, ") : QString();
        return QStringLiteral("%1 %2 of %3, %4projected %5")
            .arg(QLatin1String(name), text(limit.used), text(limit.allowed), over, text(limit.projected));
    };
    QStringList lines;
    if (status.time)
        lines.append(line("Time", *status.time, &allowanceDuration));
    // Bytes only where some were recorded: "0 bytes" would read as a fact.
    if (status.data && status.usedBytes)
        lines.append(line("Data", *status.data, &allowanceSize));
    return lines.join(QLatin1Char('\n'));
}

} // namespace allowance
