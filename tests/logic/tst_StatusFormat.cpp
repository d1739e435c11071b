// SPDX-License-Identifier: GPL-3.0-or-later
// What `konnarit status` prints for a state: a line for people, JSON for scripts, Waybar's object.
#include "logic/status/StatusFormat.h"
#include "logic/usage/Volume.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using status::StatusSnapshot;

namespace {

StatusSnapshot idle() {
    StatusSnapshot s;
    s.statusText = QStringLiteral("Monitoring RAS");
    // 101 * 3600 + 2 * 60 + 3 = 363723. Hours are not folded into days, which a total above 24
    // hours brings out.
    s.totalSeconds = 363723; // 101:02:03
    return s;
}

// Builds on idle(), so the stored total stays at 101:02:03. The expected texts add the running 754
// seconds to it: 363723 + 754 = 364477, which is 101:14:37.
StatusSnapshot logging() {
    StatusSnapshot s = idle();
    s.state = QStringLiteral("logging");
    s.statusText = QStringLiteral("Logging: pppd");
    s.connectionName = QStringLiteral("Office");
    s.connectionStart = QStringLiteral("2026-12-21T08:05:09+01:00");
    s.elapsed = 754; // 00:12:34
    return s;
}

// Takes the snapshot by value and returns the changed copy, so a row can start from idle() or
// logging() directly. An allowance of 0 stands for none of that kind: rows that pass 0 bytes
// expect no line about bytes.
StatusSnapshot withAllowance(StatusSnapshot s, std::int64_t usedSeconds, std::int64_t allowedSeconds,
                             std::uint64_t usedBytes, std::uint64_t allowedBytes) {
    s.periodSeconds = usedSeconds;
    s.allowanceSeconds = allowedSeconds;
    s.periodBytes = usedBytes;
    s.allowanceBytes = allowedBytes;
    return s;
}

// A SIM's plan: 6 of 8 GB, 3.40 of 20.00 EUR; and a dial-up plan over its hour.
status::PlanSnapshot simPlan() {
    status::PlanSnapshot plan;
    plan.name = QStringLiteral("Vodafone DE");
    // 6 of 8 GB is 75%, just below the first warned share of 80. Money is in minor units, so 340
    // is printed as 3.40 and 2000 as 20.00; that share is 17% and does not warn either.
    plan.periodBytes = 6'000'000'000;
    plan.allowanceBytes = 8'000'000'000;
    plan.firstWarn = 80;
    plan.priced = true;
    plan.currency = QStringLiteral("EUR");
    plan.periodCost = 340;
    plan.projectedCost = 910;
    plan.budget = 2000;
    return plan;
}

status::PlanSnapshot dialUpPlan() {
    status::PlanSnapshot plan;
    plan.name = QStringLiteral("Dial-up");
    // 4500 of 3600 seconds is 125%, with the 900 seconds beyond the hour given separately. The
    // plan is not marked as priced, and its expected text has no money part.
    plan.periodSeconds = 4500;
    plan.allowanceSeconds = 3600;
    plan.overSeconds = 900;
    plan.firstWarn = 90;
    return plan;
}

} // namespace

