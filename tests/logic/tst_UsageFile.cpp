// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryLines.h"
#include "logic/usage/UsageFile.h"
#include "support/TestEnv.h"

#include <QTest>

using namespace usage;
using history::HistoryLineList;

namespace {

// Checks the file that stores received and sent bytes beside the history, from its text form to
// its place on disk. A usage line holds the start and end of a history line and two counts, and
// match() finds the volume of each history line by that start and end. Writing takes the history
// as well: readable lines are written only if their history line is there, while broken ones are
// kept as they were. Most tests use the three history lines a, b and c and compare volumes as
// short texts made by volumesOf().
QString historyLine(const char* start, const char* end, const char* name = "ppp0") {
    return QStringLiteral("%1  %2  00:00:01  %3").arg(QLatin1String(start), QLatin1String(end), QLatin1String(name));
}

// Each history line's volume as "received/sent", "-" for none.
QStringList volumesOf(const UsageList& usage, const HistoryLineList& history) {
    const LineVolumes volumes = usage.match(history);
    QStringList texts;
    for (qsizetype i = 0; i < history.size(); ++i) {
        // Volumes are asked for by the index of the history line, so the texts come out in history
        // order whatever the order in the usage file.
        const std::optional<Volume> volume = volumes.of(i);
        texts << (volume ? QStringLiteral("%1/%2").arg(volume->received).arg(volume->sent) : QStringLiteral("-"));
    }
    return texts;
}

const QString a = historyLine("21/12/26 07:00:00", "21/12/26 07:10:00");
// The name has a letter outside ASCII. It does not reach the usage file, which takes only the
// start and the end.
const QString b = historyLine("21/12/26 08:00:00", "21/12/26 08:00:30", "Büro");
const QString c = historyLine("22/12/26 09:00:00", "22/12/26 10:00:00");

} // namespace

