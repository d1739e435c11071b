// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkSteps.h"

#include "platform/line/LinkFeed.h"

#include <QtTest>

#include <cerrno>

// Plays short scripts of link messages to a LinkFeed and compares everything it answers with one
// line of text. Each step becomes a message or a direct call on the feed; the events that come
// back go into a CallLog, followed by any request for another dump. The number of the last dump
// asked for is carried from step to step, because listed links and the end of a dump are sent with
// it. The rows differ in whether a dump is whole, interrupted, failed or lost, and in whether it
// is the first one.
class tst_LinkFeed : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The dumps read after the socket lost changes: only a whole one ends the links it left out.
    void dumps_data() {
        QTest::addColumn<QStringList>("steps");
        // The letters follow the order in which links are first reported: ppp1 is "a" in a row
        // where nothing was reported before it.
        QTest::addColumn<QString>("calls");

        const QStringList twoLinks{"new 3 ppp0 connected", "new 4 ppp1 connected"};
        // ppp1 is listed in the state already known and causes no second call; ppp0 is missing
        // from the list and goes idle when the dump is done.
        QTest::newRow("a whole dump ends the links it left out")
            << twoLinks + QStringList{"dump", "listed 4 ppp1 connected", "done"}
            << "a ppp0 connected, b ppp1 connected, a ppp0 idle";
        QTest::newRow("a dump marked interrupted at its end ends nothing and is read again")
            << twoLinks + QStringList{"dump", "listed 4 ppp1 connected", "done interrupted",
                                      "dump", "listed 3 ppp0 connected", "listed 4 ppp1 connected",
                                      "done"}
            << "a ppp0 connected, b ppp1 connected, dump now";
        // The mark on a single entry spoils the whole dump, even though its end carries none. The
        // repeat is whole, and only then does the missing ppp0 go idle.
        QTest::newRow("a dump interrupted on the way ends nothing and is read again")
            << twoLinks +
                   QStringList{"dump", "listed 4 ppp1 connected interrupted", "done", "dump", "listed 4 ppp1 connected",
                               "done"}
            << "a ppp0 connected, b ppp1 connected, dump now, a ppp0 idle";
        QTest::newRow("a dump that ends in an error is asked for again")
            << twoLinks + QStringList{"dump", "error", "dump", "listed 3 ppp0 connected", "done"}
            << "a ppp0 connected, b ppp1 connected, dump later, b ppp1 idle";
        // Both links are listed and the end is clean, yet another dump is due, since the list may
        // predate the lost changes.
        QTest::newRow("changes lost while a dump is read ask for another one")
            << twoLinks + QStringList{"dump", "dump", "listed 3 ppp0 connected", "listed 4 ppp1 connected", "done"}
            << "a ppp0 connected, b ppp1 connected, dump now";
        QTest::newRow("a link down in the first dump is idle")
            << QStringList{"dump", "listed 3 ppp0 down", "done"} << "";
        QTest::newRow("a link down in the first dump proceeds once set up")
            << QStringList{"dump", "listed 3 ppp0 down", "done", "new 3 ppp0 up"} << "a ppp0 proceeding";
        QTest::newRow("a link connected in the first dump")
            << QStringList{"dump", "listed 3 ppp0 connected", "done"} << "a ppp0 connected";
        // Both links are down, but ppp0 was there before and stays silent, while ppp1 was
        // announced as new and proceeds. Its absence from the list doesn't end it.
        QTest::newRow("a link that appears while the first dump is read proceeds")
            << QStringList{"dump", "new 4 ppp1 down", "listed 3 ppp0 down", "done"} << "a ppp1 proceeding";
        QTest::newRow("a link first listed by a later dump came meanwhile and proceeds")
            << QStringList{"dump", "done", "dump", "listed 3 ppp0 down", "done"} << "a ppp0 proceeding";
        // The repeat still counts as the first dump. Otherwise ppp1, which the interrupted one
        // never listed, would be taken for a newcomer and proceed.
        QTest::newRow("a first dump read again still lists what was there")
            << QStringList{"dump",
                           "listed 3 ppp0 down interrupted",
                           "done",
                           "dump",
                           "listed 3 ppp0 down",
                           "listed 4 ppp1 down",
                           "done"}
            << "dump now";
        QTest::newRow("a first dump asked for again after an error still lists what was there")
            << QStringList{"dump", "error", "dump", "listed 3 ppp0 down", "done"} << "dump later";
        // The end still bears the number of the dump given up. Were it accepted, both links would
        // go idle, as none was listed.
        QTest::newRow("the end of a dump that was lost")
            << twoLinks + QStringList{"dump", "lost", "done"} << "a ppp0 connected, b ppp1 connected";
    }

    void dumps() {
        QFETCH(QStringList, steps);
        QFETCH(QString, calls);
        LinkFeed feed;
        CallLog log;
        std::uint32_t sequence = 0; // of the last dump asked for
        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            // Fresh for each step, so "dump" and "lost", which fill in no result, log nothing.
            LinkFeed::Result result;
            if (words[0] == "new" || words[0] == "del") {
                result = feed.handle(linkMessage(words));
            } else if (words[0] == "listed") {
                result = feed.handle(linkMessage(words, sequence));
            } else if (words[0] == "dump") {
                // startDump() may return 0, and the number in use is then kept: the messages that
                // follow still belong to the dump under way.
                if (const std::uint32_t next = feed.startDump())
                    sequence = next;
            } else if (words[0] == "lost") {
                feed.dumpLost();
            } else {
                LinkMessage end;
                end.type = words[0] == "error" ? LinkMessage::Type::Error : LinkMessage::Type::Done;
                end.sequence = sequence;
                // A negative errno value, the way netlink reports errors.
                end.error = words[0] == "error" ? -EBUSY : 0;
                end.dumpInterrupted = words.endsWith(QStringLiteral("interrupted"));
                result = feed.handle(end);
            }
            log.add(result.events);
            // A check that fails inside a helper returns from that helper alone, so the row has to
            // be left here.
            if (QTest::currentTestFailed())
                return;
            // Logged after the events of the same step, an order the expected text relies on.
            if (result.next != LinkFeed::Next::Nothing)
                log.seen << (result.next == LinkFeed::Next::DumpNow ? "dump now" : "dump later");
        }
        QCOMPARE(log.seen.join(QStringLiteral(", ")), calls);
    }
};

QTEST_GUILESS_MAIN(tst_LinkFeed)
#include "tst_LinkFeed.moc"
