// SPDX-License-Identifier: GPL-3.0-or-later
// The allowance while the program runs: read again when the settings file changes, each share
// told once, what was told kept across a restart.
#include "logic/allowance/AllowanceWatch.h"
#include "logic/history/HistoryFile.h"
#include "logic/usage/UsageFile.h"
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

// Drives a watch with real files, a running event loop and a clock set to this moment, noon on 21
// December 2026. The watch gets functions that read the history lines and the running connection
// from the test object, so a test changes those members and then calls check or historyChanged.
// Spies collect the signals and are set up before start, which can already report something.
// Warnings are awaited in the event loop. Without a reset day the period runs from 1 December to 1
// January.
const platform::TDateTime Now = platform::encodeDate(2026, 12, 21) + platform::encodeTime(12, 0, 0);

// A TDateTime counts in days, so seconds are divided by 86400 to get the end of the connection.
QString line(platform::TDateTime start, qint64 seconds) {
    return history::buildHistoryLine(start, start + double(seconds) / 86400, seconds, QStringLiteral("ppp0"));
}

QStringList texts(const QSignalSpy& spy) {
    QStringList list;
    for (const QList<QVariant>& call : spy)
        list.append(call.at(0).value<AllowanceWarning>().text);
    return list;
}

} // namespace

Q_DECLARE_METATYPE(allowance::AllowanceWarning)

class TestAllowanceWatch : public QObject {
    Q_OBJECT

    std::optional<RunningConnection> m_running;
    // The watch is given a function that returns this list by reference, so lines added later are
    // seen without building a new watch.
    history::HistoryLineList m_lines;
    TestClock m_clock{Now};

    // The explicit return type of the first function matters: without it the lambda would return a
    // copy of the lines instead of the member itself. Both functions hold on to the test object,
    // which outlives each watch, as those are local to a test.
    std::unique_ptr<AllowanceWatch> makeWatch() {
        return std::make_unique<AllowanceWatch>(
            QStringLiteral("Monitor.ini"), [this]() -> const history::HistoryLineList& { return m_lines; },
            [this] { return m_running; }, m_clock);
    }

    // Takes only the lines below the [Allowance] heading, each with its own line end. A second
    // call replaces the whole file.
    static void writeSettings(const TestEnv& env, const QByteArray& allowance) {
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       "[Monitor]\r\nLeft=510\r\n[Allowance]\r\n" + allowance);
    }

