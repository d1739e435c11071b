// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/connection/LineCalls.h"

#include <QTest>

using connection::LineCalls;

namespace {

// A report of the line: 'P' proceeding, 'C' connected, 'I' idle, then the call's handle.
struct Report {
    // The test loop treats a value other than 'P' or 'C' as idle, so a mistyped letter would end
    // the call instead of failing.
    char state;
    std::uint32_t call;
};

// Turns the status into a word, so that a failed comparison prints readable text and not an enum
// number.
QString statusName(LineCalls::Status status) {
    switch (status) {
    case LineCalls::Status::Monitoring:
        return QStringLiteral("monitoring");
    case LineCalls::Status::Proceeding:
        return QStringLiteral("proceeding");
    case LineCalls::Status::Logging:
        return QStringLiteral("logging");
    }
    // Reached only by a value outside the enum; the empty text matches no expected status.
    return {};
}

} // namespace

// QTest carries a column's value in a QVariant, which needs the list known as a metatype. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Report>)

class TestLineCalls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both lists of a row need the same length, because one status is noted after each report.
    void theStatusFollowsTheCalls_data() {
        QTest::addColumn<QList<Report>>("reports");
        QTest::addColumn<QStringList>("statuses"); // after each report
        QTest::newRow("one call set up, connected and ended")
            << QList<Report>{{'P', 1}, {'C', 1}, {'I', 1}} << QStringList{"proceeding", "logging", "monitoring"};
        QTest::newRow("a call that fails before connecting")
            << QList<Report>{{'P', 1}, {'I', 1}} << QStringList{"proceeding", "monitoring"};
        // When call 1 ends, call 2 is still being set up, so the status falls back to proceeding
        // and not to monitoring.
        QTest::newRow("the connected call ends while another proceeds")
            << QList<Report>{{'C', 1}, {'P', 2}, {'I', 1}, {'C', 2}, {'I', 2}}
            << QStringList{"logging", "logging", "proceeding", "logging", "monitoring"};
        QTest::newRow("the other fails after the connected one ended")
            << QList<Report>{{'C', 1}, {'P', 2}, {'I', 1}, {'I', 2}}
            << QStringList{"logging", "logging", "proceeding", "monitoring"};
        QTest::newRow("a connected call reported proceeding again stays connected")
            << QList<Report>{{'C', 1}, {'P', 1}, {'I', 1}} << QStringList{"logging", "logging", "monitoring"};
        QTest::newRow("two set up, one fails") << QList<Report>{{'P', 1}, {'P', 2}, {'I', 1}, {'I', 2}}
                                               << QStringList{"proceeding", "proceeding", "proceeding", "monitoring"};
        // Reports with handle 0 are ignored: neither P nor C moves the status away from
        // monitoring.
        QTest::newRow("no call has the handle 0")
            << QList<Report>{{'P', 0}, {'C', 0}} << QStringList{"monitoring", "monitoring"};
    }
    void theStatusFollowsTheCalls() {
        QFETCH(QList<Report>, reports);
        QFETCH(QStringList, statuses);
        LineCalls calls;
        QStringList seen;
        for (const Report& report : reports) {
            if (report.state == 'P')
                calls.proceeding(report.call);
            else if (report.state == 'C')
                calls.connected(report.call);
            else
                calls.idle(report.call);
            // Read after each report, so a wrong status in between shows even where the last one
            // is right.
            seen << statusName(calls.status());
        }
        QCOMPARE(seen, statuses);
    }
};

QTEST_GUILESS_MAIN(TestLineCalls)
#include "tst_LineCalls.moc"
