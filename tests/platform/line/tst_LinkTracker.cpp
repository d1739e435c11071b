// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkSteps.h"

#include "platform/line/LinePatterns.h"
#include "platform/line/LinkTracker.h"

#include <QtTest>

#include <set>

class tst_LinkTracker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "there …" is a link that the line finds when it opens.
    void callStates_data() {
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("calls");

        const QString ppp = QStringLiteral("ppp*");
        QTest::newRow("a link that appears down proceeds, connects and loses its carrier")
            << ppp
            << QStringList{"new 3 ppp0 down", "new 3 ppp0 up", "new 3 ppp0 connected", "new 3 ppp0 up-running", "del 3"}
            << "a ppp0 proceeding, a ppp0 connected, a ppp0 idle";
        QTest::newRow("a link first seen connected")
            << ppp << QStringList{"new 3 ppp0 connected", "del 3"} << "a ppp0 connected, a ppp0 idle";
        QTest::newRow("repeated updates say nothing new")
            << ppp << QStringList{"new 3 ppp0 down", "new 3 ppp0 down", "new 3 ppp0 connected", "new 3 ppp0 connected"}
            << "a ppp0 proceeding, a ppp0 connected";
        QTest::newRow("a connected link set down")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 ppp0 down"} << "a ppp0 connected, a ppp0 idle";
        QTest::newRow("a connected link that stops running only stays connected")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 ppp0 up-carrier", "new 3 ppp0 connected"}
            << "a ppp0 connected";
        QTest::newRow("a proceeding link that is deleted")
            << ppp << QStringList{"new 3 ppp0 down", "del 3"} << "a ppp0 proceeding, a ppp0 idle";
        QTest::newRow("a proceeding link that was up and is set down")
            << ppp << QStringList{"new 3 ppp0 down", "new 3 ppp0 up-running", "new 3 ppp0 down"}
            << "a ppp0 proceeding, a ppp0 idle";
        QTest::newRow("a proceeding link that stays down keeps proceeding")
            << ppp << QStringList{"new 3 ppp0 down", "new 3 ppp0 down-multicast"} << "a ppp0 proceeding";
        QTest::newRow("a link that reconnects is a new call")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 ppp0 up", "new 3 ppp0 connected"}
            << "a ppp0 connected, a ppp0 idle, b ppp0 connected";
        QTest::newRow("a link set up again after failing proceeds as a new call")
            << ppp << QStringList{"new 3 ppp0 up", "new 3 ppp0 down", "new 3 ppp0 down", "new 3 ppp0 up"}
            << "a ppp0 proceeding, a ppp0 idle, b ppp0 proceeding";
        QTest::newRow("two links are two calls")
            << ppp << QStringList{"new 3 ppp0 down", "new 4 ppp1 connected", "new 3 ppp0 connected", "del 4"}
            << "a ppp0 proceeding, b ppp1 connected, a ppp0 connected, b ppp1 idle";
        QTest::newRow("links of other names are ignored")
            << ppp << QStringList{"new 4 tun5 connected", "new 5 eth0 down", "del 4", "del 5"} << "";
        QTest::newRow("a rename ends the call and starts another")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 ppp9 connected"}
            << "a ppp0 connected, a ppp0 idle, b ppp9 connected";
        QTest::newRow("a rename away from the patterns ends the call")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 tun5 connected", "new 3 tun5 down"}
            << "a ppp0 connected, a ppp0 idle";
        QTest::newRow("a rename into the patterns starts a call")
            << ppp << QStringList{"new 3 tun5 connected", "new 3 ppp0 connected"} << "a ppp0 connected";
        QTest::newRow("a nameless update of a known link")
            << ppp << QStringList{"new 3 ppp0 down", "new 3 - connected"} << "a ppp0 proceeding, a ppp0 connected";
        QTest::newRow("a nameless update of an unknown link is ignored")
            << ppp << QStringList{"new 3 - connected"} << "";
        QTest::newRow("an unknown link deleted") << ppp << QStringList{"del 9"} << "";
        QTest::newRow("a detached call says nothing more")
            << ppp << QStringList{"new 3 ppp0 connected", "detach a", "new 3 ppp0 connected", "new 3 ppp0 up", "del 3"}
            << "a ppp0 connected";
        QTest::newRow("a link detached while connected and connected again is a new call")
            << ppp << QStringList{"new 3 ppp0 connected", "detach a", "new 3 ppp0 up", "new 3 ppp0 connected"}
            << "a ppp0 connected, b ppp0 connected";
        QTest::newRow("a resync drops the links the dump no longer lists")
            << ppp << QStringList{"new 3 ppp0 connected", "new 4 ppp1 down", "resync", "new 4 ppp1 down", "end resync"}
            << "a ppp0 connected, b ppp1 proceeding, a ppp0 idle";
        QTest::newRow("a resync keeps a link changed while it runs")
            << ppp << QStringList{"new 3 ppp0 connected", "resync", "new 3 ppp0 connected", "end resync"}
            << "a ppp0 connected";
        QTest::newRow("a resync finds what was missed")
            << ppp
            << QStringList{"new 3 ppp0 connected", "resync", "new 3 ppp0 up", "new 5 ppp1 connected", "end resync"}
            << "a ppp0 connected, a ppp0 idle, b ppp1 connected";
        QTest::newRow("a link down when the line opens is idle") << ppp << QStringList{"there 3 ppp0 down"} << "";
        QTest::newRow("a link down at the start proceeds once set up")
            << ppp << QStringList{"there 3 ppp0 down", "new 3 ppp0 down", "new 3 ppp0 up", "new 3 ppp0 connected"}
            << "a ppp0 proceeding, a ppp0 connected";
        QTest::newRow("a link down at the start that connects at once")
            << ppp << QStringList{"there 3 ppp0 down", "new 3 ppp0 connected"} << "a ppp0 connected";
        QTest::newRow("a link up at the start without its carrier is idle until it connects")
            << ppp << QStringList{"there 3 ppp0 up", "new 3 ppp0 up-running", "new 3 ppp0 connected"}
            << "a ppp0 connected";
        QTest::newRow("a link connected at the start")
            << ppp << QStringList{"there 3 ppp0 connected", "del 3"} << "a ppp0 connected, a ppp0 idle";
        QTest::newRow("a link down at the start, gone and back while running")
            << ppp << QStringList{"there 3 ppp0 down", "del 3", "new 5 ppp0 down"} << "a ppp0 proceeding";
        QTest::newRow("patterns from the settings file")
            << "ppp*, wwan?" << QStringList{"new 5 wwan0 connected", "new 6 wwan10 connected", "new 3 ppp0 down"}
            << "a wwan0 connected, b ppp0 proceeding";
        // Each link is a call of its own: the watcher decides which one is timed.
        const QString mobile = QStringLiteral("ppp*, wwan*");
        QTest::newRow("a second link that appears while one is connected is a call of its own")
            << mobile << QStringList{"new 7 ppp7 connected", "new 8 wwan1 down", "del 8", "new 7 ppp7 down"}
            << "a ppp7 connected, b wwan1 proceeding, b wwan1 idle, a ppp7 idle";
        QTest::newRow("overlapping links end one by one")
            << mobile << QStringList{"new 5 wwan0 connected", "new 7 ppp7 connected", "del 5", "del 7"}
            << "a wwan0 connected, b ppp7 connected, a wwan0 idle, b ppp7 idle";
    }

    void callStates() {
        QFETCH(QString, patterns);
        QFETCH(QStringList, steps);
        QFETCH(QString, calls);
        LinkTracker tracker{LinePatterns(LinePatterns::parseValue(patterns.toLatin1()).patterns)};
        CallLog log;
        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            if (words[0] == "new" || words[0] == "del") {
                log.add(tracker.update(linkMessage(words)));
            } else if (words[0] == "there") {
                log.add(tracker.update(linkMessage(words), LinkTracker::Origin::AtStart));
            } else if (words[0] == "resync") {
                tracker.beginResync();
            } else if (words[0] == "end") {
                log.add(tracker.endResync());
            } else if (words[0] == "detach") {
                for (const auto& [call, letter] : log.letters) {
                    if (letter == words[1][0])
                        tracker.detach(call);
                }
            }
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(log.seen.join(QStringLiteral(", ")), calls);
    }

    void callHandlesAreNeverReused() {
        std::set<std::uint32_t> handles;
        for (int i = 0; i < 3; ++i) {
            LinkTracker tracker;
            LinkMessage message;
            message.type = LinkMessage::Type::NewLink;
            message.ifindex = 3;
            message.name = "ppp0";
            const auto events = tracker.update(message);
            QCOMPARE(events.size(), std::size_t(1));
            QVERIFY(handles.insert(events[0].call).second);
        }
    }
};

QTEST_GUILESS_MAIN(tst_LinkTracker)
#include "tst_LinkTracker.moc"