private Q_SLOTS:
    void initTestCase() {
        // Done before any spy exists, so that the type is known when the first warning is
        // recorded.
        qRegisterMetaType<AllowanceWarning>();
        platform::FormatSettings settings = platform::formatSettings();
        settings.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
        platform::setFormatSettings(settings);
    }
    // Runs before each test. The history starts again with one connection of 3000 seconds, or 50
    // minutes, on 2 December, and a running connection left by an earlier test is cleared, as it
    // would count as use.
    void init() {
        m_running.reset();
        m_lines =
            history::HistoryLineList{line(platform::encodeDate(2026, 12, 2) + platform::encodeTime(10, 0, 0), 3000)};
    }

    void toldOnceAShareAndNeverAgainAfterARestart() {
        TestEnv env;
        writeSettings(env, "Time=1:00:00\r\n");
        {
            const auto watch = makeWatch();
            QSignalSpy warnings(watch.get(), &AllowanceWatch::warning);
            watch->start(); // 50 of 60 minutes
            QVERIFY(warnings.wait(2000));
            QCOMPARE(texts(warnings),
                     QStringList{"Time allowance 80 % used: 0:50:00 of 1:00:00, 0:10:00 left until 1 January"});

            // The running connection counts live: 55 minutes are 91 %.
            m_running = RunningConnection{Now - 300.0 / 86400, 300, std::nullopt, {}};
            const auto status = watch->check(m_running);
            QVERIFY(status.has_value());
            QCOMPARE(status->usedSeconds, 3300);
            QCOMPARE(allowance::allowanceTipText(*status), // 3300 s over 20.5 of 31 days: 4990 s at the end.
                     QStringLiteral("Time 0:55:00 of 1:00:00, projected 1:23:10"));
            watch->check(m_running);
            watch->check(m_running);
            QVERIFY(warnings.wait(2000));
            QTest::qWait(100);
            QCOMPARE(warnings.size(), 2);
            QVERIFY(texts(warnings).at(1).startsWith(QStringLiteral("Time allowance 90 % used: 0:55:00")));
            QVERIFY(TestEnv::read(env.settingsDir() + QStringLiteral("/allowance.state")).contains("Time=80, 90"));
        }
        // The next start tells nothing of what was told.
        const auto watch = makeWatch();
        QSignalSpy warnings(watch.get(), &AllowanceWatch::warning);
        watch->start();
        watch->check(RunningConnection{Now - 300.0 / 86400, 300, std::nullopt, {}});
        QTest::qWait(300);
        QCOMPARE(warnings.size(), 0);
    }

    // A warning nobody was shown is not noted as told: it stays due, is tried again, and once
    // shown the two limits' warnings due at once go together, as one message.
    void unseenWarningStaysDueAndGoesOutAsOneMessage() {
        TestEnv env;
        writeSettings(env, "Time=1:00:00\r\nData=100k\r\n");
        const QString state = env.settingsDir() + QStringLiteral("/allowance.state");
        const auto watch = makeWatch();
        watch->setVolumesSource([](const history::HistoryLineList& lines) {
            const QByteArray key = usage::lineKey(lines.bytesAt(0)).toByteArray();
            return usage::UsageList::fromFileBytes(key + "  90000  5000\r\n").match(lines);
        });
        bool seen = false;
        QList<std::pair<QString, bool>> told;
        QStringList summaries;
        watch->setTeller([&](const QString& summary, const QString& body, bool critical) {
            summaries.append(summary);
            told.append({body, critical});
            return seen;
        });
        watch->setRetryInterval(50);
        watch->start(); // 50 of 60 minutes, 95 of 100 kB
        QTRY_COMPARE(told.size(), 1);
        const QString both = QStringLiteral("Time allowance 80 % used: 0:50:00 of 1:00:00, 0:10:00 left until 1 "
                                            "January\nData allowance 90 % used: 95.0 kB of 100 kB, 5.00 kB left until "
                                            "1 January");
        QCOMPARE(told.first(), std::make_pair(both, false));
        QCOMPARE(summaries.first(), QStringLiteral("Time allowance 80 % used, Data allowance 90 % used"));
        QCOMPARE(watch->dueWarnings().size(), 2);
        QVERIFY(!QFile::exists(state));
        QTRY_VERIFY(told.size() >= 2); // tried again
        seen = true;
        const qsizetype tries = told.size();
        QTRY_VERIFY(watch->dueWarnings().isEmpty());
        QCOMPARE(told.last().first, both);
        QTest::qWait(200);
        QCOMPARE(told.size(), tries + 1);
        const QByteArray saved = TestEnv::read(state);
        QVERIFY2(saved.contains("Time=80") && saved.contains("Data=80, 90"), saved.constData());
    }

    // The data limit: the history's bytes from the volumes source, asked for when the period is
    // computed afresh (not at every check), and the running connection's live bytes on top.
    void theDataLimitCountsTheRecordedAndTheLiveBytes() {
        TestEnv env;
        writeSettings(env, "Data=100k\r\n");
        const auto watch = makeWatch();
        int asked = 0;
        watch->setVolumesSource([&asked](const history::HistoryLineList& lines) {
            ++asked;
            const QByteArray key = usage::lineKey(lines.bytesAt(0)).toByteArray();
            return usage::UsageList::fromFileBytes(key + "  70000  9000\r\n").match(lines);
        });
        QSignalSpy warnings(watch.get(), &AllowanceWatch::warning);
        watch->start();
        QCOMPARE(asked, 1);
        QCOMPARE(watch->status(std::nullopt)->usedBytes, std::optional<std::int64_t>(79000));
        QTest::qWait(100);
        QCOMPARE(warnings.size(), 0);

        m_running = RunningConnection{Now - 60.0 / 86400, 60, std::int64_t(1500), {}};
        QCOMPARE(watch->check(m_running)->data->used, 80500);
        QVERIFY(warnings.wait(2000));
        QCOMPARE(texts(warnings),
                 QStringList{"Data allowance 80 % used: 80.5 kB of 100 kB, 19.5 kB left until 1 January"});
        QCOMPARE(asked, 1);
        // The end: its usage line is in the history's bytes now.
        m_running.reset();
        m_lines.append(line(Now - 60.0 / 86400, 60));
        watch->setVolumesSource([&asked](const history::HistoryLineList& lines) {
            ++asked;
            QByteArray usage;
            usage += usage::lineKey(lines.bytesAt(0)).toByteArray() + "  70000  9000\r\n";
            usage += usage::lineKey(lines.bytesAt(1)).toByteArray() + "  11000  500\r\n";
            return usage::UsageList::fromFileBytes(usage).match(lines);
        });
        watch->historyChanged();
        QCOMPARE(asked, 2);
        QVERIFY(warnings.wait(2000));
        QCOMPARE(texts(warnings).at(1),
                 QStringLiteral("Data allowance 90 % used: 90.5 kB of 100 kB, 9.50 kB left until 1 January"));
    }

    void aChangeOfTheSettingsFileTakesEffect() {
        TestEnv env;
        writeSettings(env, "Time=2:00:00\r\n");
        const auto watch = makeWatch();
        QSignalSpy warnings(watch.get(), &AllowanceWatch::warning);
        QSignalSpy changed(watch.get(), &AllowanceWatch::allowanceChanged);
        watch->start();
        QTest::qWait(300);
        QCOMPARE(warnings.size(), 0); // 50 of 120 minutes
        QCOMPARE(watch->allowance().seconds, std::optional<std::int64_t>(7200));

        // Replaced by a rename, as editors save.
        const QString path = env.settingsDir() + QStringLiteral("/Monitor.ini");
        TestEnv::write(path + QStringLiteral(".new"), "[Allowance]\r\nTime=0:50:00\r\n");
        // QFile::rename does not overwrite an existing file, so the old one has to go first. For a
        // moment there is no settings file at all.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + QStringLiteral(".new"), path));
        QVERIFY(changed.wait(3000));
        // The warning may already have arrived during the wait for the change. Then this wait
        // finds no further signal and fails, and the count decides instead.
        QVERIFY(warnings.wait(2000) || warnings.size() == 1);
        QCOMPARE(texts(warnings),
                 QStringList{"Time allowance 100 % used: 0:50:00 of 0:50:00, 0:00:00 left until 1 January"});
        QVERIFY(warnings.at(0).at(0).value<AllowanceWarning>().critical);

        // Edited in place: taken off again.
        TestEnv::write(path, "[Allowance]\r\n");
        // Passes only if the watch still follows the path after the file behind it was replaced.
        QVERIFY(changed.wait(3000));
        QVERIFY(!watch->isSet());
        // With no limit set, a check gives no status at all rather than an empty one.
        QVERIFY(!watch->check(std::nullopt).has_value());
    }

    void aBadValueIsNamedOnce() {
        TestEnv env;
        writeSettings(env, "Time=1:00:00\r\nWarn=95,lots\r\n");
        const auto watch = makeWatch();
        QSignalSpy problems(watch.get(), &AllowanceWatch::problem);
        QSignalSpy warnings(watch.get(), &AllowanceWatch::warning);
        watch->start();
        // Problems are reported within start itself, so no waiting is needed, unlike for the
        // warnings.
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.at(0).at(0).toString(),
                 QStringLiteral("Monitor.ini, [Allowance] Warn = \"95,lots\": \"lots\" is not a percentage from 1 to "
                                "1000; the warnings come at 80, 90 and 100 %."));
        // The rest still works: the default shares.
        QVERIFY(warnings.wait(2000));
        // 50 of 60 minutes are 83 %. Had the valid 95 been kept from the bad list, no warning
        // would have come yet.
        QCOMPARE(warnings.at(0).at(0).value<AllowanceWarning>().percent, 80);
        // The file changes, but the bad value stays the same and the reset day is the default one.
        // Reading it again must not repeat the message.
        writeSettings(env, "Time=1:00:00\r\nWarn=95,lots\r\nResetDay=1\r\n");
        QTest::qWait(600);
        QCOMPARE(problems.size(), 1);
    }

    void withoutAnAllowanceNothingIsToldOrWritten() {
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), "[Monitor]\r\nLeft=510\r\n");
        const auto watch = makeWatch();
        QSignalSpy warnings(watch.get(), &AllowanceWatch::warning);
        QSignalSpy problems(watch.get(), &AllowanceWatch::problem);
        watch->start();
        m_running = RunningConnection{Now - 300.0 / 86400, 300, std::nullopt, {}};
        QVERIFY(!watch->check(m_running).has_value());
        watch->historyChanged();
        QTest::qWait(300);
        QCOMPARE(warnings.size(), 0);
        QCOMPARE(problems.size(), 0);
        QVERIFY(!QFile::exists(env.settingsDir() + QStringLiteral("/allowance.state")));
    }

    // With nobody checking each second, the watch times its own check for the second the running
    // connection reaches the next share not told yet: 50 minutes recorded, one running.
    void theNextShareIsTimedFromTheRunningSeconds_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<qint64>("runningSeconds"); // since its start; 0: none runs
        QTest::addColumn<qint64>("laterSeconds");   // where it stands when asked; 0: as it started
        QTest::addColumn<qint64>("intoSecond");     // the clock's milliseconds into its second when asked
        QTest::addColumn<qint64>("msecs");          // -1: none
        const QByteArray modem = "[Allowance Modem]\r\nMatch=ppp*\r\n";
        // 80 % told at the start (51 minutes), 90 % at 54.
        QTest::newRow("the next share of the time") << QByteArray("Time=1:00:00\r\n") << 60LL << 0LL << 0LL << 180000LL;
        // The seconds count the clock's full seconds: 0.7 s into one, the share is 0.7 s nearer.
        QTest::newRow("the clock within a second")
            << QByteArray("Time=1:00:00\r\n") << 60LL << 0LL << 700LL << 179300LL;
        QTest::newRow("no connection runs") << QByteArray("Time=1:00:00\r\n") << 0LL << 0LL << 0LL << -1LL;
        QTest::newRow("a share reached and not told yet")
            << QByteArray("Time=1:00:00\r\n") << 60LL << 300LL << 0LL << 0LL;
        QTest::newRow("every share passed") << QByteArray("Time=0:40:00\r\n") << 60LL << 0LL << 0LL << -1LL;
        QTest::newRow("only data, which seconds do not use")
            << QByteArray("Data=100k\r\n") << 60LL << 0LL << 0LL << -1LL;
        QTest::newRow("a plan of other connections")
            << QByteArray("[Allowance Wlan]\r\nMatch=wlan*\r\nTime=1:00:00\r\n") << 60LL << 0LL << 0LL << -1LL;
        // 80 % of two hours is 96 minutes: 45 more.
        QTest::newRow("a plan's time") << modem + "Time=2:00:00\r\n" << 60LL << 0LL << 0LL << 2700000LL;
        // A cent a minute, each connection rounded to the cent: 0.50 EUR recorded, and the running
        // one's 29.5 minutes are the 0.30 EUR that make 80 % of the budget.
        QTest::newRow("a plan's budget by the minute") << modem + "Currency=EUR\r\nPerMinute=0.01\r\nBudget=1.00\r\n"
                                                       << 60LL << 0LL << 0LL << 1710000LL;
        // The period ends at the new year, ten and a half days on: nothing is looked for beyond.
        QTest::newRow("a share beyond the period's end")
            << QByteArray("Time=1000:00:00\r\n") << 60LL << 0LL << 0LL << -1LL;
    }
    void theNextShareIsTimedFromTheRunningSeconds() {
        QFETCH(QByteArray, settings);
        QFETCH(qint64, runningSeconds);
        QFETCH(qint64, laterSeconds);
        QFETCH(qint64, intoSecond);
        QFETCH(qint64, msecs);
        TestEnv env;
        writeSettings(env, settings);
        if (runningSeconds > 0)
            m_running = RunningConnection{Now - double(runningSeconds) / 86400, runningSeconds, std::nullopt,
                                          QStringLiteral("ppp0")};
        const auto watch = makeWatch();
        watch->start();
        QTest::qWait(50);
        if (laterSeconds > 0)
            m_running->seconds = laterSeconds;
        m_clock.advance(intoSecond);
        const std::optional<qint64> next = watch->msecsToNextShare();
        m_clock.set(Now);
        QCOMPARE(next.value_or(-1), msecs);
    }
};

QTEST_GUILESS_MAIN(TestAllowanceWatch)
#include "tst_AllowanceWatch.moc"
