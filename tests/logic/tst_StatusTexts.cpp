// SPDX-License-Identifier: GPL-3.0-or-later
// What the status tick shows, from what it is in.
#include "logic/status/StatusTexts.h"

#include <QtTest>

namespace {

// Checks the clock, caption, tooltip and animation flag that statusTexts() makes from one
// StatusInput, and when sameTexts() may call two inputs alike. input() builds the starting value
// from three switches, and tests then alter single fields of a copy. The time is fixed at
// 12:00:05, so the expected texts do not depend on when the test runs.
const platform::TDateTime Noon = platform::encodeDate(2026, 12, 21) + platform::encodeTime(12, 0, 5);

// The total and the connection names are switched together: with the total off, the names are
// empty too.
status::StatusInput input(bool logging, bool timing, bool total) {
    status::StatusInput in;
    in.now = Noon;
    // The connection began 1 minute 40 seconds before now, which the clock shows as 00:01:40 while
    // logging. Without a connection the start is 0 and the clock shows the time of day.
    in.connectStart = logging ? Noon - platform::encodeTime(0, 1, 40) : 0;
    in.logging = logging;
    in.timing = timing;
    in.totalSeconds = 3600;
    in.showTotal = total;
    in.programTitle = QStringLiteral("Konnarit");
    in.connections = total ? QStringLiteral("Office") : QString();
    return in;
}

} // namespace

class TestStatusTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theTextsOfEachState_data() {
        QTest::addColumn<bool>("logging");
        QTest::addColumn<bool>("timing");
        QTest::addColumn<bool>("total");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("animate");
        QTest::newRow("idle, clock only") << false << true << false << "12:00:05"
                                          << "Konnarit"
                                          << "Konnarit" << false;
        QTest::newRow("idle, total shown") << false << true << true << "12:00:05"
                                           << "Konnarit     Total = 01:00:00  Office"
                                           << "Konnarit  Total = 01:00:00" << false;
        // The running connection is added to the stored total: 3600 + 100 = 3700 seconds, or
        // 01:01:40.
        QTest::newRow("logging, total counts on") << true << true << true << "00:01:40"
                                                  << "Konnarit     Total = 01:01:40  Office"
                                                  << "Konnarit  Total = 01:01:40" << true;
        // With timing off the clock still counts the connection, but its 100 seconds stay out of
        // the total, which remains 01:00:00, and nothing is animated.
        QTest::newRow("logging with timing off") << true << false << true << "00:01:40"
                                                 << "Konnarit     Total = 01:00:00  Office"
                                                 << "Konnarit  Total = 01:00:00" << false;
    }
    // Only with an allowance set does the tooltip get a line below the design's; the caption
    // never changes.
    void theAllowanceGoesOnASecondLineOfTheTip() {
        status::StatusInput in = input(true, true, true);
        const status::StatusTexts without = status::statusTexts(in);
        in.allowance = QStringLiteral("Time 31:40:00 of 40:00:00, projected 45:10:00");
        const status::StatusTexts with = status::statusTexts(in);
        QCOMPARE(with.tip, QStringLiteral("Konnarit  Total = 01:01:40\nTime 31:40:00 of 40:00:00, projected 45:10:00"));
        QCOMPARE(with.caption, without.caption);
        status::StatusInput later = in;
        // Only the allowance text differs here, so sameTexts() has to compare it too, or the
        // tooltip would keep an old figure.
        later.allowance = QStringLiteral("Time 31:40:01 of 40:00:00, projected 45:10:01");
        QVERIFY(status::sameTexts(in, in));
        QVERIFY(!status::sameTexts(in, later));
    }

    void theTextsOfEachState() {
        QFETCH(bool, logging);
        QFETCH(bool, timing);
        QFETCH(bool, total);
        // QTEST compares each result with the data column of the given name, so those names must
        // match the columns.
        const status::StatusTexts out = status::statusTexts(input(logging, timing, total));
        QTEST(out.clock, "clock");
        QTEST(out.caption, "caption");
        QTEST(out.tip, "tip");
        QTEST(out.animate, "animate");
    }

    void aTotalNearTheLimitWraps() {
        status::StatusInput in = input(true, true, true);
        in.totalSeconds = std::numeric_limits<std::int32_t>::max();
        // The 100 seconds of the connection take the total past the 32-bit limit. The first second
        // wraps to the minimum and the other 99 count up from there, hence the minimum + 99.
        QCOMPARE(status::statusTexts(in).shown, std::numeric_limits<std::int32_t>::min() + 99);
    }

    void theTextsAreBuiltAgainOnlyWhenAPartChanges() {
        const status::StatusInput a = input(true, true, true);
        status::StatusInput b = a;
        // Dates count in days, so a second is 1/86400. From 12:00:05 to 12:00:05.2 the shown
        // second is the same and the texts need not be built again.
        b.now += 0.2 / 86400; // within the same second
        QVERIFY(status::sameTexts(a, b));
        // Set from a.now and not added to b.now, so that the step is exactly one second from the
        // input it is compared with.
        b.now = a.now + 1.0 / 86400;
        QVERIFY(!status::sameTexts(a, b));
        b = a;
        b.connections = QStringLiteral("Home");
        QVERIFY(!status::sameTexts(a, b));
        b = a;
        b.totalSeconds += 1;
        QVERIFY(!status::sameTexts(a, b));
        // Without the total, neither the names nor the total are shown.
        status::StatusInput c = input(false, true, false), d = c;
        // The total is switched off in both inputs, so a different total changes no text and must
        // not cause a rebuild.
        d.totalSeconds += 5;
        QVERIFY(status::sameTexts(c, d));
    }
};

QTEST_GUILESS_MAIN(TestStatusTexts)
#include "tst_StatusTexts.moc"
