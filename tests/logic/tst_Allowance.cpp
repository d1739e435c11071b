// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/Allowance.h"
#include "support/TestEnv.h"

#include <QTest>

using allowance::Allowance;
using allowance::AllowanceProblem;

// Checks how the time limit, data limit, reset day and warning shares are read from the
// [Allowance] section, from single values up to the settings file. The two parsers return a value
// with a reason, and an empty reason means success. allowanceFromProfile() turns each reason into
// a problem text and leaves that setting off or at its default, and readAllowance() does this for
// a file in the settings directory. The tests are mostly tables of rows, and the metatype lets
// optional values serve as their columns.
Q_DECLARE_METATYPE(std::optional<std::int64_t>)

class TestAllowance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty reason marks a time that is accepted. Where a reason is given, the 0 in the seconds
    // column is only a filler and is not compared.
    void readsTheTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("why");
        QTest::newRow("forty hours") << "40:00:00" << qint64(144000) << "";
        // Hours are not wrapped at 24: 442800 + 2700 + 6 gives 445506 seconds.
        QTest::newRow("hours beyond a day") << "123:45:06" << qint64(123 * 3600 + 45 * 60 + 6) << "";
        QTest::newRow("one hour digit") << "5:00:00" << qint64(18000) << "";
        QTest::newRow("one second") << "00:00:01" << qint64(1) << "";
        // Two parts are not taken as hours and minutes, nor as minutes and seconds.
        QTest::newRow("no seconds") << "40:00" << qint64(0) << "not a time of the form hh:mm:ss";
        QTest::newRow("a word") << "forty" << qint64(0) << "not a time of the form hh:mm:ss";
        QTest::newRow("a sign") << "-1:00:00" << qint64(0) << "not a time of the form hh:mm:ss";
        QTest::newRow("a blank inside") << "40: 00:00" << qint64(0) << "not a time of the form hh:mm:ss";
        QTest::newRow("sixty minutes") << "40:60:00" << qint64(0) << "the minutes are not 00 to 59";
        // Hours may have one digit, but minutes need two. The reason names the minutes and not the
        // form, as three numbers are there.
        QTest::newRow("one minute digit") << "40:5:00" << qint64(0) << "the minutes are not 00 to 59";
        QTest::newRow("sixty seconds") << "40:00:60" << qint64(0) << "the seconds are not 00 to 59";
        // A limit of zero is refused, not taken as a limit that is used up from the start.
        QTest::newRow("nothing at all") << "00:00:00" << qint64(0) << "no time at all";
        // About 3.6e13 seconds would still fit in 64 bits, so a time can be refused for its size
        // long before the result overflows.
        QTest::newRow("too many hours") << "9999999999:00:00" << qint64(0) << "more hours than any period has";
    }
    // The reason is compared first, and the value only where the text was accepted.
    void readsTheTime() {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QFETCH(QString, why);
        const allowance::ParsedValue parsed = allowance::parseAllowanceTime(text);
        QCOMPARE(parsed.why, why);
        if (why.isEmpty())
            QCOMPARE(parsed.value, seconds);
    }

    // Suffixes are powers of 1000, not of 1024, and the B after them may be left out. The result
    // must be a whole number of bytes.
    void readsTheBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("why");
        QTest::newRow("bytes") << "123456789" << qint64(123456789) << "";
        QTest::newRow("ten gigabytes") << "10G" << qint64(10'000'000'000) << "";
        QTest::newRow("with B") << "10GB" << qint64(10'000'000'000) << "";
        QTest::newRow("with a blank") << "750 MB" << qint64(750'000'000) << "";
        // The suffix k counts in either case, and both mean 1000.
        QTest::newRow("kilobytes small") << "5k" << qint64(5000) << "";
        QTest::newRow("kilobytes large") << "5K" << qint64(5000) << "";
        // A fraction is allowed as long as the suffix makes it whole: 1.5 times 10^9 is
        // 1500000000.
        QTest::newRow("a fraction") << "1.5G" << qint64(1'500'000'000) << "";
        QTest::newRow("terabytes") << "2T" << qint64(2'000'000'000'000) << "";
        // Zeros after the point add no part of a byte, so this passes without a suffix, while 1.5
        // below does not.
        QTest::newRow("zeros after the point") << "7.000" << qint64(7) << "";
        QTest::newRow("leading zeros") << "0010M" << qint64(10'000'000) << "";
        // One reason serves for each text that is not a number with a known suffix.
        const QString form = "not a number of bytes such as 10G, 750M or 123456789";
        QTest::newRow("a word") << "lots" << qint64(0) << form;
        // Refused, so that a binary unit is not quietly read as the smaller decimal one.
        QTest::newRow("binary suffix") << "10GiB" << qint64(0) << form;
        QTest::newRow("unknown suffix") << "10X" << qint64(0) << form;
        QTest::newRow("negative") << "-10G" << qint64(0) << form;
        QTest::newRow("suffix alone") << "G" << qint64(0) << form;
        // The comma is not a decimal point, whatever the user's locale writes.
        QTest::newRow("a comma") << "1,5G" << qint64(0) << form;
        QTest::newRow("part of a byte") << "1.5" << qint64(0) << "not a whole number of bytes";
        // 1.0001 times 1000 is 1000.1 bytes, which is not whole.
        QTest::newRow("finer than the suffix") << "1.0001k" << qint64(0) << "not a whole number of bytes";
        QTest::newRow("nothing") << "0G" << qint64(0) << "no bytes at all";
        // About 10^23 bytes, far beyond the 9.2e18 that 64 bits hold, so the size must be caught
        // before the product wraps around.
        QTest::newRow("too many") << "99999999999T" << qint64(0) << "more bytes than any period has";
        // Here the digits alone overflow 64 bits, without any suffix. The reason is the same, not
        // the one for a wrong form.
        QTest::newRow("far too many digits")
            << "123456789012345678901234567890" << qint64(0) << "more bytes than any period has";
    }
    void readsTheBytes() {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        QFETCH(QString, why);
        const allowance::ParsedValue parsed = allowance::parseAllowanceData(text);
        QCOMPARE(parsed.why, why);
        if (why.isEmpty())
            QCOMPARE(parsed.value, bytes);
    }

    // A bad value turns its own limit off and names key, value and reason; the rest still works.
    void readsTheSection_data() {
        // The columns are the section's text, the four settings expected from it, and the problem
        // texts in the order they are reported. An empty optional means that the limit is off.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<std::optional<std::int64_t>>("seconds");
        QTest::addColumn<std::optional<std::int64_t>>("bytes");
        QTest::addColumn<int>("resetDay");
        QTest::addColumn<QList<int>>("warn");
        QTest::addColumn<QStringList>("problems");
        using O = std::optional<std::int64_t>;
        // These shares hold when Warn is missing, empty or wrong.
        const QList<int> defaults = {80, 90, 100};

        QTest::newRow("no section") << QByteArray("[Monitor]\r\nTotal=1\r\n") << O() << O() << 1 << defaults
                                    << QStringList();
        // A key with nothing after it counts as not set, so it gives no problem, unlike a wrong
        // value.
        QTest::newRow("empty values") << QByteArray("[Allowance]\r\nTime=\r\nData=\r\nResetDay=\r\nWarn=\r\n") << O()
                                      << O() << 1 << defaults << QStringList();
        QTest::newRow("all four") << QByteArray("[Allowance]\r\nTime=40:00:00\r\nData=10G\r\nResetDay=5\r\n"
                                                "Warn=50, 75,100\r\n")
                                  << O(144000) << O(10'000'000'000) << 5 << QList<int>{50, 75, 100} << QStringList();
        // Day 31 is accepted although some months are shorter.
        QTest::newRow("keys in any case, blanks around") << QByteArray("[allowance]\ntime = 1:00:00 \nresetday= 31\n")
                                                         << O(3600) << O() << 31 << defaults << QStringList();
        // The order, the percent signs and the blank before one of them do not matter. The second
        // 50 is dropped, so that one share cannot be told twice.
        QTest::newRow("warn sorted, once each, with %")
            << QByteArray("[Allowance]\nData=1G\nWarn=100%, 50 %,50\n") << O() << O(1'000'000'000) << 1
            << QList<int>{50, 100} << QStringList();
        // Shares above 100 are valid and warn again after the allowance is used up. The bound is
        // 1000.
        QTest::newRow("warn beyond the whole") << QByteArray("[Allowance]\nTime=1:00:00\nWarn=90,120\n") << O(3600)
                                               << O() << 1 << QList<int>{90, 120} << QStringList();

        QTest::newRow("bad time, data still on")
            << QByteArray("[Allowance]\nTime=40:70:00\nData=10G\n") << O() << O(10'000'000'000) << 1 << defaults
            << QStringList{"Monitor.ini, [Allowance] Time = \"40:70:00\": the minutes are not 00 to 59; the time "
                           "limit is off."};
        QTest::newRow("bad data, time still on")
            << QByteArray("[Allowance]\nTime=40:00:00\nData=10 gigs\n") << O(144000) << O() << 1 << defaults
            << QStringList{"Monitor.ini, [Allowance] Data = \"10 gigs\": not a number of bytes such as 10G, 750M or "
                           "123456789; the data limit is off."};
        const QString badDay = "Monitor.ini, [Allowance] ResetDay = \"%1\": not a day of the month from 1 to 31; the "
                               "period starts on the 1st.";
        // Numbers out of range and texts that are no whole number give the same reason. The period
        // falls back to the 1st, and the time limit stays on.
        for (const char* day : {"0", "32", "-1", "5th", "100", "1.5"})
            QTest::addRow("reset day %s", day)
                << (QByteArray("[Allowance]\nTime=40:00:00\nResetDay=") + day + '\n') << O(144000) << O() << 1
                << defaults << QStringList{badDay.arg(QLatin1String(day))};
        // One wrong item discards the whole list, the good 80 too, and the defaults come instead.
        // The message quotes the full value and then the item at fault.
        QTest::newRow("warn with a word")
            << QByteArray("[Allowance]\nTime=40:00:00\nWarn=80, ninety\n") << O(144000) << O() << 1 << defaults
            << QStringList{"Monitor.ini, [Allowance] Warn = \"80, ninety\": \"ninety\" is not a percentage from 1 to "
                           "1000; the warnings come at 80, 90 and 100 %."};
        QTest::newRow("warn of nought")
            << QByteArray("[Allowance]\nTime=40:00:00\nWarn=0,50\n") << O(144000) << O() << 1 << defaults
            << QStringList{"Monitor.ini, [Allowance] Warn = \"0,50\": \"0\" is not a percentage from 1 to 1000; the "
                           "warnings come at 80, 90 and 100 %."};
        // An item left empty between commas is wrong, whereas a Warn that is empty altogether only
        // means the defaults.
        QTest::newRow("warn with an empty item")
            << QByteArray("[Allowance]\nTime=40:00:00\nWarn=80,,90\n") << O(144000) << O() << 1 << defaults
            << QStringList{"Monitor.ini, [Allowance] Warn = \"80,,90\": \"\" is not a percentage from 1 to 1000; the "
                           "warnings come at 80, 90 and 100 %."};
        // The two bytes c3 b6 are one letter in UTF-8, and the message must show that letter.
        QTest::newRow("a value in UTF-8 told as it stands")
            << QByteArray("[Allowance]\nTime=zw\xc3\xb6lf Stunden\nData=10G\n") << O() << O(10'000'000'000) << 1
            << defaults
            << QStringList{QStringLiteral("Monitor.ini, [Allowance] Time = \"zwölf Stunden\": not a time of the form "
                                          "hh:mm:ss; the time limit is off.")};
        // QByteArrayLiteral keeps the bytes after the NUL, where a QByteArray made from a plain C
        // string would end at it. In the message the NUL and the escape character each become
        // U+FFFD, so the text is neither cut short nor able to steer a terminal.
        QTest::newRow("a NUL does not cut the message")
            << QByteArrayLiteral("[Allowance]\nTime=40:00:00\nData=10\0G\nWarn=80,\x1b[2J\n") << O(144000) << O() << 1
            << defaults
            << QStringList{QStringLiteral("Monitor.ini, [Allowance] Data = \"10\uFFFDG\": not a number of bytes such "
                                          "as 10G, 750M or 123456789; the data limit is off."),
                           QStringLiteral("Monitor.ini, [Allowance] Warn = \"80,\uFFFD[2J\": \"\uFFFD[2J\" is not a "
                                          "percentage from 1 to 1000; the warnings come at 80, 90 and 100 %.")};
        // Problems come in the order Time, Data, ResetDay, Warn. One wrong value does not stop the
        // others from being read.
        QTest::newRow("everything bad")
            << QByteArray("[Allowance]\nTime=x\nData=y\nResetDay=z\nWarn=w\n") << O() << O() << 1 << defaults
            << QStringList{
                   "Monitor.ini, [Allowance] Time = \"x\": not a time of the form hh:mm:ss; the time limit is off.",
                   "Monitor.ini, [Allowance] Data = \"y\": not a number of bytes such as 10G, 750M or 123456789; the "
                   "data limit is off.",
                   badDay.arg("z"),
                   "Monitor.ini, [Allowance] Warn = \"w\": \"w\" is not a percentage from 1 to 1000; the warnings "
                   "come at 80, 90 and 100 %."};
    }
    void readsTheSection() {
        QFETCH(QByteArray, ini);
        QFETCH(std::optional<std::int64_t>, seconds);
        QFETCH(std::optional<std::int64_t>, bytes);
        QFETCH(int, resetDay);
        QFETCH(QList<int>, warn);
        QFETCH(QStringList, problems);
        const Allowance allowance = allowance::allowanceFromProfile(ini);
        QStringList texts;
        for (const AllowanceProblem& problem : allowance.problems)
            texts.append(problem.text());
        // Compared before the values, so that a failing row first shows which messages came out.
        QCOMPARE(texts, problems);
        QCOMPARE(allowance.seconds, seconds);
        QCOMPARE(allowance.bytes, bytes);
        QCOMPARE(allowance.resetDay, resetDay);
        QCOMPARE(allowance.warn, warn);
        // Either limit is enough. The reset day and the shares limit nothing by themselves.
        QCOMPARE(allowance.isSet(), seconds.has_value() || bytes.has_value());
    }

    // A settings file that does not exist reads as a default Allowance without problems, so a user
    // who never set a limit is told nothing.
    void readsTheSettingsFileInTheSettingsDirectory() {
        TestEnv env;
        QCOMPARE(allowance::readAllowance(QStringLiteral("Monitor.ini")), Allowance());
        // The directory has to exist before the file can be written into it.
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       "[Monitor]\r\nTotal=1\r\n[Allowance]\r\nTime=2:00:00\r\nResetDay=12\r\n");
        const Allowance allowance = allowance::readAllowance(QStringLiteral("Monitor.ini"));
        // Two hours are 7200 seconds. The [Monitor] section ahead of this one does not disturb the
        // reading.
        QCOMPARE(allowance.seconds, std::optional<std::int64_t>(7200));
        QCOMPARE(allowance.resetDay, 12);
        QVERIFY(allowance.problems.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAllowance)
#include "tst_Allowance.moc"
