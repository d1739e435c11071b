// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/AllowanceWarnings.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QTest>

using allowance::AllowanceLimit;
using allowance::AllowanceWarning;
using allowance::ToldWarnings;
using allowance::WarningCheck;

namespace {

// Checks when a used share of an allowance brings a warning, how the warning reads, and how the
// shares already told are remembered. used() builds the status of a period, and checkWarnings()
// compares it with a ToldWarnings value and returns the new warnings together with an updated one.
// The caller must hand that value to the next check, or the same share is told again. The later
// tests write this state as text, for one allowance and for several plans, and read it back. Dates
// are fixed, so no result hangs on today's date.
QDateTime at(const char* text) {
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The limit is 144000 seconds, so 80 % is 115200 and 90 % is 129600. The shares stay at their
// defaults of 80, 90 and 100, and data has no limit.
allowance::Allowance fortyHours() {
    allowance::Allowance allowance;
    allowance.seconds = 40 * 3600;
    allowance.resetDay = 5;
    return allowance;
}

// The period of 5 December to 5 January with `used` seconds of it used.
allowance::PeriodStatus used(const allowance::Allowance& allowance, std::int64_t seconds,
                             std::optional<std::int64_t> bytes = std::nullopt, const char* now = "2026-12-21 08:00") {
    allowance::PeriodBase base;
    // The period follows from the date given: 21 December lies in the one that starts on 5
    // December, 20 January in the one that starts on 5 January.
    base.period = allowance::billingPeriod(allowance.resetDay, at(now));
    base.use.seconds = seconds;
    base.use.bytes = bytes;
    return allowance::periodStatus(allowance, base, at(now), std::nullopt);
}

QStringList texts(const WarningCheck& check) {
    QStringList list;
    for (const AllowanceWarning& warning : check.warnings)
        list.append(warning.text);
    return list;
}

} // namespace

class TestAllowanceWarnings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, ahead of the tests. The warnings end in a date with the month's name, so the
    // names are fixed here and the expected texts do not depend on the platform's settings.
    void initTestCase() {
        platform::FormatSettings settings = platform::formatSettings();
        settings.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
        platform::setFormatSettings(settings);
    }

    // Each row plays one period as a series of checks and lists the warnings of them all together.
    void tellsEachShareOnceAPeriod_data() {
        QTest::addColumn<QList<qint64>>("steps"); // seconds used, one check each
        QTest::addColumn<QStringList>("told");
        const QString at80 = "Time allowance 80 % used: 32:00:00 of 40:00:00, 8:00:00 left until 5 January";
        const QString at90 = "Time allowance 90 % used: 36:00:00 of 40:00:00, 4:00:00 left until 5 January";
        const QString at100 = "Time allowance 100 % used: 40:00:00 of 40:00:00, 0:00:00 left until 5 January";
        // 113760 seconds are 79 %, and 115199 is one second short of 80 %. A share is not rounded
        // up.
        QTest::newRow("below the first share") << QList<qint64>{0, 113760, 115199} << QStringList{};
        QTest::newRow("79 % then 80 %") << QList<qint64>{113760, 115200} << QStringList{at80};
        QTest::newRow("80 % again and again") << QList<qint64>{115200, 115201, 115300} << QStringList{at80};
        // 120000 seconds are 83 %, between two shares, so the middle step says nothing.
        QTest::newRow("80 % then 90 %") << QList<qint64>{115200, 120000, 129600} << QStringList{at80, at90};
        // The last step, at 104 %, passes no further share and stays silent.
        QTest::newRow("every share in turn")
            << QList<qint64>{115200, 129600, 144000, 150000} << QStringList{at80, at90, at100};
        // The use jumps from 69 % to 90.3 %, over both 80 and 90, and gives one warning. The
        // percentage told is the share passed, while the times are exact: 130000 seconds are
        // 36:06:40, which leaves 14000, or 3:53:20.
        QTest::newRow("past two shares at once: the higher is told")
            << QList<qint64>{100000, 130000}
            << QStringList{"Time allowance 90 % used: 36:06:40 of 40:00:00, 3:53:20 left until 5 January"};
        // 6000 seconds too many read as 1:40:00 over and not as a negative rest. The text still
        // says 100 %, the highest share there is.
        QTest::newRow("beyond the whole at the start")
            << QList<qint64>{150000}
            << QStringList{"Time allowance 100 % used: 41:40:00 of 40:00:00, 1:40:00 over until 5 January"};
    }
    void tellsEachShareOnceAPeriod() {
        QFETCH(QList<qint64>, steps);
        QFETCH(QStringList, told);
        const allowance::Allowance allowance = fortyHours();
        ToldWarnings state;
        QStringList said;
        for (const qint64 seconds : steps) {
            const WarningCheck check = allowance::checkWarnings(allowance, used(allowance, seconds), state);
            said += texts(check);
            // Without this hand-over each step past 80 % would tell it once more.
            state = check.told;
        }
        QCOMPARE(said, told);
    }

