// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/monitor/Duration.h"
#include "logic/monitor/Hint.h"
#include "platform/DateTime.h"

#include <QTest>

using namespace monitor;
using platform::encodeDate;
using platform::encodeTime;

// Checks the conversions between seconds, duration texts and clock values, and the English day
// ordinals and hint text that name a date. Each function ending in _data fills a table, and Qt
// Test then runs the test of the same name once for each row; QFETCH finds a column by its name,
// and its type must match. The format settings are shared by the whole process, and two of the
// tests change them midway, so every run has to start from a known locale.
class TestDuration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. It undoes the
    // Finnish or German settings that an earlier run left behind.
    void init() { platform::setFormatSettings(platform::FormatSettings::fromLocale(QLocale(QStringLiteral("en_US")))); }

    // Hours take as many digits as they need and never wrap into days. Below zero each field
    // carries its own sign, as division towards zero gives: -65 is -1 minute and -5 seconds, so
    // 00:-01:-05.
    void secondsToText_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00:00:00";
        QTest::newRow("59") << 59 << "00:00:59";
        QTest::newRow("60") << 60 << "00:01:00";
        QTest::newRow("3599") << 3599 << "00:59:59";
        QTest::newRow("3600") << 3600 << "01:00:00";
        QTest::newRow("3661") << 3661 << "01:01:01";
        QTest::newRow("86399") << 86399 << "23:59:59";
        QTest::newRow("86400 does not wrap") << 86400 << "24:00:00";
        QTest::newRow("359999") << 359999 << "99:59:59";
        QTest::newRow("360000 has three hour digits") << 360000 << "100:00:00";
        QTest::newRow("-1") << -1 << "00:00:-01";
        QTest::newRow("-65") << -65 << "00:-01:-05";
        QTest::newRow("-3661") << -3661 << "-01:-01:-01";
        QTest::newRow("largest") << 2147483647 << "596523:14:07";
        // 2147483648 does not fit an int, so the literal is made as a long long, negated and then
        // cast back to the type of the column.
        QTest::newRow("smallest") << int(-2147483648LL) << "-596523:-14:-08";
    }
    void secondsToText() {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(secondsToDuration(seconds), text);
    }

    // Each number is read from a fixed pair of characters, at 0, 3 and 6, and the characters at 2
    // and 5 may be anything. A blank or a sign may stand before a digit but not after it.
    void textToSeconds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds"); // -1: rejected
        QTest::newRow("01:02:03") << "01:02:03" << 3723;
        QTest::newRow("full stops") << "01.02.03" << 3723;
        QTest::newRow("any separator") << "12x34y56" << 45296;
        QTest::newRow("minutes and seconds above 59") << "00:99:99" << 6039;
        QTest::newRow("seconds 60") << "00:00:60" << 60;
        QTest::newRow("minutes 75") << "00:75:00" << 4500;
        QTest::newRow("largest") << "99:99:99" << 362439;
        QTest::newRow("blank and digit") << " 5: 5: 5" << 18305;
        QTest::newRow("signed digit") << "-1:00:00" << -3600;
        QTest::newRow("plus digit") << "+1:+1:+1" << 3661;
        QTest::newRow("longer text is read by position") << "01:02:03 trailing" << 3723;
        // By position this reads "10", then ":0", which is no number, so the text is rejected.
        QTest::newRow("100 hours") << "100:00:00" << -1;
        QTest::newRow("7 characters") << "01:02:0" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("blanks only") << "  :  :  " << -1;
        QTest::newRow("digit then blank") << "1 :00:00" << -1;
        QTest::newRow("letter") << "0a:00:00" << -1;
        QTest::newRow("half typed") << "12:3 :  " << -1;
    }
    void textToSeconds() {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QCOMPARE(durationToSeconds(text).value_or(-1), seconds);
    }

    void everyShortTextReadsBack() {
        for (int s = 0; s <= 359999; s += 997)
            QCOMPARE(durationToSeconds(secondsToDuration(s)).value_or(-1), s);
        // Steps of 997 end at 359917, so the largest text with two hour digits needs a check of
        // its own.
        QCOMPARE(durationToSeconds(secondsToDuration(359999)).value_or(-1), 359999);
    }

    // Times are days as doubles, with the time of day as the fraction. Whole days drop out of the
    // result: 25:10:00 apart gives 4200, not 90600.
    void elapsed_data() {
        QTest::addColumn<double>("earlier");
        QTest::addColumn<double>("later");
        QTest::addColumn<int>("seconds");
        const double d = encodeDate(2026, 3, 1);
        QTest::newRow("14:03:27 to 15:10:00") << d + encodeTime(14, 3, 27) << d + encodeTime(15, 10, 0) << 3993;
        QTest::newRow("past midnight") << d + encodeTime(23, 59, 50) << d + 1 + encodeTime(0, 0, 10) << 20;
        QTest::newRow("next day an hour later wraps")
            << d + encodeTime(10, 0, 0) << d + 1 + encodeTime(11, 0, 0) << 3600;
        QTest::newRow("exactly 24 hours") << d << d + 1 << 0;
        QTest::newRow("25 hours 10 minutes") << d << d + 1 + encodeTime(1, 10, 0) << 4200;
        // This pair pins the rounding: 2.9996 s counts as 3, yet 2.9994 s counts as 2, so the
        // result is neither cut off nor rounded to the nearest second.
        QTest::newRow("2.9996 s") << d << d + 2.9996 / 86400 << 3;
        QTest::newRow("2.9994 s") << d << d + 2.9994 / 86400 << 2;
        // The order of the two times does not matter here: the result is the distance, not -5.
        QTest::newRow("clock set back 5 s") << d + encodeTime(12, 0, 5) << d + encodeTime(12, 0, 0) << 5;
        QTest::newRow("from 0 is the time of day") << 0.0 << d + encodeTime(9, 8, 7) << 32887;
    }
    void elapsed() {
        QFETCH(double, earlier);
        QFETCH(double, later);
        QFETCH(int, seconds);
        QCOMPARE(elapsedSeconds(earlier, later), seconds);
        // The time separator does not matter.
        platform::setFormatSettings(platform::FormatSettings::fromLocale(QLocale(QStringLiteral("fi_FI"))));
        QCOMPARE(elapsedSeconds(earlier, later), seconds);
    }

    void ordinals_data() {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("text");
        // 11, 12 and 13 take "th" although 1, 2 and 3 do not, while 21, 22 and 23 follow the last
        // digit again.
        const QList<QPair<int, const char*>> rows = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                     {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                     {22, "22nd"}, {23, "23rd"}, {30, "30th"}, {31, "31st"}};
        for (const auto& [day, text] : rows)
            QTest::newRow(text) << day << text;
    }
    void ordinals() {
        QFETCH(int, day);
        QFETCH(QString, text);
        QCOMPARE(ordinal(day), text);
    }

    // Only the month name follows the locale; the ordinal and the word order stay English. The
    // settings are read at the call, so the second hint is German without any other step.
    void hintNamesTheMonthAsTheUserDoes() {
        QCOMPARE(monitoringSinceHint(encodeDate(1998, 5, 3)), QStringLiteral("Monitoring since 3rd May, 1998"));
        platform::setFormatSettings(platform::FormatSettings::fromLocale(QLocale(QStringLiteral("de_DE"))));
        QCOMPARE(monitoringSinceHint(encodeDate(1998, 3, 1)), QStringLiteral("Monitoring since 1st März, 1998"));
    }
};

QTEST_GUILESS_MAIN(TestDuration)
#include "tst_Duration.moc"
