// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/report/Report.h"

#include "logic/history/HistoryGrouping.h"
#include "logic/report/DayRuns.h"
#include "platform/LocalTime.h"

#include <QTime>

#include <cstdlib>
#include <cstring>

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

// One row a connection, line by line.
void buildConnections(Report& report, const history::HistoryLineList& lines, const Query& query,
                      const platform::FormatSettings& settings, int currentYear, const VolumeLookup& volumes,
                      const ConnectionSink& sink) {
    history::HistoryGrouping grouping(lines, settings, currentYear);
    QDate date;
    bool inRange = false;
    lines.forEachLine([&](qsizetype i, QByteArrayView bytes) {
        history::GroupedLine& line = grouping.read(i, bytes);
        if (!line.error.isEmpty()) {
            report.skipped.append(SkippedLine{i + 1, history::decodeLine(bytes), line.error});
            return;
        }
        if (line.newDay) {
            date = QDate(line.year, line.month, line.day);
            inRange = (!query.begin || date >= *query.begin) && (!query.end || date <= *query.end);
        }
        if (!inRange)
            return;

        const std::optional<Volume> volume = volumes ? volumes(i) : std::nullopt;
        report.seconds += line.seconds;
        ++report.connectionCount;
        addVolume(report.volume, volume);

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
    });
}

// The text of a run's date key.
QString keyText(const DayRun& run) {
    return run.keySize < 0 ? run.dayText : QString::fromLatin1(run.key, run.keySize);
}

// Whether two runs have the same date key, as texts.
bool sameKey(const DayRun& a, const DayRun& b) {
    if (a.keySize >= 0 && b.keySize >= 0)
        return QByteArrayView(a.key, a.keySize) == QByteArrayView(b.key, b.keySize);
    return keyText(a) == keyText(b);
}

// A day row's text made anew in the memory of the one before where it fits: a days report has a
// row for every day of years.
void setKeyText(QString& text, const DayRun& run) {
    if (run.keySize < 0)
        text = run.dayText;
    else
        text = QLatin1StringView(run.key, run.keySize);
}

// One row a month or a day, from the lines' runs of one day: a run goes on with the last one taken
// when its piece starts with the same day, and a new day goes on with the same month when its
// month's text is the same, as one walk through the lines groups them.
void buildDays(Report& report, const history::HistoryLineList& lines, const Query& query,
               const platform::FormatSettings& settings, int currentYear, const VolumeLookup& volumes,
               const DaySink& daySink, const Walk& walk) {
    // The day and month the runs are in, and whether their rows were started: a month's row
    // starts with its first day in the query's range.
    QString monthText;
    DayRun day; // the key and date of the last day taken
    bool anyTaken = false;
    bool inRange = false;
    bool monthRowOpen = false;
    bool dayRowOpen = false;
    qsizetype linesBefore = 0;
    // The day row being summed; a sink gets each in turn, and the next is made in its memory.
    DayRow row;
    bool rowMade = false;
    const auto giveRow = [&] {
        if (daySink)
            daySink(row);
        else
            report.days.append(row);
    };

    const auto take = [&](PieceRuns& piece) {
        for (SkippedLine& skipped : piece.skipped) {
            skipped.line += linesBefore;
            report.skipped.append(std::move(skipped));
        }
        linesBefore += piece.lines;
        for (size_t r = 0; r < piece.runs.size(); ++r) {
            DayRun& run = piece.runs[r];
            bool newDay = true;
            bool newMonth = run.newMonth;
            if (r == 0) {
                newDay = !anyTaken || !sameKey(run, day);
                newMonth = newDay && (!anyTaken || run.monthText != monthText);
            }
            anyTaken = true;
            if (newMonth) {
                monthText = std::move(run.monthText);
                monthRowOpen = false;
            }
            if (newDay) {
                day.date = run.date;
                day.keySize = run.keySize;
                if (run.keySize > 0)
                    std::memcpy(day.key, run.key, size_t(run.keySize));
                day.dayText = std::move(run.dayText);
                const QDate& date = day.date;
                inRange = (!query.begin || date >= *query.begin) && (!query.end || date <= *query.end);
                dayRowOpen = false;
            }
            if (!inRange)
                continue;

            report.seconds += run.seconds;
            report.connectionCount += run.connections;
            addVolume(report.volume, run.volume);
            report.cost.add(run.cost);

            if (query.kind == Kind::Months) {
                if (!monthRowOpen) {
                    report.months.append(
                        MonthRow{monthText, day.date.year(), day.date.month(), 0, 0, 0, std::nullopt, CostSum{}});
                    monthRowOpen = true;
                }
                if (!dayRowOpen) {
                    ++report.months.last().days;
                    dayRowOpen = true;
                }
                report.months.last().seconds += run.seconds;
                report.months.last().connections += run.connections;
                addVolume(report.months.last().volume, run.volume);
                report.months.last().cost.add(run.cost);
            } else {
                if (!dayRowOpen) {
                    // Given away once it is whole, when the next one opens.
                    if (rowMade)
                        giveRow();
                    setKeyText(row.text, day);
                    row.date = day.date;
                    row.seconds = 0;
                    row.connections = 0;
                    row.volume.reset();
                    row.cost = {};
                    rowMade = dayRowOpen = true;
                }
                row.seconds += run.seconds;
                row.connections += run.connections;
                addVolume(row.volume, run.volume);
                row.cost.add(run.cost);
            }
        }
    };
    readDayRuns(lines, settings, currentYear, volumes, walk, take, query.costs);
    if (rowMade)
        giveRow();
}

Report build(const history::HistoryLineList& lines, const Query& query, const platform::FormatSettings& settings,
             int currentYear, const VolumeLookup& volumes, const ConnectionSink& sink, const DaySink& daySink,
             const Walk& walk = {}) {
    Report report;
    report.kind = query.kind;
    report.query = query;
    report.volumesRead = bool(volumes);
    report.costsRead = bool(query.costs);
    if (query.kind == Kind::Connections)
        buildConnections(report, lines, query, settings, currentYear, volumes, sink);
    else
        buildDays(report, lines, query, settings, currentYear, volumes, daySink, walk);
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

Report buildReport(const history::HistoryLineList& lines, const Query& query, const platform::FormatSettings& settings,
                   int currentYear, const VolumeLookup& volumes, const DaySink& sink, const Walk& walk) {
    return build(lines, query, settings, currentYear, volumes, {}, sink, walk);
}

} // namespace report