    void aFullAllowanceIsCritical() {
        const allowance::Allowance allowance = fortyHours();
        // Nothing has been told before, and the use is exactly 90 %. A share counts as reached
        // when the use equals it.
        const WarningCheck at90 = allowance::checkWarnings(allowance, used(allowance, 129600), {});
        QCOMPARE(at90.warnings.size(), 1);
        QVERIFY(!at90.warnings[0].critical);
        const WarningCheck at100 = allowance::checkWarnings(allowance, used(allowance, 144000), at90.told);
        QCOMPARE(at100.warnings.size(), 1);
        QVERIFY(at100.warnings[0].critical);
        QCOMPARE(at100.warnings[0].percent, 100);
        // The 80 was passed without a warning of its own, yet it is marked as told, so it cannot
        // come after the 90.
        QCOMPARE(at100.told.time, (QList<int>{80, 90, 100}));
    }

    void aNewPeriodTellsAgain() {
        const allowance::Allowance allowance = fortyHours();
        const WarningCheck december = allowance::checkWarnings(allowance, used(allowance, 120000), {});
        QCOMPARE(december.warnings.size(), 1);
        QCOMPARE(december.told.periodStart, QDate(2026, 12, 5));
        // The use is the same 83 %, and the December state is passed in. Its period start no
        // longer matches, so its told shares do not count and 80 % is told anew.
        const WarningCheck january = allowance::checkWarnings(
            allowance, used(allowance, 120000, std::nullopt, "2027-01-20 08:00"), december.told);
        QCOMPARE(january.warnings.size(), 1);
        QCOMPARE(january.told.periodStart, QDate(2027, 1, 5));
        QVERIFY(january.warnings[0].text.endsWith(QStringLiteral("until 5 February")));
    }

    // A changed limit takes effect at once, but a share told under the old one is not told again.
    void aChangedLimitTellsNoShareTwice() {
        allowance::Allowance allowance = fortyHours();
        // 116000 of 144000 seconds are 80.6 %, so the 80 is told under the old limit.
        const WarningCheck before = allowance::checkWarnings(allowance, used(allowance, 116000), {});
        QCOMPARE(before.warnings.size(), 1);
        allowance.seconds = 35 * 3600;
        // The limit is now 126000 seconds, of which 113000 are 89.7 %. The 80 is known already,
        // and the 90 is not yet reached.
        const WarningCheck lowered = allowance::checkWarnings(allowance, used(allowance, 113000), before.told);
        QVERIFY(lowered.warnings.isEmpty());
        // Exactly 90 % of the new limit, though only 79 % of the old one, so the lower limit is
        // the one that counts.
        const WarningCheck after = allowance::checkWarnings(allowance, used(allowance, 113400), lowered.told);
        QCOMPARE(texts(after),
                 QStringList{"Time allowance 90 % used: 31:30:00 of 35:00:00, 3:30:00 left until 5 January"});
        const WarningCheck again = allowance::checkWarnings(allowance, used(allowance, 113500), after.told);
        QVERIFY(again.warnings.isEmpty());
        QCOMPARE(again.told, after.told);
    }

