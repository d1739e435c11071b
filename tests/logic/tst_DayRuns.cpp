// SPDX-License-Identifier: GPL-3.0-or-later
// A months or days report read in pieces on several threads is the report one walk through the
// lines makes, whatever the pieces cut through: a day, a month, a line that cannot be read.
#include "logic/report/DayRuns.h"
#include "logic/report/Report.h"
#include "logic/report/ReportFormat.h"
#include "platform/DateTime.h"

#include <QTest>
#include <QTimeZone>

#include <stdexcept>

using namespace report;
using platform::FormatSettings;

namespace {

FormatSettings britishSettings() {
    FormatSettings s;
    using F = FormatSettings::Field;
    s.shortDate = {{F::Day, 2}, {F::Month, 2}, {F::Year, 4}};
    s.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    return s;
}

// Lines that test the grouping where a piece may end: many lines of one day, a line across
// midnight, a start at midnight (no time), a day and a month that come back after others, lines
// that cannot be read between lines of one day and at the very start, a NUL in a line, a lone CR
// and a lone LF as line ends, a name in Latin-1, a day key of another form, and a last line with
// no line end.
const char FixtureBytes[] = "not a line at all\r\n"
                            "30/08/2026 10:00:00  30/08/2026 10:30:00  00:30:00  A\r\n"
                            "31/08/2026 23:30:00  01/09/2026 00:30:00  01:00:00  A\r\n"
                            "01/09/2026 08:00:00  01/09/2026 08:00:10  00:00:10  B\r\n"
                            "01/09/2026 09:00:00  01/09/2026 09:00:20  00:00:20  B\r\n"
                            "01/09/2026 10:00:00  01/09/2026 10:00:30  00:00:30  B\r\n"
                            "01/09/2026 11:00:00  01/09/2026 11:00:40  00:00:40  B\r\n"
                            "01/09/2026 12:00:00  01/09/2026 12:00:50  00:00:50  B\r\n"
                            "01/09/2026 13:00:00  01/09/2026 13:00:60  00:00:xx  B\r\n"
                            "01/09/2026 14:00:00  01/09/2026 14:01:00  00:01:00  B\r\n"
                            "02/09/2026  02/09/2026 01:00:00  01:00:00  C\r"
                            "02/09/2026 05:00:00  02/09/2026 05:00:05  00:00:05  C\n"
                            "01/09/2026 18:00:00  01/09/2026 18:00:07  00:00:07  back\r\n"
                            "03/09/2026 07:00:00  03/09/2026 07:00:01  00:00:01  D\0E\r\n"
                            "31/08/2026 06:00:00  31/08/2026 07:00:00  01:00:00  August again\r\n"
                            "04/09/2026 07:00:00  04/09/2026 07:00:02  00:00:02  Caf\xe9\r\n"
                            "4/9/2026 08:00:00  4/9/2026 08:00:02  00:00:02  short key\r\n"
                            "4/9/2026 09:00:00  4/9/2026 09:00:02  00:00:02  short key\r\n"
                            "32/09/2026 07:00:00  32/09/2026 07:00:02  00:00:02  no such day\r\n"
                            "05/10/2026 07:00:00  05/10/2026 07:00:03  00:00:03  October\r\n"
                            "05/10/2026 08:00:00  05/10/2026 08:00:03  00:00:03  October";
const QByteArray Fixture(FixtureBytes, sizeof FixtureBytes - 1);

// What a report says, in one text: the document for scripts, the table for people, the lines
// passed over and why.
QByteArray everything(const Report& made, const FormatSettings& settings) {
    QByteArray text =
        formatJson(made, QStringLiteral("Monitor.log"), QStringLiteral("Monitor.usage")) + formatText(made, settings);
    for (const SkippedLine& skipped : made.skipped)
        text += QByteArray::number(skipped.line) + ": " + skipped.text.toUtf8() + ": " + skipped.reason.toUtf8() + "\n";
    return text;
}

// A volume for every third line, as a usage file beside the history gives.
std::optional<Volume> everyThird(qsizetype line) {
    if (line % 3 != 0)
        return std::nullopt;
    return Volume{std::uint64_t(1000 + line), std::uint64_t(line)};
}

} // namespace

class TestDayRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void piecesMakeTheReportOfOneWalk_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<qsizetype>("pieceBytes");
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("indexed");
        QTest::addColumn<bool>("volumes");
        QTest::addColumn<bool>("range");
        for (const Kind kind : {Kind::Months, Kind::Days}) {
            for (const qsizetype bytes : {qsizetype(1), qsizetype(60), qsizetype(200), qsizetype(1000)}) {
                for (const int threads : {1, 3, 8}) {
                    const char* kindName = kind == Kind::Months ? "months" : "days";
                    const QByteArray name = QByteArray(kindName) + ", pieces of " + QByteArray::number(bytes) +
                                            " bytes, " + QByteArray::number(threads) + " threads";
                    QTest::newRow(name.constData()) << kind << bytes << threads << false << false << false;
                    QTest::newRow((name + ", with volumes").constData())
                        << kind << bytes << threads << false << true << false;
                    QTest::newRow((name + ", lines indexed, with volumes").constData())
                        << kind << bytes << threads << true << true << false;
                    QTest::newRow((name + ", 31 August to 2 September").constData())
                        << kind << bytes << threads << false << true << true;
                }
            }
        }
    }

    void piecesMakeTheReportOfOneWalk() {
        QFETCH(Kind, kind);
        QFETCH(qsizetype, pieceBytes);
        QFETCH(int, threads);
        QFETCH(bool, indexed);
        QFETCH(bool, volumes);
        QFETCH(bool, range);
        const FormatSettings settings = britishSettings();
        const history::HistoryLineList lines = history::HistoryLineList::fromFileBytes(Fixture);
        if (indexed)
            QCOMPARE(lines.size(), 21);
        Query query{kind, {}, {}};
        if (range) {
            query.begin = QDate(2026, 8, 31);
            query.end = QDate(2026, 9, 2);
        }
        const VolumeLookup lookup = volumes ? VolumeLookup(&everyThird) : VolumeLookup();
        const Walk oneWalk{qsizetype(1) << 30, 1};
        const Report whole = buildReport(lines, query, settings, 2026, lookup, DaySink(), oneWalk);
        // The fixture's lines all count in the whole walk, or are named.
        QCOMPARE(whole.skipped.size(), 3);
        QCOMPARE(whole.skipped.first().line, 1);
        QCOMPARE(whole.skipped.last().line, 19);
        const Report pieces = buildReport(lines, query, settings, 2026, lookup, DaySink(), Walk{pieceBytes, threads});
        QCOMPARE(everything(pieces, settings), everything(whole, settings));
    }

    // The rows given to a sink are the rows of the report, in order, each once it is whole.
    void piecesGiveTheDaysToASinkInOrder() {
        const FormatSettings settings = britishSettings();
        const history::HistoryLineList lines = history::HistoryLineList::fromFileBytes(Fixture);
        const Query query{Kind::Days, {}, {}};
        const Report whole = buildReport(lines, query, settings, 2026, {}, DaySink(), Walk{qsizetype(1) << 30, 1});
        QList<DayRow> given;
        const Report made = buildReport(lines, query, settings, 2026, {},
                                        DaySink([&given](const DayRow& row) { given.append(row); }), Walk{1, 4});
        QVERIFY(made.days.isEmpty());
        QCOMPARE(given.size(), whole.days.size());
        for (qsizetype i = 0; i < given.size(); ++i) {
            QCOMPARE(given[i].text, whole.days[i].text);
            QCOMPARE(given[i].date, whole.days[i].date);
            QCOMPARE(given[i].seconds, whole.days[i].seconds);
            QCOMPARE(given[i].connections, whole.days[i].connections);
        }
        QCOMPARE(made.seconds, whole.seconds);
    }

    // Years of lines in many pieces on many threads: the same as the one walk.
    void yearsOfLinesInManyPieces() {
        QByteArray bytes;
        QDateTime at(QDate(2020, 1, 1), QTime(0, 0, 10), QTimeZone::utc());
        for (int n = 0; n < 20000; ++n) {
            const QDateTime end = at.addSecs(1 + n % 5000);
            const QString line = at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral("  ") +
                                 end.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral("  ") +
                                 QTime(0, 0).addSecs(1 + n % 5000).toString(QStringLiteral("HH:mm:ss")) +
                                 QStringLiteral("  Line");
            bytes += line.toLatin1() + (n % 1000 == 999 ? "\r\nbroken\r\n" : "\r\n");
            at = end.addSecs(600 + n % 20000);
        }
        const FormatSettings settings = britishSettings();
        const history::HistoryLineList lines = history::HistoryLineList::fromFileBytes(bytes);
        for (const Kind kind : {Kind::Months, Kind::Days}) {
            const Query query{kind, {}, {}};
            const Report whole =
                buildReport(lines, query, settings, 2026, &everyThird, DaySink(), Walk{qsizetype(1) << 30, 1});
            QCOMPARE(whole.connectionCount, 20000);
            QCOMPARE(whole.skipped.size(), 20);
            const Report pieces = buildReport(lines, query, settings, 2026, &everyThird, DaySink(), Walk{4096, 8});
            QCOMPARE(everything(pieces, settings), everything(whole, settings));
        }
    }

    // What fails on one of the threads fails the report, on the caller's, and stops the others.
    void aFailureOnAThreadIsTheCallers() {
        const FormatSettings settings = britishSettings();
        const history::HistoryLineList lines = history::HistoryLineList::fromFileBytes(Fixture);
        const VolumeLookup failing = [](qsizetype line) -> std::optional<Volume> {
            if (line == 15)
                throw std::runtime_error("no volume");
            return std::nullopt;
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, buildReport(lines, Query{Kind::Days, {}, {}}, settings, 2026,
                                                                 failing, DaySink(), Walk{60, 4}));
    }
};

QTEST_GUILESS_MAIN(TestDayRuns)
#include "tst_DayRuns.moc"
