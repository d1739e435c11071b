// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/HistoryCosts.h"
#include "logic/allowance/Plans.h"

#include <QTest>

#include <ctime>

using allowance::Plan;

namespace {

// History lines are read with these settings. Day first makes 10/01/2027 the 10th of January; with
// the month first it would fall in October, outside the periods tested here.
platform::FormatSettings dayMonthYear() {
    platform::FormatSettings s;
    using F = platform::FormatSettings::Field;
    s.shortDate = {{F::Day, 2}, {F::Month, 2}, {F::Year, 4}};
    return s;
}

// Builds a line as the history file holds it: start, end, duration and name, two spaces apart. The
// four texts go into one arg() call, so a percent sign in one of them would not be taken for a
// placeholder.
QString line(const char* start, const char* end, const char* duration, const char* name) {
    return QStringLiteral("%1  %2  %3  %4")
        .arg(QLatin1String(start), QLatin1String(end), QLatin1String(duration), QLatin1String(name));
}

// The [Other] section stands between two plans and has a Time key of its own, which must neither
// make a plan nor change the one before it. The tests count on the order: 0 is [Allowance], 1
// Vodafone DE and 2 ppp0.
const QByteArray ThreePlans = "[Allowance]\r\n"
                              "Time=60:00:00\r\n"
                              "Warn=50\r\n"
                              "[Allowance Vodafone DE]\r\n"
                              "Match=Vodafone*, Phone hotspot\r\n"
                              "Data=10G\r\n"
                              "ResetDay=15\r\n"
                              "Currency=eur\r\n"
                              "PerMB=0.02\r\n"
                              "[Other]\r\n"
                              "Time=1:00:00\r\n"
                              "[Allowance ppp0]\r\n"
                              "Time=40:00:00\r\n"
                              "PerMinute=0.09\r\n"
                              "Unit=60\r\n";

} // namespace

