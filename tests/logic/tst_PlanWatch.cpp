// SPDX-License-Identifier: GPL-3.0-or-later
// The named plans while the program runs: each with its own period, use, cost and warnings,
// a connection counted in every plan it matches, their warnings kept apart in the state file.
#include "logic/allowance/AllowanceWatch.h"
#include "logic/history/HistoryFile.h"
#include "support/TestClock.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using allowance::AllowanceWarning;
using allowance::AllowanceWatch;
using allowance::RunningConnection;

namespace {

// Noon on 21 December is 20.5 days into a period of 31 days that began on the 1st, and 6.5 days
// into one that began on the 15th. The projected figures in the tooltip test rest on these two
// numbers.
const platform::TDateTime Now = platform::encodeDate(2026, 12, 21) + platform::encodeTime(12, 0, 0);

// A full hour of a day in December 2026, the month that Now lies in.
platform::TDateTime at(int day, int hour) {
    return platform::encodeDate(2026, 12, day) + platform::encodeTime(hour, 0, 0);
}

// A TDateTime counts in days, so the seconds are divided by 86400 to get the end. The same seconds
// are passed on as the duration, which keeps the two in step.
QString line(platform::TDateTime start, qint64 seconds, const QString& name) {
    return history::buildHistoryLine(start, start + double(seconds) / 86400, seconds, name);
}

// Three connections: a dial-up on 2 December, a SIM's on 16 December, a hotspot's on 20 December.
history::HistoryLineList threeConnections() {
    // The three add up to 4800 seconds for [Allowance]. ThreePlans gives 600 + 1200 = 1800 of them
    // to Vodafone DE and 3000 to Dial-up, and the expected uses below are built from these sums.
    return history::HistoryLineList{line(at(2, 10), 3000, QStringLiteral("ppp0")),
                                    line(at(16, 10), 600, QStringLiteral("Vodafone Hotspot")),
                                    line(at(20, 10), 1200, QStringLiteral("Phone"))};
}

// [Allowance] counts all; the SIM's plan resets on the 15th and takes two patterns; the dial-up
// plan takes ppp0 by its own pattern.
const QByteArray ThreePlans = "[Allowance]\r\nTime=10:00:00\r\n"
                              "[Allowance Vodafone DE]\r\nMatch=Vodafone*, Phone\r\nTime=2:00:00\r\nResetDay=15\r\n"
                              "[Allowance Dial-up]\r\nMatch=ppp[0-9]\r\nTime=1:00:00\r\n";

} // namespace

// Needed to take the warning back out of the QVariant in which QSignalSpy keeps a signal's
// argument.
Q_DECLARE_METATYPE(allowance::AllowanceWarning)

class TestPlanWatch : public QObject {
    Q_OBJECT

    std::optional<RunningConnection> m_running;
    // Read by the watch through a callback that returns a reference, so the list has to outlive
    // the watch made from it.
    history::HistoryLineList m_lines;
    // Stays at Now throughout these tests, which is why projections and periods can be compared as
    // fixed text.
    TestClock m_clock{Now};

    // The watch gets its history and its running connection through callbacks, so a test can
    // change m_running after the watch is made. It is not started here: the settings and state
    // file have to be written, and a spy or teller attached, before start() is called.
    std::unique_ptr<AllowanceWatch> makeWatch() {
        return std::make_unique<AllowanceWatch>(
            QStringLiteral("Monitor.ini"), [this]() -> const history::HistoryLineList& { return m_lines; },
            [this] { return m_running; }, m_clock);
    }

    // Call this before start(). The directory is made first, since writing a file does not create
    // the path to it. A [Monitor] section comes ahead of the given ones, so the plans are read
    // from a file that also holds other settings.
    static void writeSettings(const TestEnv& env, const QByteArray& sections) {
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), "[Monitor]\r\nLeft=510\r\n" + sections);
    }

    // The state file lies beside Monitor.ini. Tests read it to see what was told, or write it
    // beforehand to act as an earlier run.
    static QString statePath(const TestEnv& env) { return env.settingsDir() + QStringLiteral("/allowance.state"); }

