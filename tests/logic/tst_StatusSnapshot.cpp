// SPDX-License-Identifier: GPL-3.0-or-later
// What the status service tells about a change: only the values that changed, each as the
// interface types it, and times as ISO 8601 with the local offset.
#include "logic/status/StatusSnapshot.h"
#include "platform/DateTime.h"

#include <QTest>

#include <cstdlib>
#include <ctime>

using status::StatusSnapshot;

namespace {

// Checks what a status snapshot tells when it changes, how a property map is read back, how the
// state follows from the status text, and how a date value becomes ISO text. logging() is the
// shared starting point: tests take a fresh copy, alter some fields and compare the result. A slot
// whose name ends in _data fills the rows that Qt Test then runs through the slot of the same
// name. The rows in onlyWhatChangedIsTold_data hold differences from logging(), so altering a
// value there alters what those rows must expect.
StatusSnapshot logging() {
    StatusSnapshot s;
    s.state = QStringLiteral("logging");
    s.statusText = QStringLiteral("Logging: pppd");
    s.connectionName = QStringLiteral("ppp0");
    s.connectionStart = QStringLiteral("2026-12-21T08:05:09+01:00");
    s.elapsed = 12;
    s.totalSeconds = 3600;
    return s;
}

// The time zone for one test, put back when it goes.
class Zone {
public:
    // The old value is saved in the initializer list, which runs before the body overwrites it.
    // tzset() makes the C library take up the new TZ at once.
    explicit Zone(const char* zone) : m_old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~Zone() {
        qputenv("TZ", m_old);
        ::tzset();
    }

private:
    QByteArray m_old;
};

} // namespace

class TestStatusSnapshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyWhatChangedIsTold_data() {
        QTest::addColumn<StatusSnapshot>("after");
        QTest::addColumn<QVariantMap>("changed");
        // Two equal snapshots give an empty map, not a map of unchanged values.
        QTest::newRow("nothing") << logging() << QVariantMap();
        StatusSnapshot s = logging();
        s.elapsed = 13;
        // The cast matters: a plain 13 would be stored as an int and fail the type check in the
        // test.
        QTest::newRow("a second more") << s << QVariantMap{{"Elapsed", qlonglong(13)}};
        s = logging();
        s.receivedBytes = 1500;
        s.sentBytes = 40;
        QTest::newRow("bytes") << s << QVariantMap{{"ReceivedBytes", qulonglong(1500)}, {"SentBytes", qulonglong(40)}};
        // A default snapshot has the state "idle", empty texts and no elapsed time, so the end is
        // told as resets: emptied texts go out as empty strings and are not left out. The total
        // goes from 3600 to 3612, the 12 seconds that logging() had elapsed. The byte counts are
        // equal on both sides and so are missing from the map.
        s = StatusSnapshot();
        s.statusText = QStringLiteral("Monitoring RAS");
        s.totalSeconds = 3612;
        QTest::newRow("the end") << s << QVariantMap{{"State", QStringLiteral("idle")},
                                                     {"StatusText", QStringLiteral("Monitoring RAS")},
                                                     {"ConnectionName", QString()},
                                                     {"ConnectionStart", QString()},
                                                     {"Elapsed", qlonglong(0)},
                                                     {"TotalSeconds", qlonglong(3612)}};
        s = logging();
        s.allowanceSeconds = 36000;
        s.projectedBytes = 5;
        QTest::newRow("an allowance") << s
                                      << QVariantMap{{"AllowanceSeconds", qlonglong(36000)},
                                                     {"ProjectedBytes", qulonglong(5)}};
    }
    void onlyWhatChangedIsTold() {
        QFETCH(StatusSnapshot, after);
        QFETCH(QVariantMap, changed);
        const QVariantMap told = status::changedProperties(logging(), after);
        // QVariant compares numbers of different types by value, so this line alone would accept
        // an int where a qlonglong is due. The loop after it compares the types as well.
        QCOMPARE(told, changed);
        // The types the interface declares: x for seconds, t for bytes.
        for (auto it = told.constBegin(); it != told.constEnd(); ++it)
            QCOMPARE(it->metaType(), changed.value(it.key()).metaType());
        // A watcher that applies the change has what the service has.
        StatusSnapshot followed = logging();
        // The map is applied to the state before the change, so a changed field missing from it
        // would keep its old value and fail the comparison.
        followed.update(told);
        QCOMPARE(followed, after);
    }

    void everyPropertyGoesBothWays() {
        // The numbers differ from one another, so a value read back into the wrong field shows. A
        // new property needs a value here that is not its default, because the last check counts
        // the differences from a default snapshot and expects as many as there are properties.
        StatusSnapshot s = logging();
        s.periodSeconds = 1;
        s.periodBytes = 2;
        s.allowanceSeconds = 3;
        s.allowanceBytes = 4;
        s.projectedSeconds = 5;
        s.projectedBytes = 6;
        s.receivedBytes = 7;
        // 2 to the power of 40 does not fit in 32 bits, so a narrower type on the way there or
        // back would lose it.
        s.sentBytes = std::uint64_t(1) << 40;
        status::PlanSnapshot plan;
        plan.name = QStringLiteral("Vodafone DE");
        plan.periodBytes = 8;
        s.plans = {plan};
        const QVariantMap properties = s.properties();
        // The equal count together with the loop shows that the map has the listed names and no
        // others, provided the list holds no name twice.
        QCOMPARE(properties.keys().size(), status::statusPropertyNames().size());
        for (const QString& name : status::statusPropertyNames())
            QVERIFY2(properties.contains(name), qPrintable(name));
        QCOMPARE(StatusSnapshot::fromProperties(properties), s);
        // Every field is one property: a change to any one is told alone.
        QCOMPARE(status::changedProperties(StatusSnapshot(), s).size(), properties.size());
    }

    void whatCannotBeReadKeepsItsDefault() {
        const StatusSnapshot s = StatusSnapshot::fromProperties(
            {{"State", 7}, {"Elapsed", QStringLiteral("many")}, {"TotalSeconds", QStringLiteral("42")}, {"Other", 1}});
        // QVariant could turn 7 into the text "7", but a state that is not a text is passed over
        // and the default stays.
        QCOMPARE(s.state, QStringLiteral("idle"));
        QCOMPARE(s.elapsed, 0);
        // JSON and some bus tools hand numbers over as texts or doubles.
        QCOMPARE(s.totalSeconds, 42);
    }

    void theStateComesFromTheStatusText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state");
        QTest::newRow("monitoring") << "Monitoring RAS"
                                    << "idle";
        QTest::newRow("empty") << ""
                               << "idle";
        QTest::newRow("proceeding") << "Proceeding"
                                    << "proceeding";
        QTest::newRow("logging") << "Logging: pppd"
                                 << "logging";
        // The beginning of the text decides, so an empty name after it still means logging.
        QTest::newRow("logging without a name") << "Logging: "
                                                << "logging";
    }
    void theStateComesFromTheStatusText() {
        QFETCH(QString, text);
        QFETCH(QString, state);
        QCOMPARE(status::stateOfStatusText(text), state);
    }

    void timesAreIsoWithTheLocalOffset_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("iso");
        // A date value counts days, with the time of day as the fraction. It holds local
        // wall-clock time, so the same number reads 08:05:09 in each zone below and only the
        // offset differs.
        const double morning = platform::encodeDate(2026, 12, 21) + platform::encodeTime(8, 5, 9);
        QTest::newRow("UTC") << QByteArray("UTC") << morning << "2026-12-21T08:05:09+00:00";
        QTest::newRow("winter in Berlin") << QByteArray("Europe/Berlin") << morning << "2026-12-21T08:05:09+01:00";
        QTest::newRow("summer in Berlin")
            << QByteArray("Europe/Berlin") << platform::encodeDate(2026, 7, 1) + platform::encodeTime(23, 59, 59)
            << "2026-07-01T23:59:59+02:00";
        QTest::newRow("Kolkata, half an hour") << QByteArray("Asia/Kolkata") << morning << "2026-12-21T08:05:09+05:30";
        QTest::newRow("New York") << QByteArray("America/New_York") << morning << "2026-12-21T08:05:09-05:00";
        // The history's texts round to the millisecond and show the second it falls in.
        QTest::newRow("just before the second")
            << QByteArray("UTC") << morning + 999.4 / platform::MSecsPerDay << "2026-12-21T08:05:09+00:00";
        // 0.4 ms before midnight rounds up to midnight, which must carry into the date as well.
        // The row before it has 999.4 ms, which rounds to 999 and stays within its second.
        QTest::newRow("rounded into the next day")
            << QByteArray("UTC") << platform::encodeDate(2026, 12, 22) - 0.4 / platform::MSecsPerDay
            << "2026-12-22T00:00:00+00:00";
    }
    void timesAreIsoWithTheLocalOffset() {
        QFETCH(QByteArray, zone);
        QFETCH(double, value);
        QFETCH(QString, iso);
        // The zone must be set before isoDateTime() looks up the offset. A failed QCOMPARE returns
        // from the slot early, and the destructor still runs then.
        Zone local(zone.constData());
        QCOMPARE(status::isoDateTime(value), iso);
    }
};

QTEST_GUILESS_MAIN(TestStatusSnapshot)
#include "tst_StatusSnapshot.moc"