class tst_UsageFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aLineIsTheStartAndEndOfItsHistoryLineThenTheBytes() {
        UsageList usage;
        usage.append(a, {1234, 56});
        // This is above the largest signed 64-bit number, about 9.2 × 10^18, so the counts have to
        // be unsigned throughout.
        usage.append(b, {0, 18'000'000'000'000'000'000u});
        QCOMPARE(usage.toFileBytes(HistoryLineList{a, b}),
                 QByteArray("21/12/26 07:00:00  21/12/26 07:10:00  1234  56\r\n"
                            "21/12/26 08:00:00  21/12/26 08:00:30  0  18000000000000000000\r\n"));
    }

    void whatIsWrittenReadsBack() {
        UsageList usage;
        usage.append(a, {1, 2});
        usage.append(b, {3'000'000'000, 4});
        usage.append(c, {5, 6});
        const HistoryLineList history{a, b, c};
        const UsageList read = UsageList::fromFileBytes(usage.toFileBytes(history));
        QVERIFY(read.brokenLines().isEmpty());
        QCOMPARE(volumesOf(read, history), (QStringList{"1/2", "3000000000/4", "5/6"}));
        // Writing what was read must give the same bytes again, so repeated loads and saves do not
        // alter the file.
        QCOMPARE(read.toFileBytes(history), usage.toFileBytes(history));
    }

    void matchesHistoryLines_data() {
        QTest::addColumn<QByteArray>("usage");
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QStringList>("volumes");

        // There is no line for b, so b has to come out as "-" wherever it stands in the history.
        const QByteArray usageOfAC = "21/12/26 07:00:00  21/12/26 07:10:00  10  1\r\n"
                                     "22/12/26 09:00:00  22/12/26 10:00:00  30  3\r\n";
        QTest::newRow("a missing file is no volumes") << QByteArray() << QStringList{a, b} << QStringList{"-", "-"};
        // "by hand" has no start and end to look up, so it gets no volume and does not shift those
        // of the lines after it.
        QTest::newRow("older and hand-made history lines have none")
            << usageOfAC << QStringList{QStringLiteral("by hand"), a, b, c} << QStringList{"-", "10/1", "-", "30/3"};
        QTest::newRow("out of order") << QByteArray("22/12/26 09:00:00  22/12/26 10:00:00  30  3\r\n"
                                                    "21/12/26 07:00:00  21/12/26 07:10:00  10  1\r\n")
                                      << QStringList{a, b, c} << QStringList{"10/1", "-", "30/3"};
        // Both history lines have the same start and end, and the name is not in the usage file to
        // tell them apart. The order decides: the first usage line goes to the first of them and
        // the second to the next, and neither is used twice.
        QTest::newRow("two connections of the same start and end, in order")
            << QByteArray("21/12/26 07:00:00  21/12/26 07:10:00  10  1\r\n"
                          "21/12/26 07:00:00  21/12/26 07:10:00  20  2\r\n")
            << QStringList{a, historyLine("21/12/26 07:00:00", "21/12/26 07:10:00", "ppp1")}
            << QStringList{"10/1", "20/2"};
        QTest::newRow("a usage line without its history line is left out")
            << usageOfAC << QStringList{c} << QStringList{"30/3"};
        // The end differs by one second, and a near match does not count.
        QTest::newRow("the start and end must be the same bytes")
            << QByteArray("21/12/26 07:00:00  21/12/26 07:10:01  10  1\r\n") << QStringList{a} << QStringList{"-"};
        // A lone carriage return ends a line, and the last line needs no line end at all.
        QTest::newRow("any line end") << QByteArray("21/12/26 07:00:00  21/12/26 07:10:00  10  1\r"
                                                    "22/12/26 09:00:00  22/12/26 10:00:00  30  3")
                                      << QStringList{a, c} << QStringList{"10/1", "30/3"};
    }
    void matchesHistoryLines() {
        QFETCH(QByteArray, usage);
        QFETCH(QStringList, history);
        QFETCH(QStringList, volumes);
        QCOMPARE(volumesOf(UsageList::fromFileBytes(usage), HistoryLineList(history)), volumes);
    }

    void aSaveKeepsOnlyTheLinesOfTheHistory() {
        UsageList usage = UsageList::fromFileBytes("21/12/26 07:00:00  21/12/26 07:10:00  10  1\r\n"
                                                   "21/12/26 08:00:00  21/12/26 08:00:30  20  2\r\n");
        // Lines read from a file and lines appended later are kept in one list and written by the
        // same rule.
        usage.append(c, {30, 3});
        // The user deleted the line of 08:00 from the history by hand.
        QCOMPARE(usage.toFileBytes(HistoryLineList{a, c}),
                 QByteArray("21/12/26 07:00:00  21/12/26 07:10:00  10  1\r\n"
                            "22/12/26 09:00:00  22/12/26 10:00:00  30  3\r\n"));
        // With an empty history no readable line has a partner, so the result is empty. The
        // history passed in must therefore be complete, or volumes are lost by the save.
        QCOMPARE(usage.toFileBytes(HistoryLineList{}), QByteArray());
    }

    void brokenLinesAreNamedAndSkipped_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no counts") << QByteArray("21/12/26 07:00:00  21/12/26 07:10:00")
                                   << "It does not end in the bytes received and sent";
        QTest::newRow("one count") << QByteArray("21/12/26 07:00:00  21/12/26 07:10:00  10")
                                   << "It does not end in the bytes received and sent";
        // The second character is a capital letter O and not a zero.
        QTest::newRow("a count that is not a number")
            << QByteArray("21/12/26 07:00:00  21/12/26 07:10:00  1O  1") << "\"1O\" is not a whole number of bytes";
        QTest::newRow("a negative count")
            << QByteArray("21/12/26 07:00:00  21/12/26 07:10:00  -1  1") << "\"-1\" is not a whole number of bytes";
        // This is 2 to the power of 64, one more than an unsigned 64-bit number can hold. It is
        // refused and does not wrap to 0.
        QTest::newRow("a count past 64 bits")
            << QByteArray("21/12/26 07:00:00  21/12/26 07:10:00  1  18446744073709551616")
            << "\"18446744073709551616\" is not a whole number of bytes";
        // Two blanks separate fields, so the third one belongs to the next field, which becomes "
        // 1" and is no number.
        QTest::newRow("a blank too many")
            << QByteArray("21/12/26 07:00:00  21/12/26 07:10:00  10   1") << "\" 1\" is not a whole number of bytes";
        // Without the end only one field is left before the two counts, although the counts
        // themselves are readable.
        QTest::newRow("no end") << QByteArray("21/12/26 07:00:00  10  1")
                                << "It does not end in the bytes received and sent";
        QTest::newRow("a field too many") << QByteArray("21/12/26 07:00:00  21/12/26 07:10:00  00:10:00  10  1")
                                          << "It has more fields than a start, an end and the bytes received and sent";
        // The NUL is added as a character of its own, because a QByteArray made from a plain
        // literal would end at it.
        QTest::newRow("a NUL") << QByteArray("21/12/26 07:00:00  21/12/26 07:10:00  1") + '\0' + "0  1"
                               << "It holds a NUL byte";
    }
    void brokenLinesAreNamedAndSkipped() {
        QFETCH(QByteArray, line);
        QFETCH(QString, reason);
        const QByteArray good = "22/12/26 09:00:00  22/12/26 10:00:00  30  3";
        const UsageList usage = UsageList::fromFileBytes(good + "\r\n\r\n" + line + "\r\n" + good + "\n");
        QCOMPARE(usage.brokenLines().size(), 1);
        QCOMPARE(usage.brokenLines()[0].number, 3);
        QCOMPARE(usage.brokenLines()[0].reason, reason);
        // The good lines around it count; the broken one is written back as it was, for mending.
        const HistoryLineList history{c, c};
        // Both good lines have the same start and end, so the history needs c twice to give each
        // of them a partner.
        QCOMPARE(volumesOf(usage, history), (QStringList{"30/3", "30/3"}));
        // The broken line keeps its place between its neighbours. The empty line is dropped, and
        // the last line, read with a bare line feed, is written with a carriage return too.
        QCOMPARE(usage.toFileBytes(history), good + "\r\n" + line + "\r\n" + good + "\r\n");
        QCOMPARE(brokenLinesMessage(usage, QStringLiteral("/w/Monitor.usage")),
                 QStringLiteral("Some lines of file \"/w/Monitor.usage\" cannot be read; they are kept in it as they "
                                "are and count for no connection. Line 3: %1.")
                     .arg(reason));
    }

    void manyBrokenLinesAreNamedInOneMessage() {
        QByteArray data;
        // Of the 8 broken lines the message names the first 5 and counts the other 3, which keeps
        // it short for a badly damaged file.
        for (int i = 0; i < 8; ++i)
            data += "broken\r\n";
        const QString message = brokenLinesMessage(UsageList::fromFileBytes(data), QStringLiteral("Monitor.usage"));
        QVERIFY2(message.contains(QStringLiteral("Line 5: ")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("Line 6: ")), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral(" And 3 more.")), qPrintable(message));
        // Without broken lines the message is empty, so a caller can tell from it that there is
        // nothing to show.
        QCOMPARE(brokenLinesMessage(UsageList(), QStringLiteral("Monitor.usage")), QString());
    }

    void aHistoryLineWithoutStartAndEndGetsNoLine() {
        UsageList usage;
        usage.append(QStringLiteral("by hand"), {1, 1});
        // There are two fields, but no double blank closes the second one, so it does not count as
        // an end. append() then leaves the volume out and the list stays empty.
        usage.append(QStringLiteral("a  b"), {1, 1});
        QVERIFY(usage.isEmpty());
        // The key stops after the second field, so the duration and the name play no part in
        // matching.
        QCOMPARE(lineKey("21/12/26 07:00:00  21/12/26 07:10:00  00:10:00  ppp0"),
                 QByteArrayView("21/12/26 07:00:00  21/12/26 07:10:00"));
        // The double blank after the second field is enough, even with nothing behind it, and is
        // not part of the key.
        QCOMPARE(lineKey("a  b  "), QByteArrayView("a  b"));
        // A line that begins with the separator has an empty start and therefore no key.
        QCOMPARE(lineKey("  b  c"), QByteArrayView());
    }

    void theFileLivesBesideTheHistory() {
        // The environment must exist before the paths are asked for, since they lie in its
        // folders.
        TestEnv env;
        QCOMPARE(usageFilePath(), env.workDir() + QStringLiteral("/Monitor.usage"));
        // Nothing has been written yet: a missing file reads as an empty list and not as an error.
        QVERIFY(readUsageFile().isEmpty());
        writeUsageFile("21/12/26 07:00:00  21/12/26 07:10:00  10  1\r\n");
        QCOMPARE(volumesOf(readUsageFile(), HistoryLineList{a}), QStringList{"10/1"});
    }

    void aRescueAddsTheLinesToTheSettingsFolder() {
        TestEnv env;
        UsageList lines;
        lines.append(a, {10, 1});
        appendUsageRescueFile(lines);
        // The second call adds the same line again. The rescue file is extended, not replaced, and
        // repeated lines are not merged, so an earlier rescue is not lost to a later one.
        appendUsageRescueFile(lines);
        QCOMPARE(usageRescueFilePath(), env.settingsDir() + QStringLiteral("/Monitor.usage.unsaved"));
        QCOMPARE(TestEnv::read(usageRescueFilePath()), QByteArray("21/12/26 07:00:00  21/12/26 07:10:00  10  1\r\n"
                                                                  "21/12/26 07:00:00  21/12/26 07:10:00  10  1\r\n"));
    }
};

QTEST_GUILESS_MAIN(tst_UsageFile)
#include "tst_UsageFile.moc"
