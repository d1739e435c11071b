// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/report/Report.h"

#include "logic/history/HistoryGrouping.h"
#include "platform/LocalTime.h"

#include <QTime>

#include <cstdlib>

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

} // namespace

QList<QDateTime> readLocalMoments(const QString& text, const platform::FormatSettings& settings, int currentYear) {
    // The date, then one blank and the time unless the time is midnight.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const auto date = platform::tryParseDate(blank < 0 ? text : text.left(blank), settings, currentYear);
    if (!date)
        return {};
    platform::TDateTime time = 0;
    if (blank >= 0) {
        const auto parsed = platform::tryParseTime(text.mid(blank + 1), settings);
        if (!parsed)
            return {};
        time = *parsed;
    }
    int year, month, day;
    platform::decodeDate(*date, year, month, day);
    const QDate localDate(year, month, day);
    const QTime localTime = QTime::fromMSecsSinceStartOfDay(int(platform::timeOfDayMsecs(time)));
    QList<QDateTime> moments = platform::localMoments(localDate, localTime);
    if (moments.isEmpty())
        moments.append(platform::localDateTime(localDate, localTime));
    return moments;
}

LineMoments resolveLineMoments(const QList<QDateTime>& starts, const QList<QDateTime>& ends, qint64 seconds) {
    // The texts are whole seconds and so is the duration; a minute covers their rounding and is
    // far from the hour that tells the two moments apart.
    constexpr qint64 Agreement = 60;
    LineMoments chosen;
    if (!starts.isEmpty())
        chosen.start = starts.first();
    if (!ends.isEmpty())
        chosen.end = ends.first();
    if (starts.size() < 2 && ends.size() < 2)
        return chosen;
    if (starts.isEmpty() || ends.isEmpty())
        return chosen;
    for (const QDateTime& start : starts) {
        for (const QDateTime& end : ends) {
            if (std::llabs(start.secsTo(end) - seconds) <= Agreement)
                return {start, end};
        }
    }
    return chosen;
}

namespace {

Report build(const history::HistoryLineList& lines, const Query& query, const platform::FormatSettings& settings,
             int currentYear, const VolumeLookup& volumes, const ConnectionSink& sink, const DaySink& daySink) {
    Report report;
    report.kind = query.kind;
    report.query = query;
    report.volumesRead = bool(volumes);
    report.costsRead = bool(query.costs);
    history::HistoryGrouping grouping(lines, settings, currentYear);

    // The day and month the lines are in, and whether their rows were started: a month's row
    // starts with its first day in the query's range.
    QString monthText;
    int year = 0, month = 0;
    QString dayText;
    QDate date;
    bool inRange = false;
    bool monthRowOpen = false;
    bool dayRowOpen = false;

    lines.forEachLine([&](qsizetype i, QByteArrayView bytes) {
        history::GroupedLine& line = grouping.read(i, bytes);
        if (!line.error.isEmpty()) {
            report.skipped.append(SkippedLine{i + 1, history::decodeLine(bytes), line.error});
            return;
        }
        if (line.newMonth) {
            monthText = std::move(line.monthText);
            monthRowOpen = false;
        }
        if (line.newDay) {
            year = line.year;
            month = line.month;
            date = QDate(line.year, line.month, line.day);
            dayText = std::move(line.dayText);
            dayText.chop(1);
            inRange = (!query.begin || date >= *query.begin) && (!query.end || date <= *query.end);
            dayRowOpen = false;
        }
        if (!inRange)
            return;

        const std::optional<Volume> volume = volumes ? volumes(i) : std::nullopt;
        report.seconds += line.seconds;
        ++report.connectionCount;
        addVolume(report.volume, volume);

        switch (query.kind) {
        case Kind::Months:
            if (!monthRowOpen) {
                report.months.append(MonthRow{monthText, year, month, 0, 0, 0, std::nullopt});
                monthRowOpen = true;
            }
            if (!dayRowOpen) {
                ++report.months.last().days;
                dayRowOpen = true;
            }
            report.months.last().seconds += line.seconds;
            ++report.months.last().connections;
            addVolume(report.months.last().volume, volume);
            break;
        case Kind::Days:
            if (!dayRowOpen) {
                // Given away once it is whole, when the next one opens.
                if (daySink && !report.days.isEmpty())
                    daySink(report.days.takeLast());
                report.days.append(DayRow{dayText, date, 0, 0, std::nullopt});
                dayRowOpen = true;
            }
            report.days.last().seconds += line.seconds;
            ++report.days.last().connections;
            addVolume(report.days.last().volume, volume);
            break;
        case Kind::Connections: {
            ConnectionRow row;
            row.line = i + 1;
            row.fields = history::splitHistoryLine(history::decodeLine(bytes));
            row.seconds = line.seconds;
            const LineMoments moments =
                resolveLineMoments(readLocalMoments(row.fields.start, settings, currentYear),
                                   readLocalMoments(row.fields.end, settings, currentYear), row.seconds);
            row.start = moments.start;
            row.end = moments.end;
            row.volume = volume;
            if (query.costs)
                row.cost = query.costs(i);
            if (sink)
                sink(row);
            else
                report.connections.append(std::move(row));
            break;
        }
        }
    });
    if (daySink && !report.days.isEmpty())
        daySink(report.days.takeLast());
    return report;
}

} // namespace

Report buildReport(const history::HistoryLineList& lines, const Query& query, const platform::FormatSettings& settings,
                   int currentYear, const VolumeLookup& volumes) {
    return build(lines, query, settings, currentYear, volumes, {}, {});
}

Report buildReport(const history::HistoryLineList& lines, const Query& query, const platform::FormatSettings& settings,
                   int currentYear, const VolumeLookup& volumes, const ConnectionSink& sink) {
    return build(lines, query, settings, currentYear, volumes, sink, {});
}

Report buildReport(const history::HistoryLineList& lines, const Query& query, const platform::FormatSettings& settings,
                   int currentYear, const VolumeLookup& volumes, const DaySink& sink) {
    return build(lines, query, settings, currentYear, volumes, {}, sink);
}

} // namespace report
