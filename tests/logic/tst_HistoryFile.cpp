// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryFile.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "support/NotAFile.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace history;
using platform::encodeDate;
using platform::encodeTime;

// Checks the history file from its bytes up to the fields of one line: decoding and encoding line
// ends, saving and loading Monitor.log in the working directory, and building lines and taking
// them apart. The file tests create a TestEnv first, because the history functions take no path
// and work on the current directory. Failures must arrive as exceptions whose message names the
// file, and a failed save must leave what was there before. The line tests go both ways, so a
// change to the layout of a line has to keep building and splitting in step.
class TestHistoryFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected lines have the British form, day before month with slashes, so each run sets
    // that locale whatever the machine uses.
    void init() { platform::setFormatSettings(platform::FormatSettings::fromLocale(QLocale(QStringLiteral("en_GB")))); }

    // A line end closes a line and does not open a new one: "a\r\n" is one line, a lone "\r\n" is
    // one empty line, and no bytes are no lines. CR LF counts as one end, but LF CR as two, with
    // an empty line between them.
    void decodesLineEnds_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("lone LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("last line without an end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("empty lines in the middle") << QByteArray("a\r\n\r\n\nb\r\n") << QStringList{"a", "", "", "b"};
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        // The length is given because a NUL would end the literal early: 3 bytes for the first
        // line, 5 for the second and 3 for the last make 11.
        QTest::newRow("NUL is dropped from its line")
            << QByteArray("a\r\nb\0c\r\nd\r\n", 11) << QStringList{"a", "bc", "d"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("only a line end") << QByteArray("\r\n") << QStringList{""};
        QTest::newRow("UTF-8 name") << QByteArray("x  Büro\r\n") << QStringList{QStringLiteral("x  Büro")};
        QTest::newRow("Latin-1 edit is kept") << QByteArray("x  B\xfcro\r\n") << QStringList{QStringLiteral("x  Büro")};
        // The fallback to Latin-1 is made line by line. If one bad byte switched the whole file,
        // the two bytes of each ü or é in the other lines would turn into two wrong characters.
        QTest::newRow("one Latin-1 line leaves the UTF-8 lines alone")
            << QByteArray("a  Büro\r\nb  B\xfcro\r\nc  Café\r\n")
            << QStringList{QStringLiteral("a  Büro"), QStringLiteral("b  Büro"), QStringLiteral("c  Café")};
    }
    void decodesLineEnds() {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, lines);
        QCOMPARE(decodeLines(data), lines);
    }

    // The last line gets its CR LF too, so a line can be added later without joining it. Empty
    // lines and blanks at the end of a line are kept.
    void encodesEveryLineWithCrLf() {
        QCOMPARE(encodeLines({}), QByteArray());
        QCOMPARE(encodeLines({QStringLiteral("a"), QString(), QStringLiteral("b  ")}), QByteArray("a\r\n\r\nb  \r\n"));
    }

    void savesAndLoadsInTheWorkingDirectory() {
        TestEnv env;
        QVERIFY(!historyFileExists());
        // An empty list still makes a file, of 0 bytes; a history without lines is not the same as
        // no history file.
        writeHistoryFile({});
        QVERIFY(historyFileExists());
        QCOMPARE(QFileInfo(env.workDir() + QStringLiteral("/Monitor.log")).size(), 0);
        QCOMPARE(readHistoryFile(), QStringList{});
        writeHistoryFile({QStringLiteral("one"), QStringLiteral("two")});
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), QByteArray("one\r\ntwo\r\n"));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. The other comparisons with a list in braces need them as well.
        QCOMPARE(readHistoryFile(), (QStringList{"one", "two"}));
    }

    void failedSaveNamesTheFileAndKeepsTheOldOne() {
        TestEnv env;
        // A folder in the file's place cannot be replaced, even by root.
        QDir().mkpath(QStringLiteral("Monitor.log"));
        try {
            writeHistoryFile({QStringLiteral("new")});
            QFAIL("the save succeeded");
        } catch (const platform::FileCreateError& error) {
            // The closing quote is part of the match, so the message must give the full path and
            // end it there, not name a temporary file beside it.
            QVERIFY2(error.message().contains(env.workDir() + QStringLiteral("/Monitor.log\"")),
                     qPrintable(error.message()));
        }
        QVERIFY(QFileInfo(QStringLiteral("Monitor.log")).isDir());
        // The folder itself is not listed under Files, so an empty list shows that the failed save
        // left no temporary file, hidden or not.
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    void goneWorkingDirectoryIsSaidSo() {
        TestEnv env;
        QDir().mkpath(QStringLiteral("gone"));
        QDir::setCurrent(QStringLiteral("gone"));
        // The folder is removed through its parent's absolute path while it is still the current
        // directory, which leaves the process in a directory that no longer exists.
        QDir(env.workDir()).rmdir(QStringLiteral("gone"));
        QVERIFY(!historyFileExists());
        try {
            writeHistoryFile({QStringLiteral("line")});
            QFAIL("the save succeeded");
        } catch (const platform::FileCreateError& error) {
            QVERIFY2(
                error.message().contains(QStringLiteral("\"Monitor.log\". The working directory no longer exists.")),
                qPrintable(error.message()));
        }
        QVERIFY_THROWS_EXCEPTION(platform::FileOpenError, readHistoryFile());
        // With the working directory gone its path may come back empty, and joining "/Monitor.log"
        // to that would name a file in the root folder. The save must not have ended up there.
        QVERIFY(!QFile::exists(QStringLiteral("/Monitor.log")));
    }

    // Something of that name exists but cannot be read as a file. That has to raise an error,
    // since an empty list would look like a history without lines.
    void unreadableFileRaisesFileOpenError() {
        TestEnv env;
        QDir().mkpath(QStringLiteral("Monitor.log"));
        QVERIFY_THROWS_EXCEPTION(platform::FileOpenError, readHistoryFile());
    }

    // A save stops where the reader does: a history the program would refuse at its next read
    // is never written, and the old file stays as it was.
    void saveNeverGrowsTheHistoryPastWhatIsRead() {
        TestEnv env;
        // The short old file is there to be compared at the end: the refused save must not have
        // touched it.
        TestEnv::write(QStringLiteral("Monitor.log"), "old\r\n");
        // The lines of a history of 1 GiB less 10 bytes, and one more.
        HistoryLineList lines = HistoryLineList::fromFileBytes(QByteArray((qint64(1) << 30) - 12, 'x') + "\r\n");
        // 2^30 - 12 bytes of text and a CR LF make 2^30 - 10. The line appended next has 58
        // characters and its own CR LF, 60 bytes in all, so the history would end 50 bytes past
        // the limit.
        QCOMPARE(lines.fileSize(), (qint64(1) << 30) - 10);
        lines.append(QStringLiteral("12/09/1998 14:03:27  12/09/1998 15:10:00  01:06:33  Office"));
        try {
            writeHistoryFile(lines);
            QFAIL("the history grew past what is read");
        } catch (const HistoryFullError& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Cannot create file \"%1/Monitor.log\". It would grow past 1 GiB, the most that "
                                    "is read back; move the old history aside (the help tells how).")
                         .arg(env.workDir()));
        }
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), QByteArray("old\r\n"));
        // Nothing but the old file may remain, so a partly written temporary file would fail here.
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Monitor.log")});
    }

    // These have to be refused by their kind or size before any read: opening a FIFO can wait for
    // a writer without end, and /dev/zero never reaches an end of file.
    void whatIsNotAHistoryFileIsRefusedUnread_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo"
                              << "It is a FIFO, not a file.";
        QTest::newRow("symbolic link to /dev/zero") << "zero"
                                                    << "It is a character device, not a file.";
        QTest::newRow("larger than 1 GiB") << "big"
                                           << "It is larger than 1 GiB, the most that is read.";
    }
    void whatIsNotAHistoryFileIsRefusedUnread() {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        TestEnv env;
        QString why;
        if (what == QLatin1String("big")) {
            QFile big(QStringLiteral("Monitor.log"));
            // One byte over the limit is the smallest size that must be refused. Resizing leaves a
            // hole, so the file takes up next to no disk space.
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize((qint64(1) << 30) + 1)); // sparse
        } else {
            QVERIFY2(makeSpecialFile(QStringLiteral("Monitor.log"),
                                     what == QLatin1String("fifo") ? SpecialKind::Fifo : SpecialKind::LinkToDevZero,
                                     &why),
                     qPrintable(why));
        }
        try {
            readHistoryFile();
            QFAIL("it was read");
        } catch (const platform::FileOpenError& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Cannot open file \"%1/Monitor.log\". %2").arg(env.workDir(), reason));
        }
    }

    // The length is passed in as measured and written as it is, not worked out from the two clock
    // times. Where the clocks go forward, 01:30 to 03:30 looks like two hours, but 3600 seconds
    // were measured and the line says 01:00:00.
    void lineCarriesTheMeasuredLength_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("line");
        const double day = encodeDate(1998, 9, 12);
        QTest::newRow("clocks forward an hour")
            << day + encodeTime(1, 30, 0) << day + encodeTime(3, 30, 0) << qint64(3600)
            << "12/09/1998 01:30:00  12/09/1998 03:30:00  01:00:00  ppp0";
        QTest::newRow("one second under a day") << day << day + encodeTime(23, 59, 59) << qint64(86399)
                                                << "12/09/1998  12/09/1998 23:59:59  23:59:59  ppp0";
        // A time of midnight is left out of the text, so both ends are bare dates. The duration
        // says 24:00:00 and does not wrap to zero.
        QTest::newRow("exactly 24 hours")
            << day << day + 1 << qint64(86400) << "12/09/1998  13/09/1998  24:00:00  ppp0";
        QTest::newRow("25 hours 10 minutes") << day << day + 1 + encodeTime(1, 10, 0) << qint64(90600)
                                             << "12/09/1998  13/09/1998 01:10:00  25:10:00  ppp0";
        QTest::newRow("a hundred hours") << day << day + 4 + encodeTime(4, 0, 0) << qint64(360000)
                                         << "12/09/1998  16/09/1998 04:00:00  100:00:00  ppp0";
    }
    void lineCarriesTheMeasuredLength() {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(qint64, seconds);
        QFETCH(QString, line);
        QCOMPARE(buildHistoryLine(start, end, seconds, QStringLiteral("ppp0")), line);
    }

    // Only durations of a day or more are answered here, as 25:10:00 gives 25 * 3600 + 10 * 60 =
    // 90600. A shorter one, a malformed one or one with minutes above 59 gives no value, which the
    // test turns into -1.
    void longDurationsReadBack_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("seconds"); // -1: not a long duration
        QTest::newRow("25:10:00") << "12/09/1998  13/09/1998 01:10:00  25:10:00  ppp0" << qint64(90600);
        QTest::newRow("24:00:00, no name") << "12/09/1998  13/09/1998  24:00:00  " << qint64(86400);
        QTest::newRow("100:00:00 at the line's end") << "12/09/1998  16/09/1998 04:00:00  100:00:00" << qint64(360000);
        QTest::newRow("under a day is a clock text") << "12/09/1998  12/09/1998 01:10:00  01:10:00  x" << qint64(-1);
        QTest::newRow("minutes out of range") << "12/09/1998  13/09/1998  25:61:00  x" << qint64(-1);
        // The third field is the duration. The 25:10:00 stands in the first, so it must not be
        // picked up, and the 01:00:00 in its right place is under a day.
        QTest::newRow("hours in the start field only") << "25:10:00  x  01:00:00  y" << qint64(-1);
        QTest::newRow("a letter in the hours") << "a  b  2x:10:00  y" << qint64(-1);
    }
    void longDurationsReadBack() {
        QFETCH(QString, line);
        QFETCH(qint64, seconds);
        QCOMPARE(longDurationSeconds(line, QLatin1Char(':')).value_or(-1), seconds);
    }

    // Here no measured length is passed, so the duration comes from the two times and loses whole
    // days.
    void buildsAndTakesApartLines_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("dateKey");
        const double day = encodeDate(1998, 9, 12);
        QTest::newRow("Office") << day + encodeTime(14, 3, 27) << day + encodeTime(15, 10, 0) << "Office"
                                << "12/09/1998 14:03:27  12/09/1998 15:10:00  01:06:33  Office"
                                << "12/09/1998";
        QTest::newRow("no connection name") << day + encodeTime(14, 3, 27) << day + encodeTime(15, 10, 0) << ""
                                            << "12/09/1998 14:03:27  12/09/1998 15:10:00  01:06:33  "
                                            << "12/09/1998";
        // The name is all that follows the third separator, so two blanks inside it do not cut it
        // short.
        QTest::newRow("two blanks inside the name")
            << day + encodeTime(1, 0, 0) << day + encodeTime(1, 0, 5) << "My  ISP"
            << "12/09/1998 01:00:00  12/09/1998 01:00:05  00:00:05  My  ISP"
            << "12/09/1998";
        QTest::newRow("starts at midnight") << day << day + encodeTime(0, 30, 0) << "ppp0"
                                            << "12/09/1998  12/09/1998 00:30:00  00:30:00  ppp0"
                                            << "12/09/1998";
        QTest::newRow("past midnight keeps the start day")
            << day + encodeTime(23, 0, 0) << day + 1 + encodeTime(1, 0, 0) << "ppp0"
            << "12/09/1998 23:00:00  13/09/1998 01:00:00  02:00:00  ppp0"
            << "12/09/1998";
        // The same times as in the row with a measured 90600 seconds, but the line says 01:10:00
        // instead of 25:10:00.
        QTest::newRow("25 hours 10 minutes") << day << day + 1 + encodeTime(1, 10, 0) << "x"
                                             << "12/09/1998  13/09/1998 01:10:00  01:10:00  x"
                                             << "12/09/1998";
    }
    void buildsAndTakesApartLines() {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, name);
        QFETCH(QString, line);
        QFETCH(QString, dateKey);
        QCOMPARE(buildHistoryLine(start, end, name), line);
        const HistoryFields fields = splitHistoryLine(line);
        QCOMPARE(fields.start, platform::dateTimeText(start));
        QCOMPARE(fields.end, platform::dateTimeText(end));
        QCOMPARE(fields.duration, GetDayTime(line));
        QCOMPARE(fields.duration.size(), 8);
        QCOMPARE(fields.connection, name);
        // The key is the start's date alone, also when the connection ends on the next day or the
        // start has no time.
        QCOMPARE(FindMot(line), dateKey);
    }

    // The rows fit one rule: each field is cut off with its separator, and where no separator is
    // found one character goes instead. "abcdef" loses "a" and "b" before the duration, leaving
    // "cdef", and "c" before the name, leaving "def".
    void oddLinesNeverFail_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("dayTime");
        QTest::addColumn<QString>("findMot");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("empty") << ""
                               << ""
                               << "" << QStringList{"", "", "", ""};
        QTest::newRow("no separator") << "abcdef"
                                      << "cdef"
                                      << "" << QStringList{"", "", "", "def"};
        // After "ab" and its separator, one more character goes for the missing second one.
        // GetDayTime then takes eight characters, "defghijk", while the split leaves the duration
        // empty and gives "efghijkl" as the name.
        QTest::newRow("one separator") << "ab  cdefghijkl"
                                       << "defghijk"
                                       << "ab" << QStringList{"ab", "", "", "efghijkl"};
        QTest::newRow("single blanks") << "a b c"
                                       << "b c"
                                       << "a" << QStringList{"", "", "", " c"};
    }
    void oddLinesNeverFail() {
        QFETCH(QString, line);
        QFETCH(QString, dayTime);
        QFETCH(QString, findMot);
        QFETCH(QStringList, fields);
        QCOMPARE(GetDayTime(line), dayTime);
        QCOMPARE(FindMot(line), findMot);
        const HistoryFields f = splitHistoryLine(line);
        QCOMPARE((QStringList{f.start, f.end, f.duration, f.connection}), fields);
    }
};

QTEST_GUILESS_MAIN(TestHistoryFile)
#include "tst_HistoryFile.moc"