class TestPlans : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The time zone is fixed before dates are read, so local times and period starts are the same
    // on each machine. tzset() makes the C library take up the changed variable.
    void initTestCase() {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        platform::setFormatSettings(dayMonthYear());
    }

    void matchesNamesByPattern_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("the very name") << "ppp0"
                                       << "ppp0" << true;
        // A pattern has to cover the whole name, so "ppp" does not take ppp0 without a wildcard.
        QTest::newRow("a part is not enough") << "ppp"
                                              << "ppp0" << false;
        QTest::newRow("a star") << "Vodafone*"
                                << "Vodafone DE" << true;
        QTest::newRow("case counts") << "Vodafone*"
                                     << "vodafone DE" << false;
        QTest::newRow("one character") << "ppp?"
                                       << "ppp1" << true;
        QTest::newRow("a set") << "ppp[0-3]"
                               << "ppp2" << true;
        // An exclamation mark at the start of a set turns it round: ppp2 lies in 0-3 and is left
        // out.
        QTest::newRow("a set left out") << "ppp[!0-3]"
                                        << "ppp2" << false;
        // Unlike in patterns for file paths, the star also runs across a slash.
        QTest::newRow("a slash is a character") << "*"
                                                << "usb/modem" << true;
        // Would match if the dot reached a regular expression unescaped.
        QTest::newRow("a dot is no wildcard") << "a.b"
                                              << "axb" << false;
        // A bracket that is never closed stands for itself and does not make the pattern invalid.
        QTest::newRow("an open bracket is itself") << "ppp["
                                                   << "ppp[" << true;
    }
    // Sends each row through three ways of matching that have to agree: the free function, a plan
    // read from settings with its expression compiled, and a plan filled in by hand.
    void matchesNamesByPattern() {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(allowance::matchesPattern(pattern, name), matches);
        // Compiled once as the settings are read, the pattern matches the same.
        const QList<Plan> plans = allowance::plansFromProfile("[Allowance P]\r\nMatch=" + pattern.toUtf8() + "\r\n");
        // The plan is named P, which is none of the tested names, so a match can come only from
        // the Match key.
        QCOMPARE(plans.size(), 1);
        QCOMPARE(plans[0].match, QStringList{pattern});
        // One compiled expression belongs to each pattern; a missing one would leave matches() on
        // the slower way without the result showing it.
        QCOMPARE(plans[0].matchExpressions.size(), 1);
        QCOMPARE(plans[0].matches(name), matches);
        // And so does a plan put together by hand, with nothing compiled.
        Plan byHand;
        byHand.name = QStringLiteral("P");
        byHand.match = QStringList{pattern};
        QCOMPARE(byHand.matches(name), matches);
    }

    void readsEveryAllowanceSectionInOrder() {
        // Sections count by their place in the text, so the plan after [Other] follows directly as
        // number 2.
        const QList<Plan> plans = allowance::plansFromProfile(ThreePlans);
        QCOMPARE(plans.size(), 3);
        QCOMPARE(plans[0].section(), "Allowance");
        // The given share replaces the default ones and is not added to them.
        QCOMPARE(plans[0].allowance.warn, QList<int>{50});
        QCOMPARE(plans[1].section(), "Allowance Vodafone DE");
        // The list is split at the comma and trimmed, while the space inside "Phone hotspot" is
        // part of the name.
        QCOMPARE(plans[1].match, (QStringList{"Vodafone*", "Phone hotspot"}));
        QCOMPARE(plans[1].allowance.resetDay, 15);
        // Written as "eur" in the settings; the code is turned into capitals.
        QCOMPARE(plans[1].prices.currency, "EUR");
        // A price per MB is kept per GB: 0.02 * 1000 = 20 a GB, held as 20,000,000 millionths. A
        // GB is a thousand MB here, not 1024.
        QCOMPARE(plans[1].prices.perGB, allowance::Micros(20'000'000));
        // A section without Match= is for the connections of its own name.
        QCOMPARE(plans[2].match, QStringList{"ppp0"});
        QCOMPARE(plans[2].prices.unitSeconds, 60);
    }

    // Plans do not compete for a connection: [Allowance] has no Match key and takes each name, and
    // a named plan counts the same connection besides.
    void aConnectionCountsInEveryPlanItMatches() {
        const QList<Plan> plans = allowance::plansFromProfile(ThreePlans);
        QVERIFY(plans[0].matches("Phone hotspot"));
        QVERIFY(plans[1].matches("Phone hotspot"));
        QVERIFY(!plans[2].matches("Phone hotspot"));
        QVERIFY(plans[0].matches("ppp0") && plans[2].matches("ppp0") && !plans[1].matches("ppp0"));
    }

    // Other sections make no plan, and a file without an [Allowance] gives an empty list rather
    // than a default plan.
    void withoutANewSectionThereIsOnlyTheAllowance() {
        QCOMPARE(allowance::plansFromProfile("[Allowance]\r\nTime=40:00:00\r\n").size(), 1);
        QCOMPARE(allowance::plansFromProfile("[Settings]\r\nx=1\r\n").size(), 0);
    }

    void namesAProblemByItsSection() {
        // The unreadable Data value switches off only the data limit; the price on the next line
        // is still read.
        const QList<Plan> plans = allowance::plansFromProfile("[Allowance SIM]\r\nData=lots\r\nPerDay=1.99\r\n");
        QCOMPARE(plans.size(), 1);
        QCOMPARE(plans[0].problems().size(), 1);
        QCOMPARE(plans[0].problems()[0].text(),
                 "Monitor.ini, [Allowance SIM] Data = \"lots\": not a number of bytes such as 10G, 750M or 123456789; "
                 "the data limit is off.");
        QVERIFY(plans[0].prices.perDay.has_value());
    }

    // Each plan's period from its own reset day, and its own connections only.
    void costsEachPlansPeriodByItsOwnResetDay() {
        // The lines lie on both sides of the 15th, and each name occurs twice. A plan that used
        // the wrong reset day or took the other's lines would give a different count.
        const history::HistoryLineList lines{
            line("10/01/2027 10:00:00", "10/01/2027 10:01:30", "00:01:30", "ppp0"),
            line("14/01/2027 10:00:00", "14/01/2027 10:10:00", "00:10:00", "Vodafone DE"),
            line("16/01/2027 10:00:00", "16/01/2027 10:00:30", "00:00:30", "ppp0"),
            line("16/01/2027 11:00:00", "16/01/2027 11:10:00", "00:10:00", "Vodafone DE"),
        };
        // Bytes are looked up by the line's place in the whole list, one million more for each: 1
        // MB for the first line and 4 MB for the last.
        const allowance::LineBytes bytes = [](qsizetype index, QByteArrayView) -> std::optional<std::int64_t> {
            return (index + 1) * 1'000'000;
        };
        const QList<Plan> plans = allowance::plansFromProfile(ThreePlans);
        // On 20 January a reset day of 15 gives a period from 15 January, and the default gives
        // one from the 1st.
        const QDateTime now(QDate(2027, 1, 20), QTime(12, 0));
        const Plan& sim = plans[1];
        const allowance::PlanCost simCost = allowance::periodCost(
            sim, allowance::billingPeriod(sim.allowance.resetDay, now), lines, bytes, platform::formatSettings());
        // From 15 January: the last line alone, 4 MB at 0.02.
        QCOMPARE(simCost.connections.size(), 1);
        // The number is the place in the full list, not among the lines of the period, so it can
        // be used to find the line again.
        QCOMPARE(simCost.connections[0].line, 3);
        // In cents: 4 MB * 0.02 = 0.08. The Vodafone line of 14 January would add 2 MB, but it
        // belongs to the period before.
        QCOMPARE(simCost.total, 8);
        const Plan& dialUp = plans[2];
        const allowance::PlanCost dialCost = allowance::periodCost(
            dialUp, allowance::billingPeriod(dialUp.allowance.resetDay, now), lines, bytes, platform::formatSettings());
        // From 1 January: two started minutes, then one.
        QCOMPARE(dialCost.connections.size(), 2);
        // With Unit=60 the 90 seconds count as two whole minutes: 2 * 9 = 18 cents. The 30 seconds
        // of the second line count as one, 9 cents.
        QCOMPARE(dialCost.connections[0].minor, 18);
        QCOMPARE(dialCost.connections[1].minor, 9);
        QCOMPARE(dialCost.total, 27);
    }

    // The history window's costs: a line's, and the sums of the tree's days and months, by
    // currency where plans of two currencies price them; nothing without a priced plan.
    void historyCostsAddUpByTheTreesDaysAndMonths() {
        // Holds a change of year, a day with connections in two currencies, and "Home", which no
        // plan matches.
        const history::HistoryLineList lines{
            line("30/12/2026 10:00:00", "30/12/2026 10:01:30", "00:01:30", "ppp0"),
            line("10/01/2027 10:00:00", "10/01/2027 10:10:00", "00:10:00", "Home"),
            line("10/01/2027 11:00:00", "10/01/2027 11:00:30", "00:00:30", "ppp0"),
            line("10/01/2027 12:00:00", "10/01/2027 12:00:01", "00:00:01", "uk"),
            line("11/01/2027 09:00:00", "11/01/2027 09:02:00", "00:02:00", "ppp0"),
        };
        const QByteArray profile = "[Allowance ppp0]\r\nCurrency=EUR\r\nPerMinute=0.09\r\nUnit=60\r\n"
                                   "[Allowance uk]\r\nCurrency=GBP\r\nPerConnection=1.50\r\n";
        // No source of bytes is passed, which is enough here because neither plan has a price by
        // data.
        const allowance::HistoryCosts costs(allowance::plansFromProfile(profile), lines, {}, platform::formatSettings(),
                                            2027);
        QCOMPARE(costs.text(0), QStringLiteral("0.18 EUR"));
        // A line that no priced plan matches has an empty text, not a cost of 0.00.
        QCOMPARE(costs.text(1), QString());
        QCOMPARE(costs.text(3), QStringLiteral("1.50 GBP"));
        // The tree groups the same lines by month and day. The costs are laid over it by place, so
        // months[0] is December and months[1] January.
        const history::HistoryTree tree = history::buildHistoryTree(lines, platform::formatSettings(), 2027, {});
        const QList<allowance::MonthCostTexts> months = allowance::treeCosts(tree, costs);
        QCOMPARE(months.size(), 2);
        QCOMPARE(months[0].month, QStringLiteral("0.18 EUR"));
        // On 10 January ppp0 costs one started minute, 0.09, and uk its fee of 1.50; "Home" adds
        // nothing. On the 11th two minutes make 0.18.
        QCOMPARE(months[1].days, (QList<QString>{"0.09 EUR, 1.50 GBP", "0.18 EUR"}));
        // Only amounts of the same currency are added: 0.09 + 0.18 = 0.27 EUR, with the pounds
        // kept beside them.
        QCOMPARE(months[1].month, QStringLiteral("0.27 EUR, 1.50 GBP"));
        QCOMPARE(allowance::withCost(QStringLiteral("Received 1 byte, sent 2 bytes"), months[0].month),
                 QStringLiteral("Received 1 byte, sent 2 bytes, cost 0.18 EUR"));
        // With no text before it, the cost starts the sentence and takes a capital letter.
        QCOMPARE(allowance::withCost(QString(), months[0].month), QStringLiteral("Cost 0.18 EUR"));

        const allowance::HistoryCosts none(allowance::plansFromProfile("[Allowance]\r\nTime=10:00:00\r\n"), lines, {},
                                           platform::formatSettings(), 2027);
        // A plan with limits but no prices counts as having no costs at all.
        QVERIFY(none.isEmpty());
        // An empty list, not months with empty texts, tells the caller that there is nothing to
        // show.
        QVERIFY(allowance::treeCosts(tree, none).isEmpty());
        // An empty cost leaves the text as it was, without a trailing comma.
        QCOMPARE(allowance::withCost(QStringLiteral("Received 1 byte, sent 2 bytes"), none.text(0)),
                 QStringLiteral("Received 1 byte, sent 2 bytes"));
    }
};

QTEST_GUILESS_MAIN(TestPlans)
#include "tst_Plans.moc"