private Q_SLOTS:
    void initTestCase() {
        // A queued delivery of the signal can copy its argument only if the type is registered at
        // run time.
        qRegisterMetaType<AllowanceWarning>();
        // The warnings end in a date such as "1 January", so the month names are fixed here and do
        // not depend on the locale of the machine. The other format settings are kept as they
        // were.
        platform::FormatSettings settings = platform::formatSettings();
        settings.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
        platform::setFormatSettings(settings);
    }
    // QTest calls this before each test function and again before each data row, so a running
    // connection set by one row cannot be counted in the next.
    void init() {
        m_running.reset();
        m_lines = threeConnections();
    }

    // Each plan's period and use, the running connection in the plans that match its name.
    void eachPlanCountsTheConnectionsItMatches_data() {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QList<qint64>>("used"); // [Allowance], Vodafone DE, Dial-up
        QTest::addColumn<QStringList>("periods");
        // Vodafone DE starts on the 15th through its ResetDay; the plans without one start on the
        // 1st.
        const QStringList periods{"2026-12-01", "2026-12-15", "2026-12-01"};
        // With nothing running, the uses are the sums of the history alone.
        QTest::newRow("no connection running") << QString() << QList<qint64>{4800, 1800, 3000} << periods;
        // The 300 running seconds go to each plan that matches: 4800 + 300 = 5100 for [Allowance]
        // and 1800 + 300 = 2100 for Vodafone DE, while Dial-up stays at 3000.
        QTest::newRow("a SIM's connection running")
            << QStringLiteral("Vodafone LTE") << QList<qint64>{5100, 2100, 3000} << periods;
        // No history line is named ppp1, but the pattern ppp[0-9] takes it, so Dial-up rises from
        // 3000 to 3300.
        QTest::newRow("a dial-up running") << QStringLiteral("ppp1") << QList<qint64>{5100, 1800, 3300} << periods;
        QTest::newRow("a name no plan matches")
            << QStringLiteral("wlan0") << QList<qint64>{5100, 1800, 3000} << periods;
    }
    void eachPlanCountsTheConnectionsItMatches() {
        QFETCH(QString, running);
        QFETCH(QList<qint64>, used);
        QFETCH(QStringList, periods);
        TestEnv env;
        writeSettings(env, ThreePlans);
        const auto watch = makeWatch();
        watch->start();
        // Began 300 seconds before Now and has no byte count. It is set after start() and handed
        // to status() and plans() directly, so the figures checked are worked out for this call.
        if (!running.isEmpty())
            m_running = RunningConnection{Now - 300.0 / 86400, 300, std::nullopt, running};
        // The status() of the watch is that of [Allowance], the first entry of the expected uses.
        QCOMPARE(watch->status(m_running)->usedSeconds, used[0]);
        const QList<AllowanceWatch::PlanNow> plans = watch->plans(m_running);
        QCOMPARE(plans.size(), 2); // [Allowance] has no price: only the named plans
        QCOMPARE(plans[0].plan.name, QStringLiteral("Vodafone DE"));
        QCOMPARE(plans[1].plan.name, QStringLiteral("Dial-up"));
        // The expected lists begin with [Allowance], which plans() leaves out here, hence the
        // shift by one.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(plans[i].status.usedSeconds, used[i + 1]);
            QCOMPARE(plans[i].status.period.start.date().toString(Qt::ISODate), periods[i + 1]);
        }
    }

    // One line a plan in use this period, below [Allowance]'s; with no named plan the tooltip
    // reads as it always has.
    void theTooltipHasALineForEachPlanInUse_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("tip");
        // The projection stretches the use over the whole period: 4800 s * 31 / 20.5 = 7258.5 s,
        // shown as 2:00:59.
        QTest::newRow("no named plan") << QByteArray("[Allowance]\r\nTime=10:00:00\r\n")
                                       << "Time 1:20:00 of 10:00:00, projected 2:00:59";
        // Each plan is projected over its own period. Vodafone DE has 6.5 of 31 days behind it:
        // 1800 s * 31 / 6.5 = 8584.6 s, or 2:23:05. Dial-up has 20.5: 3000 s * 31 / 20.5 = 4536.6
        // s, or 1:15:37.
        QTest::newRow("three plans") << ThreePlans
                                     << "Time 1:20:00 of 10:00:00, projected 2:00:59\n"
                                        "Vodafone DE: Time 0:30:00 of 2:00:00, projected 2:23:05\n"
                                        "Dial-up: Time 0:50:00 of 1:00:00, projected 1:15:37";
        // A plan nothing counts in this period is left out: its line would only say nothing.
        QTest::newRow("a plan not in use") << QByteArray("[Allowance Other SIM]\r\nMatch=Other*\r\nTime=1:00:00\r\n"
                                                         "[Allowance Dial-up]\r\nMatch=ppp0\r\nTime=4:00:00\r\n")
                                           << "Dial-up: Time 0:50:00 of 4:00:00, projected 1:15:37";
        // Fifty minutes at 0.10 and the fee of 2.00 make 7.00. Only the part paid by use is
        // projected: 5.00 * 31 / 20.5 = 7.56, and the fee is added once, giving 9.56. Without a
        // time limit the use stands alone, with no "of".
        QTest::newRow("a priced plan shows its cost")
            << QByteArray("[Allowance Dial-up]\r\nMatch=ppp0\r\nCurrency=EUR\r\nPerMinute=0.10\r\nMonthly=2.00\r\n")
            << "Dial-up: 0:50:00; 7.00 EUR, projected 9.56 EUR";
        // Eighty minutes at 0.01 are 0.80, projected to 1.21. For [Allowance] the cost gets a line
        // of its own, whereas a named plan has it on the same line after a semicolon.
        QTest::newRow("a priced [Allowance] adds its cost")
            << QByteArray("[Allowance]\r\nTime=10:00:00\r\nCurrency=EUR\r\nPerMinute=0.01\r\n")
            << "Time 1:20:00 of 10:00:00, projected 2:00:59\nCost 0.80 EUR, projected 1.21 EUR";
        // Ten of the fifty minutes lie beyond the limit and are the only ones with a price: 10 *
        // 0.10 = 1.00. The cost so far is scaled like the time, 1.00 * 31 / 20.5 = 1.51.
        QTest::newRow("what is over and what it costs")
            << QByteArray("[Allowance Dial-up]\r\nMatch=ppp0\r\nTime=0:40:00\r\nCurrency=EUR\r\nOverMinute=0.10\r\n")
            << "Dial-up: Time 0:50:00 of 0:40:00, 0:10:00 over, projected 1:15:37; 1.00 EUR (1.00 EUR over), "
               "projected 1.51 EUR";
    }
    void theTooltipHasALineForEachPlanInUse() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, tip);
        TestEnv env;
        writeSettings(env, settings);
        const auto watch = makeWatch();
        watch->start();
        QCOMPARE(watch->tip(std::nullopt), tip);
    }

    // Each plan warns at its own shares with its name in the summary; [Allowance]'s reads as
    // before; what each told is kept apart by name, across a restart.
    void aPlanWarnsByItsNameAndIsKeptApart() {
        TestEnv env;
        writeSettings(env, "[Allowance]\r\nTime=1:30:00\r\n" // 80 of 90 minutes: 88 %
                           "[Allowance Dial-up]\r\nMatch=ppp0\r\nTime=0:55:00\r\nWarn=90\r\n"); // 50 of 55: 90 %
        {
            // Lives in a block of its own, so it is gone before the second watch is made. What
            // that one knows of earlier warnings can then come only from the state file.
            const auto watch = makeWatch();
            QStringList summaries;
            QStringList bodies;
            watch->setTeller([&](const QString& summary, const QString& body, bool) {
                summaries << summary;
                bodies << body;
                return true;
            });
            watch->start();
            // Waits for the teller to be called. Two plans have something to tell, but they come
            // joined in one message, so the count is one and not two.
            QTRY_COMPARE(summaries.size(), 1);
            // The text names the share reached, not the exact use: 80 of 90 minutes is past 80 %
            // but short of 90 %. Dial-up has Warn=90 as its single share, and 50 of 55 minutes is
            // just past it.
            QCOMPARE(summaries.first(), QStringLiteral("Time allowance 80 % used, Dial-up: 90 % of the time used"));
            QCOMPARE(bodies.first(), QStringLiteral("Time allowance 80 % used: 1:20:00 of 1:30:00, 0:10:00 left "
                                                    "until 1 January\nDial-up: 90 % of the time used, 0:50:00 of "
                                                    "0:55:00, 0:05:00 left until 1 January"));
        }
        const QByteArray saved = TestEnv::read(statePath(env));
        // Either line ending is accepted; what matters is that the section of [Allowance] has the
        // plain name [Told] and carries its period.
        QVERIFY2(saved.contains("[Told]\r\nPeriod=2026-12-01\r\nTime=80\r\n") ||
                     saved.contains("[Told]\nPeriod=2026-12-01\nTime=80\n"),
                 saved.constData());
        QVERIFY2(saved.contains("[Told Dial-up]"), saved.constData());
        // Read back through the program's own reader too, which checks that the file's sections
        // end up under the right plan names.
        const allowance::ToldState state = allowance::readToldState();
        QCOMPARE(state.all.time, QList<int>{80});
        QCOMPARE(state.plans.value(QStringLiteral("Dial-up")).time, QList<int>{90});

        // Restarted: nothing again.
        const auto watch = makeWatch();
        // Attached before start(), so that a warning given during the start would be counted as
        // well.
        QSignalSpy warnings(watch.get(), &AllowanceWatch::warning);
        watch->start();
        // A signal that should not come cannot be waited for, so the event loop gets a fixed time
        // in which a repeated warning would show.
        QTest::qWait(300);
        QCOMPARE(warnings.size(), 0);
    }

    // A state file of a version without plans is [Allowance]'s: it is not told again, and a
    // plan's first warning is.
    void anOldStateFileIsTheAllowances() {
        TestEnv env;
        writeSettings(env, "[Allowance]\r\nTime=1:30:00\r\n[Allowance Dial-up]\r\nMatch=ppp0\r\nTime=1:00:00\r\n");
        // The period is the current one and 80 is marked as told, so [Allowance] at 88 % stays
        // silent. There is no section for Dial-up, whose 50 of 60 minutes, 83 %, is therefore
        // news.
        TestEnv::write(statePath(env), "[Told]\r\nPeriod=2026-12-01\r\nTime=80\r\nData=\r\n");
        const auto watch = makeWatch();
        QSignalSpy warnings(watch.get(), &AllowanceWatch::warning);
        watch->start();
        QVERIFY(warnings.wait(2000));
        // The first warning ends the wait; this leaves time for a second, unwanted one before the
        // count is checked.
        QTest::qWait(100);
        QCOMPARE(warnings.size(), 1);
        const AllowanceWarning told = warnings.at(0).at(0).value<AllowanceWarning>();
        QCOMPARE(told.plan, QStringLiteral("Dial-up"));
        QCOMPARE(told.summary, QStringLiteral("Dial-up: 80 % of the time used"));
    }

    // Money: the period's cost with the running connection, its projection, and a budget warned
    // at the shares like a limit.
    void aBudgetWarnsAtItsShares() {
        TestEnv env;
        writeSettings(env, "[Allowance Dial-up]\r\nMatch=ppp0\r\nCurrency=EUR\r\nPerMinute=0.10\r\nBudget=6.00\r\n");
        const auto watch = makeWatch();
        QSignalSpy warnings(watch.get(), &AllowanceWatch::warning);
        watch->start(); // 50 minutes: 5.00 of 6.00 EUR, 83 %
        QVERIFY(warnings.wait(2000));
        QCOMPARE(warnings.at(0).at(0).value<AllowanceWarning>().text,
                 QStringLiteral("Dial-up: 80 % of the budget used, 5.00 EUR of 6.00 EUR, 1.00 EUR left until 1 "
                                "January"));
        // Ten minutes more of a dial-up running: 6.00 EUR, the whole budget.
        m_running = RunningConnection{Now - 600.0 / 86400, 600, std::nullopt, QStringLiteral("ppp0")};
        // Sixty minutes at 0.10 now make 6.00 EUR. Cost and budget are both compared in minor
        // units, so 600 stands for 6.00.
        const QList<AllowanceWatch::PlanNow> plans = watch->plans(m_running);
        QCOMPARE(plans.size(), 1);
        QCOMPARE(plans[0].status.cost->cost, 600);
        QCOMPARE(plans[0].status.cost->currency, QStringLiteral("EUR"));
        QCOMPARE(plans[0].status.budget->allowed, 600);
        // The cost went from 83 % to 100 % in one step. A single warning for the highest share
        // follows, and not one for 90 % as well.
        watch->check(m_running);
        QVERIFY(warnings.wait(2000));
        const AllowanceWarning whole = warnings.at(1).at(0).value<AllowanceWarning>();
        QCOMPARE(whole.summary, QStringLiteral("Dial-up: 100 % of the budget used"));
        QVERIFY(whole.critical);
        // The share of 90 % that was passed over is recorded as told too, so it cannot be
        // announced after the 100 %.
        QVERIFY(TestEnv::read(statePath(env)).contains("Budget=80, 90, 100"));
    }

    // The running connection's bytes are read from the line only where a plan needs them.
    void theLiveBytesAreWantedWhereAPlanNeedsThem_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("wanted");
        QTest::newRow("a time limit") << QByteArray("[Allowance]\r\nTime=10:00:00\r\n") << false;
        QTest::newRow("[Allowance]'s data limit") << QByteArray("[Allowance]\r\nData=10G\r\n") << true;
        QTest::newRow("a plan's data limit") << QByteArray("[Allowance SIM]\r\nMatch=wwan0\r\nData=10G\r\n") << true;
        // A price by data needs the byte count even without a data limit, since the cost cannot be
        // worked out otherwise.
        QTest::newRow("a plan's price per MB")
            << QByteArray("[Allowance SIM]\r\nMatch=wwan0\r\nPerMB=0.02\r\n") << true;
        // Time alone sets this cost, so the bytes are not asked for.
        QTest::newRow("a plan's price per minute")
            << QByteArray("[Allowance SIM]\r\nMatch=wwan0\r\nPerMinute=0.02\r\n") << false;
    }
    void theLiveBytesAreWantedWhereAPlanNeedsThem() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, wanted);
        TestEnv env;
        writeSettings(env, settings);
        const auto watch = makeWatch();
        watch->start();
        QCOMPARE(watch->needsBytes(), wanted);
    }

    void aBadBudgetIsNamedOnce_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("problem");
        // Amounts take a point, so the comma makes the budget unreadable. The message quotes the
        // value as it was written and says what is switched off.
        QTest::newRow("not an amount") << QByteArray("[Allowance]\r\nTime=10:00:00\r\nBudget=20,00\r\n")
                                       << "Monitor.ini, [Allowance] Budget = \"20,00\": not an amount such as 9.99 "
                                          "or 0.002; the cost has no warnings.";
        // A budget of zero is readable but refused, because no share of it could be worked out.
        // The message names the plan's own section.
        QTest::newRow("zero, in a named plan")
            << QByteArray("[Allowance Dial-up]\r\nMatch=ppp0\r\nPerMinute=0.10\r\nBudget=0\r\n")
            << "Monitor.ini, [Allowance Dial-up] Budget = \"0\": not above zero; the cost has no warnings.";
    }
    void aBadBudgetIsNamedOnce() {
        QFETCH(QByteArray, section);
        QFETCH(QString, problem);
        TestEnv env;
        writeSettings(env, section);
        const auto watch = makeWatch();
        QSignalSpy problems(watch.get(), &AllowanceWatch::problem);
        watch->start();
        // No wait is needed: the problem is reported before start() returns.
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.at(0).at(0).toString(), problem);
        // The file is unchanged, so reading it again finds the same problem, which must not be
        // reported a second time.
        watch->reload();
        QCOMPARE(problems.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPlanWatch)
#include "tst_PlanWatch.moc"
