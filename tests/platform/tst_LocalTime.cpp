// SPDX-License-Identifier: GPL-3.0-or-later
// Local times in a program that runs while the machine's zone is set anew: /etc/localtime is
// replaced in a private /etc, as timedatectl replaces it.
#include "platform/LocalTime.h"
#include "support/MachineZone.h"
#include "support/Wait.h"

#include <QTest>

class TestLocalTime : public QObject {
    Q_OBJECT

    QString m_skip;

    // The offset from UTC, in hours, of noon on 1 July 2026 as a local time.
    static int offsetAtNoon() {
        return platform::localDateTime(QDate(2026, 7, 1), QTime(12, 0)).offsetFromUtc() / 3600;
    }

private Q_SLOTS:
    void initTestCase() {
        if (!MachineZone::enter(&m_skip))
            return;
        m_skip.clear();
    }

    // The zone was read once and kept for good: a program running when the zone changed went on
    // writing the old zone's times until it was started again.
    void aNewZoneOfTheMachineIsFollowed_data() {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("no TZ: the machine's zone") << QByteArray() << 2 << 9;
        QTest::newRow("TZ=:/etc/localtime, the same file") << QByteArray(":/etc/localtime") << 2 << 9;
        QTest::newRow("TZ naming a zone, which the machine's does not change")
            << QByteArray("America/New_York") << -4 << -4;
    }
    void aNewZoneOfTheMachineIsFollowed() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFETCH(QByteArray, tz);
        QFETCH(int, before);
        QFETCH(int, after);
        QString why;
        QVERIFY2(MachineZone::set("Europe/Paris", &why), qPrintable(why));
        if (tz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", tz);
        QCOMPARE(offsetAtNoon(), before);
        QVERIFY2(MachineZone::set("Asia/Tokyo", &why), qPrintable(why));
        // Within a second or two, as the zone's file is looked at again at most once a second.
        if (before != after)
            QVERIFY2(waitFor([&] { return offsetAtNoon() == after; }, 3000),
                     qPrintable(QString::number(offsetAtNoon())));
        QTest::qWait(1200);
        QCOMPARE(offsetAtNoon(), after);
    }
};

QTEST_GUILESS_MAIN(TestLocalTime)
#include "tst_LocalTime.moc"