// Rows hold whole snapshots, and each is copied when it is streamed in. That is why the _data
// functions can go on changing the same local variable for the next row without touching earlier
// ones.
class TestStatusFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theLineReadsAsTheWindow_data() {
        QTest::addColumn<StatusSnapshot>("snapshot");
        QTest::addColumn<QString>("line");
        QTest::newRow("idle") << idle() << "Monitoring RAS  Total = 101:02:03";
        StatusSnapshot s = idle();
        s.state = QStringLiteral("proceeding");
        s.statusText = QStringLiteral("Proceeding");
        QTest::newRow("proceeding") << s << "Proceeding  Total = 101:02:03";
        QTest::newRow("logging: the total with the running connection")
            << logging() << "Logging: pppd  00:12:34  Total = 101:14:37";
        // Starting again from idle() drops the connection's name, start and elapsed time. The
        // state alone says logging, so the line must leave out the running time and show the
        // stored total unchanged.
        s = idle();
        s.state = QStringLiteral("logging");
        s.statusText = QStringLiteral("Logging: pppd");
        QTest::newRow("logging with the timing off: no time") << s << "Logging: pppd  Total = 101:02:03";
        // 9000 of 36000 seconds is 25%. The byte allowance of 0 takes no part in the share.
        QTest::newRow("with an allowance") << withAllowance(idle(), 9000, 36000, 0, 0)
                                           << "Monitoring RAS  Total = 101:02:03  25% of the allowance used";
        // A default snapshot has had no status text set, and the line is expected to begin with
        // "idle" and still show a zero total.
        s = StatusSnapshot();
        QTest::newRow("nothing known yet") << s << "idle  Total = 00:00:00";
    }
    void theLineReadsAsTheWindow() {
        QFETCH(StatusSnapshot, snapshot);
        QFETCH(QString, line);
        QCOMPARE(status::statusLine(snapshot), line);
    }

    void theJsonHasEveryPropertyAsItsType() {
        StatusSnapshot s = logging();
        // The value is larger than 32 bits can hold, so a narrowing on the way into the JSON or
        // back would show.
        s.receivedBytes = 123456789012ULL;
        // One plan, even a default one, is needed here because the JSON leaves the Plans key out
        // when the list is empty.
        s.plans = {status::PlanSnapshot{}};
        const QJsonObject json = status::statusJson(s);
        QCOMPARE(json.value(QStringLiteral("SchemaVersion")).toInt(), status::StatusSchemaVersion);
        for (const QString& name : status::statusPropertyNames())
            QVERIFY2(json.contains(name), qPrintable(name));
        // With the loop above this fixes the set of keys: each listed name is present, and there
        // is exactly one key more, which leaves room for SchemaVersion. A new property has to be
        // added both to the names and to the JSON.
        QCOMPARE(json.size(), status::statusPropertyNames().size() + 1);
        QCOMPARE(json.value(QStringLiteral("State")).toString(), QStringLiteral("logging"));
        QCOMPARE(json.value(QStringLiteral("ConnectionStart")).toString(), s.connectionStart);
        // Whole numbers, written without a fraction or an exponent.
        const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
        // The comma after the number is part of the check: "754.0" or "7540" would not match. It
        // works because QJsonObject writes its keys sorted and neither of these two is the last
        // one.
        QVERIFY2(text.contains("\"Elapsed\":754,"), text.constData());
        QVERIFY2(text.contains("\"ReceivedBytes\":123456789012,"), text.constData());
        // What a script reads back is what was printed.
        QCOMPARE(StatusSnapshot::fromProperties(QJsonDocument::fromJson(text).object().toVariantMap()), s);
    }

    void waybarGetsTextTooltipClassAndPercentage_data() {
        QTest::addColumn<StatusSnapshot>("snapshot");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<int>("percentage");
        QTest::newRow("idle") << idle() << "Total 101:02:03"
                              << "Monitoring RAS\nTotal = 101:02:03" << 0;
        // The tooltip gives date and clock time as they stand in the start string, without the T
        // and the offset.
        QTest::newRow("logging") << logging() << "Office 00:12:34"
                                 << "Logging: pppd\nOffice since 2026-12-21 08:05:09, 00:12:34\nTotal = 101:14:37" << 0;
        StatusSnapshot s = logging();
        // Without a connection name the text falls back to what follows "Logging: " in the status
        // text, and the tooltip says "Connected since" in place of the name.
        s.connectionName.clear();
        QTest::newRow("logging without accounting: the status text's name")
            << s << "pppd 00:12:34"
            << "Logging: pppd\nConnected since 2026-12-21 08:05:09, 00:12:34\nTotal = 101:14:37" << 0;
        // No start and no elapsed time are set here, so the text is the bare name and the tooltip
        // loses its whole "since" line.
        s = idle();
        s.state = QStringLiteral("logging");
        s.statusText = QStringLiteral("Logging: pppd");
        QTest::newRow("logging with the timing off: the name alone") << s << "pppd"
                                                                     << "Logging: pppd\nTotal = 101:02:03" << 0;
        // Time stands at 18000/36000 = 50% and bytes at 750/1000 MB = 75%, so the percentage is
        // 75. The projection of 40000 seconds reads 11:06:40, and 999 sent bytes stay below the
        // first decimal unit.
        s = withAllowance(logging(), 18000, 36000, 750'000'000, 1'000'000'000);
        s.receivedBytes = 1'500'000;
        s.sentBytes = 999;
        s.projectedSeconds = 40000;
        QTest::newRow("an allowance of time and bytes: the larger share")
            << s << "Office 00:12:34"
            << "Logging: pppd\nOffice since 2026-12-21 08:05:09, 00:12:34\nReceived 1.50 MB, sent 999 bytes\n"
               "Total = 101:14:37\nThis period: 05:00:00 of 10:00:00\nThis period: 750 MB of 1.00 GB\n"
               "At this pace the period ends at 11:06:40"
            << 75;
        // 50000 of 36000 seconds is about 139%. The percentage is capped at 100, while the tooltip
        // still shows the real 13:53:20.
        QTest::newRow("over the allowance: 100")
            << withAllowance(idle(), 50000, 36000, 0, 0) << "Total 101:02:03"
            << "Monitoring RAS\nTotal = 101:02:03\nThis period: 13:53:20 of 10:00:00" << 100;
    }
    void waybarGetsTextTooltipClassAndPercentage() {
        QFETCH(StatusSnapshot, snapshot);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        QFETCH(int, percentage);
        const QJsonObject json = status::waybarJson(snapshot);
        // QJsonObject returns its keys in sorted order, so the expected list has to be
        // alphabetical. Comparing the whole list also catches a key too many.
        QCOMPARE(json.keys(), (QStringList{"alt", "class", "percentage", "text", "tooltip"}));
        QCOMPARE(json.value(QStringLiteral("text")).toString(), text);
        QCOMPARE(json.value(QStringLiteral("tooltip")).toString(), tooltip);
        const QJsonValue classes = json.value(QStringLiteral("class"));
        // The class is a plain string while there is nothing to warn of and an array once a
        // warning class joins the state. In both forms the state comes first.
        QCOMPARE(classes.isArray() ? classes.toArray().first().toString() : classes.toString(), snapshot.state);
        QCOMPARE(json.value(QStringLiteral("percentage")).toInt(), percentage);
    }

    // A panel colours the module near the limit: "alt" is the state, and the class gains
    // "warning" from the first warned share and "critical" from the whole allowance.
    void waybarWarnsNearTheLimit_data() {
        QTest::addColumn<StatusSnapshot>("snapshot");
        QTest::addColumn<int>("firstWarn");
        // The column holds a QJsonValue because the expected class may be a string or an array,
        // and the comparison must tell the two apart.
        QTest::addColumn<QJsonValue>("classes");
        QTest::newRow("no allowance") << logging() << 80 << QJsonValue(QStringLiteral("logging"));
        // 28000/36000 is about 77.8%, under 80. The next row's 28800 is exactly 80%, which shows
        // that the limit itself already warns.
        QTest::newRow("below the first share")
            << withAllowance(logging(), 28000, 36000, 0, 0) << 80 << QJsonValue(QStringLiteral("logging"));
        QTest::newRow("at the first share")
            << withAllowance(logging(), 28800, 36000, 0, 0) << 80
            << QJsonValue(QJsonArray{QStringLiteral("logging"), QStringLiteral("warning")});
        // No time is used, but 500 of 1000 bytes is 50%. The larger share decides, and the limit
        // is the one passed in.
        QTest::newRow("a first share of 50, by the bytes")
            << withAllowance(idle(), 0, 36000, 500, 1000) << 50
            << QJsonValue(QJsonArray{QStringLiteral("idle"), QStringLiteral("warning")});
        // At 100% "critical" takes the place of "warning"; the two do not appear together.
        QTest::newRow("the whole allowance")
            << withAllowance(idle(), 36000, 36000, 0, 0) << 80
            << QJsonValue(QJsonArray{QStringLiteral("idle"), QStringLiteral("critical")});
        // 37000/36000 is about 102.8%, still below a first share of 110. The whole allowance
        // counts as critical without waiting for the first share.
        QTest::newRow("a first share beyond 100: critical first")
            << withAllowance(idle(), 37000, 36000, 0, 0) << 110
            << QJsonValue(QJsonArray{QStringLiteral("idle"), QStringLiteral("critical")});
    }
    void waybarWarnsNearTheLimit() {
        QFETCH(StatusSnapshot, snapshot);
        QFETCH(int, firstWarn);
        QFETCH(QJsonValue, classes);
        const QJsonObject json = status::waybarJson(snapshot, firstWarn);
        QCOMPARE(json.value(QStringLiteral("alt")).toString(), snapshot.state);
        QCOMPARE(json.value(QStringLiteral("class")), classes);
    }

    // The plans are listed where there are any, each on its own: the line, the tooltip, the
    // class by each plan's own first share.
    void thePlansAreListed_data() {
        QTest::addColumn<QList<status::PlanSnapshot>>("plans");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tooltipEnd");
        QTest::addColumn<QJsonValue>("classes");
        QTest::newRow("a SIM below its first share")
            << QList<status::PlanSnapshot>{simPlan()}
            << "Monitoring RAS  Total = 101:02:03  Vodafone DE: 6.00 GB of 8.00 GB, 3.40 EUR of 20.00 EUR"
            << "Total = 101:02:03\nVodafone DE: 6.00 GB of 8.00 GB, 3.40 EUR of 20.00 EUR"
            << QJsonValue(QStringLiteral("idle"));
        status::PlanSnapshot near = simPlan();
        // 6.4 of 8 GB is exactly 80%, the plan's own first share, so this row adds the warning
        // class that 75% did not.
        near.periodBytes = 6'400'000'000;
        QTest::newRow("a SIM at its first share")
            << QList<status::PlanSnapshot>{near}
            << "Monitoring RAS  Total = 101:02:03  Vodafone DE: 6.40 GB of 8.00 GB, 3.40 EUR of 20.00 EUR"
            << "Total = 101:02:03\nVodafone DE: 6.40 GB of 8.00 GB, 3.40 EUR of 20.00 EUR"
            << QJsonValue(QJsonArray{QStringLiteral("idle"), QStringLiteral("warning")});
        // The plans keep their order, and the more severe one sets the class: the SIM at 75% would
        // give none, the dial-up plan at 125% gives critical.
        QTest::newRow("two plans, one over")
            << QList<status::PlanSnapshot>{simPlan(), dialUpPlan()}
            << "Monitoring RAS  Total = 101:02:03  Vodafone DE: 6.00 GB of 8.00 GB, 3.40 EUR of 20.00 EUR  "
               "Dial-up: 01:15:00 of 01:00:00 (00:15:00 over)"
            << "Vodafone DE: 6.00 GB of 8.00 GB, 3.40 EUR of 20.00 EUR\nDial-up: 01:15:00 of 01:00:00 (00:15:00 over)"
            << QJsonValue(QJsonArray{QStringLiteral("idle"), QStringLiteral("critical")});
    }
    void thePlansAreListed() {
        QFETCH(QList<status::PlanSnapshot>, plans);
        QFETCH(QString, line);
        QFETCH(QString, tooltipEnd);
        QFETCH(QJsonValue, classes);
        // idle() carries no allowance of its own, so the class and the extra text can come only
        // from the plans.
        StatusSnapshot s = idle();
        s.plans = plans;
        QCOMPARE(status::statusLine(s), line);
        const QJsonObject waybar = status::waybarJson(s);
        // Only the end of the tooltip is compared, which also requires the plans to be its last
        // lines. On failure the full tooltip is printed.
        QVERIFY2(waybar.value(QStringLiteral("tooltip")).toString().endsWith(tooltipEnd),
                 qPrintable(waybar.value(QStringLiteral("tooltip")).toString()));
        QCOMPARE(waybar.value(QStringLiteral("class")), classes);
        // The JSON lists them with their money in minor units, and reads back as it was.
        const QJsonObject json = status::statusJson(s);
        const QJsonArray listed = json.value(QStringLiteral("Plans")).toArray();
        QCOMPARE(listed.size(), plans.size());
        // These two checks hold for every row because each list starts with simPlan() or a copy of
        // it. A row with an empty list or another first plan would need them changed.
        QCOMPARE(listed.first().toObject().value(QStringLiteral("PeriodCost")).toInteger(), 340);
        QCOMPARE(listed.first().toObject().value(QStringLiteral("Currency")).toString(), QStringLiteral("EUR"));
        const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
        QCOMPARE(StatusSnapshot::fromProperties(QJsonDocument::fromJson(text).object().toVariantMap()).plans, plans);
    }

    void withoutPlansTheJsonHasNone() { QVERIFY(!status::statusJson(logging()).contains(QStringLiteral("Plans"))); }

    void sizesInDecimalUnits_data() {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0ULL << "0 bytes";
        QTest::newRow("999") << 999ULL << "999 bytes";
        QTest::newRow("1000") << 1000ULL << "1.00 kB";
        QTest::newRow("1500") << 1500ULL << "1.50 kB";
        // 999960 bytes are 999.96 kB, which at three digits would round up to 1000 kB. The text
        // moves on to the next unit instead.
        QTest::newRow("just under a megabyte") << 999'960ULL << "1.00 MB";
        QTest::newRow("4 GB") << 4'000'000'000ULL << "4.00 GB";
        // The largest 64-bit value, 18446744073709551615, keeps three digits: two before the point
        // and one after. The ULL suffixes matter, as Qt Test checks each value's type against its
        // column.
        QTest::newRow("largest") << ~0ULL << "18.4 EB";
    }
    void sizesInDecimalUnits() {
        QFETCH(qulonglong, bytes);
        QFETCH(QString, text);
        QCOMPARE(usage::sizeText(bytes), text);
    }
};

// This main creates a QCoreApplication, so the test needs no display. The moc file is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestStatusFormat)
#include "tst_StatusFormat.moc"
