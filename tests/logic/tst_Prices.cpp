// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/Prices.h"

#include <QTest>

#include <ctime>

using allowance::Charge;
using allowance::PeriodCosting;
using allowance::Prices;

Q_DECLARE_METATYPE(QList<qint64>)

namespace {

// "Unit=60; PerMinute=0.09": the keys of one section.
std::function<QString(const QString&)> keys(const QString& text) {
    // Pairs are split at semicolons because a comma already separates the time bands within a
    // price.
    QHash<QString, QString> values;
    for (const QString& pair : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // Both sides are trimmed, so a space may follow the semicolon. The value is what stands
        // after the first equals sign.
        values.insert(pair.left(eq).trimmed(), pair.mid(eq + 1).trimmed());
    }
    // The table is captured by value, since the function is used after this one has returned. A
    // key that was not given yields a null string.
    return [values](const QString& key) { return values.value(key); };
}

// "2027-01-04 07:58:30 180 2500000|...": start, seconds and bytes ("-": not recorded).
QList<Charge> charges(const QString& text) {
    QList<Charge> list;
    for (const QString& item : text.split(QLatin1Char('|'))) {
        const QStringList f = item.split(QLatin1Char(' '));
        Charge charge;
        // Splitting at spaces has parted the date from the time, so they are joined again. The
        // result is in local time, which the bands and day passes are measured by.
        charge.start = QDateTime::fromString(f[0] + QLatin1Char(' ') + f[1], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        charge.seconds = f[2].toLongLong();
        // The fourth field may be missing or "-". Either way the bytes stay unset, which means not
        // recorded and is not the same as zero.
        if (f.value(3, QStringLiteral("-")) != QStringLiteral("-"))
            charge.bytes = f[3].toLongLong();
        list.append(charge);
    }
    return list;
}

// Uses the program's own parser, so a row states the included time and data just as a section of
// the settings would. The other two arguments are left empty.
allowance::Allowance limits(const QString& time, const QString& data) {
    return allowance::parseAllowance(time, data, QString(), QString());
}

} // namespace

class TestPrices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Bands are read in local time; 4 January 2027 is a Monday.
        qputenv("TZ", "Europe/Berlin");
        // Has to follow the change of TZ, or the C library may go on with the zone it has already
        // read.
        tzset();
    }

    // Each expected cost worked out by hand, in cents (yen for the last row).
    void pricesConnections_data() {
        QTest::addColumn<QString>("prices");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("connections");
        QTest::addColumn<QList<qint64>>("costs"); // -1: not known
        // Not always the sum of the costs: the monthly fee is in the total but in no single
        // connection.
        QTest::addColumn<qint64>("total");
        // 90 seconds at 0.09 a minute are 13.5 cents, rounded up to 14.
        QTest::newRow("by the second, a half cent up") << "PerMinute=0.09"
                                                       << ""
                                                       << ""
                                                       << "2027-01-04 10:00:00 90" << QList<qint64>{14} << qint64(14);
        // The 61st second starts a second minute, so 2 * 9 = 18 cents are due.
        QTest::newRow("a started minute paid whole") << "PerMinute=0.09; Unit=60"
                                                     << ""
                                                     << ""
                                                     << "2027-01-04 10:00:00 61" << QList<qint64>{18} << qint64(18);
        // The price stays per minute while the unit is shorter: 31 seconds are two units, each
        // half of 0.07, together 7 cents.
        QTest::newRow("units of 30 seconds") << "PerMinute=0.07; Unit=30"
                                             << ""
                                             << ""
                                             << "2027-01-04 10:00:00 31" << QList<qint64>{7} << qint64(7);
        // The units start at 07:58:30, 07:59:30 and 08:00:30. The first two cost 4 cents and the
        // third 9, which makes 17; a unit that runs across 08:00 is not divided.
        QTest::newRow("into the day band, each unit by its start")
            << "PerMinute=0.09 Mon-Fri 08:00-18:00, 0.04; Unit=60"
            << ""
            << ""
            << "2027-01-04 07:58:30 180" << QList<qint64>{17} << qint64(17);
        // The band wraps past midnight and its end is not part of it. The minute from 21:59 costs
        // 5 cents and that from 22:00 costs 2; the one from 05:59 costs 2 and that from 06:00
        // costs 5.
        QTest::newRow("a night band across midnight")
            << "PerMinute=0.02 22:00-06:00, 0.05; Unit=60"
            << ""
            << ""
            << "2027-01-04 21:59:00 120|2027-01-05 05:59:00 120" << QList<qint64>{7, 7} << qint64(14);
        // The 8th is a Friday. Its last minute costs 9 cents, and the two that start on Saturday
        // cost 3 each: 15.
        QTest::newRow("Friday night into Saturday") << "PerMinute=0.09 Mon-Fri, 0.03; Unit=60"
                                                    << ""
                                                    << ""
                                                    << "2027-01-08 23:59:00 180" << QList<qint64>{15} << qint64(15);
        // Monday is in no band and there is no price without days to fall back on. The cost is a
        // known zero, so it is not marked as unknown.
        QTest::newRow("no band for the time: free") << "PerMinute=0.10 Sat-Sun"
                                                    << ""
                                                    << ""
                                                    << "2027-01-04 10:00:00 600" << QList<qint64>{0} << qint64(0);
        // 10 cents for the connection and 2.5 MB * 0.02 = 5 cents for the data. An MB is a million
        // bytes.
        QTest::newRow("a fee and a price per MB")
            << "PerConnection=0.10; PerMB=0.02"
            << ""
            << ""
            << "2027-01-04 10:00:00 60 2500000" << QList<qint64>{15} << qint64(15);
        // 1.23456789 GB * 1.99 = 2.4568, rounded to 246 cents. Data is paid by the byte, not by
        // the started GB.
        QTest::newRow("a price per GB") << "PerGB=1.99"
                                        << ""
                                        << ""
                                        << "2027-01-04 10:00:00 60 1234567890" << QList<qint64>{246} << qint64(246);
        // The first connection of the 4th pays the pass and the second uses it. The third starts
        // under that pass but runs to 00:01:30, so it pays for the 5th, and the last one is
        // covered: 2 * 199 = 398.
        QTest::newRow("a day pass, once a day, and again past midnight")
            << "PerDay=1.99"
            << ""
            << ""
            << "2027-01-04 10:00:00 60|2027-01-04 20:00:00 60|2027-01-04 23:59:30 120|2027-01-05 08:00:00 60"
            << QList<qint64>{199, 0, 199, 0} << qint64(398);
        // Eight of the ten included minutes go to the first connection. The second has two left
        // and pays for three: 3 * 5 = 15 cents.
        QTest::newRow("included time, then the price beyond it")
            << "OverMinute=0.05; Unit=60"
            << "00:10:00"
            << ""
            << "2027-01-04 10:00:00 480|2027-01-04 12:00:00 300" << QList<qint64>{0, 15} << qint64(15);
        // Two minutes at 1 cent, then two at 5 cents: 12. The minutes beyond do not pay the band's
        // price on top. Included time is not free by itself when PerMinute is set.
        QTest::newRow("beyond the time, the price beyond replaces the bands")
            << "PerMinute=0.01; OverMinute=0.05; Unit=60"
            << "00:02:00"
            << ""
            << "2027-01-04 10:00:00 240" << QList<qint64>{12} << qint64(12);
        // Of 12 MB in all, 10 are included. The last 2 MB fall to the second connection, at 1 cent
        // each.
        QTest::newRow("included data, then the price beyond it")
            << "OverMB=0.01"
            << ""
            << "10M"
            << "2027-01-04 10:00:00 60 8000000|2027-01-04 11:00:00 60 4000000" << QList<qint64>{0, 2} << qint64(2);
        // The connection alone costs 1 cent; the fee of 999 brings the total to 1000.
        QTest::newRow("the monthly fee") << "Monthly=9.99; PerMinute=0.01"
                                         << ""
                                         << ""
                                         << "2027-01-04 10:00:00 60" << QList<qint64>{1} << qint64(1000);
        // Without its bytes the first connection has no known cost. The total goes on with the
        // rest, 500 + 2 = 502, and complete() tells that something is left out.
        QTest::newRow("bytes not recorded under a data price")
            << "Monthly=5; PerMB=0.02"
            << ""
            << ""
            << "2027-01-04 10:00:00 60 -|2027-01-04 11:00:00 60 1000000" << QList<qint64>{-1, 2} << qint64(502);
        // 1.5 minutes * 3 = 4.5 yen, rounded up to 5 whole yen. With two decimals the same price
        // would come out as 450.
        QTest::newRow("yen have no minor unit") << "Currency=JPY; PerMinute=3"
                                                << ""
                                                << ""
                                                << "2027-01-04 10:00:00 90" << QList<qint64>{5} << qint64(5);
    }
    void pricesConnections() {
        QFETCH(QString, prices);
        QFETCH(QString, time);
        QFETCH(QString, data);
        QFETCH(QString, connections);
        QFETCH(QList<qint64>, costs);
        QFETCH(qint64, total);
        const Prices parsed = allowance::parsePrices(keys(prices), QString());
        // Checked first, so a typing error in a row shows up as a problem and not as an unexpected
        // cost.
        QCOMPARE(parsed.problems, {});
        // Carries the used time, the used data and the paid days from one add() to the next. A
        // row's connections therefore have to be in order of time, and each row starts with a
        // fresh object.
        PeriodCosting costing(parsed, limits(time, data));
        QList<qint64> got;
        for (const Charge& charge : charges(connections))
            got.append(costing.add(charge).value_or(-1));
        QCOMPARE(got, costs);
        QCOMPARE(costing.total(), total);
        // One unknown cost is enough to make the period incomplete.
        QCOMPARE(costing.complete(), !costs.contains(-1));
    }

    // What lies beyond the included time and data costs is told apart, part of the total: worked
    // out by hand, in cents.
    void keepsTheCostBeyondTheIncludedApart_data() {
        QTest::addColumn<QString>("prices");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("connections");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("over");
        // Three of the four minutes are beyond the limit, but with no OverMinute they go on at 1
        // cent, and none of the 4 cents count as over.
        QTest::newRow("no price beyond: nothing over") << "PerMinute=0.01; Unit=60"
                                                       << "00:01:00"
                                                       << ""
                                                       << "2027-01-04 10:00:00 240" << qint64(4) << qint64(0);
        // 8 minutes included of 10, then 5 minutes: 2 included, 3 at 0.05.
        QTest::newRow("the second connection runs beyond")
            << "OverMinute=0.05; Unit=60"
            << "00:10:00"
            << ""
            << "2027-01-04 10:00:00 480|2027-01-04 12:00:00 300" << qint64(15) << qint64(15);
        // Two minutes at 0.01, two beyond at 0.05.
        QTest::newRow("within and beyond in one connection") << "PerMinute=0.01; OverMinute=0.05; Unit=60"
                                                             << "00:02:00"
                                                             << ""
                                                             << "2027-01-04 10:00:00 240" << qint64(12) << qint64(10);
        // 12 MB of 10 MB: 2 MB at 0.01 beyond, the rest at 0.001.
        QTest::newRow("data beyond") << "PerMB=0.001; OverMB=0.01"
                                     << ""
                                     << "10M"
                                     << "2027-01-04 10:00:00 60 8000000|2027-01-04 11:00:00 60 4000000" << qint64(3)
                                     << qint64(2);
    }
    // The single costs are not looked at here; add() is called for what it adds to the two sums.
    // The part beyond is contained in the total and must not be added to it.
    void keepsTheCostBeyondTheIncludedApart() {
        QFETCH(QString, prices);
        QFETCH(QString, time);
        QFETCH(QString, data);
        QFETCH(QString, connections);
        QFETCH(qint64, total);
        QFETCH(qint64, over);
        PeriodCosting costing(allowance::parsePrices(keys(prices), QString()), limits(time, data));
        for (const Charge& charge : charges(connections))
            costing.add(charge);
        QCOMPARE(costing.total(), total);
        QCOMPARE(costing.overCost(), over);
    }

    // The amount is kept in millionths, so the third decimal survives reading. It is lost only
    // when turned into cents: 2000.5 becomes 2001, a half going up as with costs.
    void readsABudget() {
        const Prices parsed = allowance::parsePrices(keys("Budget=20.005; Currency=EUR"), QString());
        QCOMPARE(parsed.problems, {});
        QCOMPARE(parsed.budget, std::optional<allowance::Micros>(20'005'000));
        // A budget is no price: a plan with only a budget has no cost column in a report.
        QVERIFY(!parsed.isPriced());
        QCOMPARE(allowance::minorUnits(*parsed.budget, parsed.minorDigits), 2001);
    }

    void addsTenThousandConnectionsExactly() {
        // 0.17 a connection has no exact binary fraction: a floating-point sum would drift.
        PeriodCosting costing(allowance::parsePrices(keys("PerConnection=0.10; PerMinute=0.07; Unit=60"), QString()),
                              {});
        qint64 sum = 0;
        QDateTime start(QDate(2027, 1, 4), QTime(0, 0));
        // Starts are two minutes apart, so the 45-second connections never overlap. Each pays one
        // whole minute: 7 + 10 = 17 cents.
        for (int i = 0; i < 10'000; ++i) {
            // The result may be dereferenced because there is no price by data: missing bytes do
            // not make these costs unknown.
            sum += *costing.add({start.addSecs(i * 120), 45, std::nullopt});
        }
        // 10,000 * 17 cents. The sum of the single costs and the total kept inside have to agree
        // to the cent.
        QCOMPARE(sum, qint64(170'000));
        QCOMPARE(costing.total(), sum);
    }

    // Each row pairs a bad key with a good price, so the test can see that the good one is still
    // in force.
    void namesABadPriceAndTurnsOnlyItOff_data() {
        QTest::addColumn<QString>("prices");
        QTest::addColumn<QString>("problem");
        // The comma is refused in a plain amount; only in a list of bands does it separate
        // entries.
        QTest::newRow("a comma for the point")
            << "PerMB=0,02; PerMinute=0.09"
            << "Monitor.ini, [Allowance Vodafone DE] PerMB = \"0,02\": not an amount such as 9.99 or 0.002; data "
               "has no price.";
        // Amounts are held in millionths, so a seventh decimal could not be kept and is refused
        // rather than rounded to nothing.
        QTest::newRow("seven decimals")
            << "Monthly=0.0000001; PerMinute=0.09"
            << "Monitor.ini, [Allowance Vodafone DE] Monthly = \"0.0000001\": not an amount such as 9.99 or 0.002; "
               "there is no monthly fee.";
        // One unreadable band takes the whole PerMinute with it. If the 0.04 were kept, all time
        // would be paid at a price meant for the rest of the week. PerConnection is there to stay
        // in force.
        QTest::newRow("a day that is none")
            << "PerMinute=0.09 Mon-Fry, 0.04; PerConnection=0.01"
            << "Monitor.ini, [Allowance Vodafone DE] PerMinute = \"0.09 Mon-Fry, 0.04\": \"Mon-Fry\" is not days "
               "such as Mon-Fri or Sun; time has no price.";
        QTest::newRow("a time that is none")
            << "PerMinute=0.09 08:00-25:00, 0.04; PerConnection=0.01"
            << "Monitor.ini, [Allowance Vodafone DE] PerMinute = \"0.09 08:00-25:00, 0.04\": \"08:00-25:00\" is not "
               "times of day such as 08:00-18:00; time has no price.";
        // A unit outside the range is dropped, and the price of time then holds by the second, as
        // if no unit were given.
        QTest::newRow("a unit of none")
            << "Unit=0; PerMinute=0.09"
            << "Monitor.ini, [Allowance Vodafone DE] Unit = \"0\": not a number of seconds from 1 to 86400; time is "
               "paid by the second.";
        // Only the label is lost: amounts are still worked out, but shown without a currency.
        QTest::newRow("a currency that is none")
            << "Currency=Euro; PerMinute=0.09"
            << "Monitor.ini, [Allowance Vodafone DE] Currency = \"Euro\": not a currency code of three letters such "
               "as EUR; amounts show without one.";
        QTest::newRow("a budget that is no amount")
            << "Budget=twenty; PerMinute=0.09"
            << "Monitor.ini, [Allowance Vodafone DE] Budget = \"twenty\": not an amount such as 9.99 or 0.002; the "
               "cost has no warnings.";
    }
    void namesABadPriceAndTurnsOnlyItOff() {
        QFETCH(QString, prices);
        QFETCH(QString, problem);
        // The section name is passed in for the messages, which have to tell the user where in
        // Monitor.ini to look.
        const Prices parsed = allowance::parsePrices(keys(prices), QStringLiteral("Allowance Vodafone DE"));
        QCOMPARE(parsed.problems.size(), 1);
        QCOMPARE(parsed.problems.front().text(), problem);
        // What the other key says still holds.
        QVERIFY(parsed.isPriced());
    }

    void readsTimeBands() {
        const allowance::ParsedBands parsed =
            allowance::parseTimeBands(QStringLiteral("0.09 Mon-Fri 08:00-18:00, 0.04 Fri-Mon, 0.02"));
        QCOMPARE(parsed.why, QString());
        // Each band holds its price in millionths, a bit for each day from Monday 0x01 to Sunday
        // 0x40, and its start and end in minutes of the day. Fri-Mon wraps round the week: 0x10,
        // 0x20, 0x40 and 0x01. A band without days has all seven bits, one without times runs from
        // 0 to 1440, and the written order is kept.
        QCOMPARE(parsed.bands, (QList<allowance::TimeBand>{{90'000, 0x1f, 8 * 60, 18 * 60},
                                                           {40'000, 0x01 | 0x10 | 0x20 | 0x40, 0, 24 * 60},
                                                           {20'000, 0x7f, 0, 24 * 60}}));
    }

    void writesMoney_data() {
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("text");
        QTest::newRow("cents") << qint64(20) << 2 << "0.20";
        // The 5 cents are filled up to two digits; without that the text would read 1234.5.
        QTest::newRow("euros and cents") << qint64(123405) << 2 << "1234.05";
        // The whole part is zero and has no sign of its own, so the minus has to be written
        // separately.
        QTest::newRow("below zero") << qint64(-50) << 2 << "-0.50";
        // Without decimals there is no point either.
        QTest::newRow("yen") << qint64(5) << 0 << "5";
        // The number of digits is a parameter because currencies differ: 1005 is 1.005 with three
        // digits and would be 10.05 with two.
        QTest::newRow("fils") << qint64(1005) << 3 << "1.005";
    }
    void writesMoney() {
        QFETCH(qint64, minor);
        QFETCH(int, digits);
        QFETCH(QString, text);
        QCOMPARE(allowance::moneyText(minor, digits), text);
    }
};

QTEST_GUILESS_MAIN(TestPrices)
#include "tst_Prices.moc"
