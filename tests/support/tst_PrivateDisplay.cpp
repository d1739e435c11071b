// SPDX-License-Identifier: GPL-3.0-or-later
// The private display takes a number no other X server holds: one whose lock file a live server
// holds is passed over, whoever made it (a server in another network namespace, weston's
// Xwayland), and a lock a gone process left is taken over.
#include "support/PrivateDisplay.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

class TestPrivateDisplay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aLockedDisplayNumberIsPassedOver_data() {
        QTest::addColumn<bool>("holderAlive");
        QTest::addColumn<bool>("sameNumber");
        QTest::newRow("held by a running process: another number") << true << false;
        QTest::newRow("left by a process that is gone: taken over") << false << true;
    }
    void aLockedDisplayNumberIsPassedOver() {
        QFETCH(bool, holderAlive);
        QFETCH(bool, sameNumber);
        QString why;
        QString first;
        {
            PrivateDisplay display;
            if (!display.start(&why, {.windowManager = false, .trayHost = false}))
                QSKIP(qPrintable(why));
            first = display.display();
        }
        // The number the display would take again, locked as an X server that goes by the lock
        // files locks it (or as a killed one left it).
        const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(first.mid(1));
        QFile file(lock);
        if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
            QSKIP("another suite took the display number meanwhile");
        const pid_t holder = holderAlive ? ::getpid() : 999999999;
        file.write(QByteArray::number(holder).rightJustified(10, ' ') + '\n');
        file.close();
        PrivateDisplay second;
        const bool started = second.start(&why, {.windowManager = false, .trayHost = false});
        // Ours to remove where the display did not take it over.
        if (holderAlive || second.display() != first)
            QFile::remove(lock);
        QVERIFY2(started, qPrintable(why));
        QCOMPARE(second.display() == first, sameNumber);
        QVERIFY(second.run(QStringLiteral("xwininfo"), {QStringLiteral("-root")})
                    .contains(QStringLiteral("(the root window)")));
    }
};

QTEST_GUILESS_MAIN(TestPrivateDisplay)
#include "tst_PrivateDisplay.moc"