    void timeAndDataAreToldApart() {
        allowance::Allowance allowance = fortyHours();
        allowance.bytes = 10'000'000'000;
        allowance.warn = {50, 80};
        // 100000 seconds are 69 % and pass only the 50. 8 of 10 GB are 80 % and pass both shares,
        // of which the higher is told. Time comes first in the list, and each limit keeps its own
        // told shares.
        const WarningCheck check =
            allowance::checkWarnings(allowance, used(allowance, 100000, std::int64_t(8'000'000'000)), {});
        QCOMPARE(texts(check),
                 (QStringList{"Time allowance 50 % used: 27:46:40 of 40:00:00, 12:13:20 left until 5 January",
                              "Data allowance 80 % used: 8.00 GB of 10.0 GB, 2.00 GB left until 5 January"}));
        QCOMPARE(check.warnings[1].limit, AllowanceLimit::Data);
        QCOMPARE(check.told.data, (QList<int>{50, 80}));
        QCOMPARE(check.told.time, QList<int>{50});
    }

    void theStateReadsBack() {
        ToldWarnings told;
        told.periodStart = QDate(2026, 12, 5);
        told.time = {80, 90};
        told.data = {80};
        QCOMPARE(allowance::toldFromProfile(allowance::toldToProfile(told)), told);
        // Shares count only for their period, so a date that cannot be read drops the whole state,
        // the valid 80 included.
        QCOMPARE(allowance::toldFromProfile("[Told]\nPeriod=not a date\nTime=80\n"), ToldWarnings());
        QCOMPARE(allowance::toldFromProfile(QByteArray()), ToldWarnings());
        // A wrong item is skipped here and the others are kept and sorted, whereas a wrong item in
        // the Warn setting discards its whole list.
        QCOMPARE(allowance::toldFromProfile("[Told]\nPeriod=2026-12-05\nTime=90, x,80\n").time, (QList<int>{80, 90}));
    }

    // Each plan's told shares in a section of its name; a file without names is [Allowance]'s.
    void eachPlansStateReadsBackApart_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("allTime");
        QTest::addColumn<QStringList>("plans");
        QTest::newRow("a file of before plans")
            << QByteArray("[Told]\r\nPeriod=2026-12-05\r\nTime=80\r\nData=\r\n") << QList<int>{80} << QStringList();
        // Each plan has its own period start, because plans may reset on different days. The names
        // come back in sorted order, not in that of the file.
        QTest::newRow("two plans beside [Allowance]")
            << QByteArray("[Told]\nPeriod=2026-12-05\nTime=80, 90\n[Told Vodafone DE]\nPeriod=2026-12-15\nData=80\n"
                          "[Told Dial-up]\nPeriod=2026-12-01\nTime=100\nBudget=80\n")
            << QList<int>{80, 90} << QStringList{"Dial-up", "Vodafone DE"};
        // Without a period the shares belong to nothing, so the plan does not even appear among
        // the names.
        QTest::newRow("a plan's section without a period is nothing told")
            << QByteArray("[Told Dial-up]\nTime=80\n") << QList<int>() << QStringList();
    }
    void eachPlansStateReadsBackApart() {
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, allTime);
        QFETCH(QStringList, plans);
        const allowance::ToldState state = allowance::toldStateFromProfile(file);
        QCOMPARE(state.all.time, allTime);
        QCOMPARE(state.plans.keys(), plans);
        // Written and read again, it is the same; [Allowance]'s section reads as the old reader
        // reads it.
        const QByteArray written = allowance::toldStateToProfile(state);
        // Compares what is read and not the bytes, since the layout and the order of the sections
        // may change in writing.
        QCOMPARE(allowance::toldStateFromProfile(written), state);
        QCOMPARE(allowance::toldFromProfile(written), state.all);
    }

    void theBudgetIsWrittenOnlyWhereOneWasTold() {
        ToldWarnings told;
        told.periodStart = QDate(2026, 12, 5);
        told.time = {80};
        // The key is left out altogether, not written with an empty value.
        QVERIFY(!allowance::toldToProfile(told).contains("Budget"));
        told.budget = {80, 90};
        QCOMPARE(allowance::toldFromProfile(allowance::toldToProfile(told)).budget, (QList<int>{80, 90}));
    }

    void theStateFileLivesBesideTheSettings() {
        TestEnv env;
        // A missing state file reads as nothing told, so a first run warns as usual.
        QCOMPARE(allowance::readToldWarnings(), ToldWarnings());
        ToldWarnings told;
        told.periodStart = QDate(2026, 12, 5);
        told.time = {80};
        allowance::saveToldWarnings(told);
        QVERIFY(QFile::exists(env.settingsDir() + QStringLiteral("/allowance.state")));
        QCOMPARE(allowance::readToldWarnings(), told);
    }
};

QTEST_GUILESS_MAIN(TestAllowanceWarnings)
#include "tst_AllowanceWarnings.moc"
