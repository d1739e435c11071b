// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/report/ReportPeriod.h"

#include "logic/report/ReportFormat.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace report {

namespace {

// Renders one billing period and its running connection twice, as English lines for people and as
// JSON for scripts. The period's text starts with its dates and days left, then adds a line for a
// time or data limit that is set; the JSON writes an unset limit as null. A period ends at an
// exclusive moment, so the text shows the day before it (an end of 5 January reads 4 January)
// while the JSON gives the moment itself. The text and the JSON of the running connection share
// one test of whether it began inside the period, so they agree on what is counted.
QString lastDay(const allowance::BillingPeriod& period) {
    return QLocale(QLocale::English).toString(period.end.date().addDays(-1), QStringLiteral("d MMMM yyyy"));
}

// The caller passes the formatter for the limit's unit, so time and data share one wording. All
// values go into a single arg() call, which fills the markers in one pass and leaves a percent
// sign inside a value alone.
QString limitLine(const char* name, const allowance::LimitStatus& limit, QString (*text)(std::int64_t)) {
    // Beyond the limit nothing is left to share out over the days: what is over is the news.
    if (limit.over > 0)
        return QStringLiteral("%1 %2 of %3 (%4 %), %5 over; projected %6\n")
            .arg(QLatin1String(name), text(limit.used), text(limit.allowed), QString::number(limit.percent),
                 text(limit.over), text(limit.projected));
    // A limit used up exactly has 0 over and still takes this form.
    return QStringLiteral("%1 %2 of %3 (%4 %), %5 left, %6 a day; projected %7\n")
        .arg(QLatin1String(name), text(limit.used), text(limit.allowed), QString::number(limit.percent),
             text(limit.left), text(limit.dailyLeft), text(limit.projected));
}

// A missing count becomes null, so a script can tell it from a measured 0.
QByteArray number(std::optional<std::int64_t> value) {
    return value ? QByteArray::number(qint64(*value)) : QByteArrayLiteral("null");
}

QByteArray limitJson(const std::optional<allowance::LimitStatus>& limit) {
    if (!limit)
        return QByteArrayLiteral("null");
    return "{\"allowed\": " + QByteArray::number(qint64(limit->allowed)) +
           ", \"used\": " + QByteArray::number(qint64(limit->used)) +
           ", \"left\": " + QByteArray::number(qint64(limit->left)) +
           ", \"over\": " + QByteArray::number(qint64(limit->over)) +
           ", \"projected\": " + QByteArray::number(qint64(limit->projected)) +
           ", \"dailyLeft\": " + QByteArray::number(qint64(limit->dailyLeft)) +
           ", \"percent\": " + QByteArray::number(limit->percent) + "}";
}

// Whether the period holds the connection's start, as the period's use counts it.
bool inPeriod(const allowance::RunningConnection& running, const allowance::PeriodStatus& status) {
    // The start is inclusive and the end exclusive: a connection begun exactly at the period's end
    // is outside it.
    const QDateTime started = allowance::toLocalDateTime(running.start);
    return started >= status.period.start && started < status.period.end;
}

// A JSON string of the text, escaped as Qt's JSON writer escapes it.
QByteArray jsonString(const QString& text) {
    // The text is wrapped in an array because the document needs an array or object at its top;
    // cutting the first and last byte of ["ppp0"] leaves "ppp0" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

// Both other states give nothing even if `running` is set; an answered program may still give
// nothing, when it times no connection.
std::optional<allowance::RunningConnection> countedConnection(const LiveConnection& live) {
    if (live.program != LiveConnection::Program::Answered)
        return std::nullopt;
    return live.running;
}

QByteArray periodText(const allowance::PeriodStatus& status) {
    // The locale is fixed to English to match the English wording around the date. The leading
    // line feed below sets the period apart from the table above it.
    const QString start = QLocale(QLocale::English).toString(status.period.start.date(), QStringLiteral("d MMMM yyyy"));
    QString text = QStringLiteral("\nPeriod %1 to %2, %3 %4 left\n")
                       .arg(start, lastDay(status.period), QString::number(status.daysLeft),
                            status.daysLeft == 1 ? QStringLiteral("day") : QStringLiteral("days"));
    if (status.time)
        text += limitLine("Time", *status.time, &allowance::allowanceDuration);
    if (status.data)
        text += limitLine("Data", *status.data, &allowance::allowanceSize);
    return text.toUtf8();
}

QByteArray periodJson(const allowance::PeriodStatus& status) {
    return "{\"start\": \"" + isoTime(status.period.start) + "\", \"end\": \"" + isoTime(status.period.end) +
           "\", \"daysLeft\": " + QByteArray::number(status.daysLeft) +
           ", \"usedSeconds\": " + QByteArray::number(qint64(status.usedSeconds)) +
           ", \"usedBytes\": " + number(status.usedBytes) +
           ", \"projectedSeconds\": " + QByteArray::number(qint64(status.projectedSeconds)) +
           ", \"projectedBytes\": " + number(status.projectedBytes) + ", \"time\": " + limitJson(status.time) +
           ", \"data\": " + limitJson(status.data) + "}";
}

QByteArray periodJson(const allowance::PeriodStatus& status, const LiveConnection& live) {
    QByteArray json = periodJson(status);
    // Inserts just before the closing brace, so the shorter overload must end with that brace and
    // nothing after it, not even a line end.
    json.insert(json.size() - 1, ", \"running\": " + liveJson(live, status));
    return json;
}

QByteArray liveText(const LiveConnection& live, const allowance::PeriodStatus& status) {
    switch (live.program) {
    case LiveConnection::Program::Absent:
        return "No connection is running: Konnarit is not running.\n";
    case LiveConnection::Program::OtherHistory:
        return "The running Konnarit writes another history: its connection is not counted.\n";
    case LiveConnection::Program::Answered:
        break;
    }
    if (!live.running)
        return "No connection is running.\n";
    const allowance::RunningConnection& running = *live.running;
    const QString since =
        QLocale(QLocale::English)
            .toString(allowance::toLocalDateTime(running.start), QStringLiteral("d MMMM yyyy HH:mm:ss"));
    QString text =
        QStringLiteral("Running: %1 since %2, %3").arg(live.name, since, allowance::allowanceDuration(running.seconds));
    // Without a byte count the volume is left out rather than shown as 0.
    if (running.bytes)
        text += QStringLiteral(" and %1").arg(allowance::allowanceSize(*running.bytes));
    // A connection begun before the period is still shown, with the reason it does not count.
    text += inPeriod(running, status) ? QStringLiteral(" counted\n")
                                      : QStringLiteral(", not counted: it began before the period\n");
    return text.toUtf8();
}

QByteArray liveJson(const LiveConnection& live, const allowance::PeriodStatus& status) {
    // Absent, another history and nothing timed all become the same null here; only the text tells
    // them apart. A connection begun before the period still gives an object, with "counted"
    // false.
    const std::optional<allowance::RunningConnection> running = countedConnection(live);
    if (!running)
        return QByteArrayLiteral("null");
    return "{\"name\": " + jsonString(live.name) + ", \"start\": \"" +
           isoTime(allowance::toLocalDateTime(running->start)) +
           "\", \"seconds\": " + QByteArray::number(qint64(running->seconds)) +
           ", \"bytes\": " + number(running->bytes) +
           ", \"counted\": " + (inPeriod(*running, status) ? "true" : "false") + "}";
}

} // namespace report
