// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkSteps.h"

#include "platform/line/LinePatterns.h"
#include "platform/line/LinkTracker.h"

#include <QtTest>

#include <set>

// Short text steps are turned into kernel link messages, network manager reports and other tracker
// calls, and the call events that the tracker returns are compared with an expected sequence. Each
// test feeds its steps in order to one LinkTracker, since the outcome of a step depends on what
// the tracker remembers of the earlier ones. Calls get letters in the order they first appear,
// because their real handles differ from run to run. Separate tables cover links chosen by
// pattern, links reported by the manager, and the bytes each call carried.
class tst_LinkTracker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "there …" is a link that the line finds when it opens.
    void callStates_data() {
        // A step gives the link's index, name and state. The expected text lists the events in
        // order, so a step that adds nothing to it is expected to be silent.
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("calls");

        const QString ppp = QStringLiteral("ppp*");
        // "up" adds nothing because the call is proceeding already. "up-running" lacks the carrier
        // and ends it, so the deletion afterwards has nothing left to end.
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
        // Losing the running flag while the carrier stays does not end a call; losing the carrier
        // does.
        QTest::newRow("a connected link that stops running only stays connected")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 ppp0 up-carrier", "new 3 ppp0 connected"}
            << "a ppp0 connected";
        QTest::newRow("a proceeding link that is deleted")
            << ppp << QStringList{"new 3 ppp0 down", "del 3"} << "a ppp0 proceeding, a ppp0 idle";
        // Down ends a proceeding call only once the link has been up. In the next row it has not
        // been up yet, so down is still the beginning of the dial-up.
        QTest::newRow("a proceeding link that was up and is set down")
            << ppp << QStringList{"new 3 ppp0 down", "new 3 ppp0 up-running", "new 3 ppp0 down"}
            << "a ppp0 proceeding, a ppp0 idle";
        QTest::newRow("a proceeding link that stays down keeps proceeding")
            << ppp << QStringList{"new 3 ppp0 down", "new 3 ppp0 down-multicast"} << "a ppp0 proceeding";
        // The "up" that ends call a does not begin a proceeding call, so b starts directly as
        // connected.
        QTest::newRow("a link that reconnects is a new call")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 ppp0 up", "new 3 ppp0 connected"}
            << "a ppp0 connected, a ppp0 idle, b ppp0 connected";
        // Up starts a, the first down ends it and the second is silent. Coming up again out of
        // down is a new attempt and gets a new call.
        QTest::newRow("a link set up again after failing proceeds as a new call")
            << ppp << QStringList{"new 3 ppp0 up", "new 3 ppp0 down", "new 3 ppp0 down", "new 3 ppp0 up"}
            << "a ppp0 proceeding, a ppp0 idle, b ppp0 proceeding";
        QTest::newRow("two links are two calls")
            << ppp << QStringList{"new 3 ppp0 down", "new 4 ppp1 connected", "new 3 ppp0 connected", "del 4"}
            << "a ppp0 proceeding, b ppp1 connected, a ppp0 connected, b ppp1 idle";
        QTest::newRow("links of other names are ignored")
            << ppp << QStringList{"new 4 tun5 connected", "new 5 eth0 down", "del 4", "del 5"} << "";
        // One message yields two events: the old call ends under its old name, then the new one
        // starts under the new name.
        QTest::newRow("a rename ends the call and starts another")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 ppp9 connected"}
            << "a ppp0 connected, a ppp0 idle, b ppp9 connected";
        QTest::newRow("a rename away from the patterns ends the call")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 tun5 connected", "new 3 tun5 down"}
            << "a ppp0 connected, a ppp0 idle";
        QTest::newRow("a rename into the patterns starts a call")
            << ppp << QStringList{"new 3 tun5 connected", "new 3 ppp0 connected"} << "a ppp0 connected";
        // "-" stands for a message without a name; the tracker goes on with the name it remembers
        // for index 3. In the next row no name is known, so no pattern can apply.
        QTest::newRow("a nameless update of a known link")
            << ppp << QStringList{"new 3 ppp0 down", "new 3 - connected"} << "a ppp0 proceeding, a ppp0 connected";
        QTest::newRow("a nameless update of an unknown link is ignored")
            << ppp << QStringList{"new 3 - connected"} << "";
        QTest::newRow("an unknown link deleted") << ppp << QStringList{"del 9"} << "";
        // Detaching silences the call but not the memory of the link: the repeated "connected"
        // must not start a new call for the same connection.
        QTest::newRow("a detached call says nothing more")
            << ppp << QStringList{"new 3 ppp0 connected", "detach a", "new 3 ppp0 connected", "new 3 ppp0 up", "del 3"}
            << "a ppp0 connected";
        // Losing the carrier closes the detached connection silently, so the next connect counts
        // as new and becomes b.
        QTest::newRow("a link detached while connected and connected again is a new call")
            << ppp << QStringList{"new 3 ppp0 connected", "detach a", "new 3 ppp0 up", "new 3 ppp0 connected"}
            << "a ppp0 connected, b ppp0 connected";
        // Index 4 is listed again between the two resync steps and index 3 is not. Its call can
        // end only when the resync does, because until then it might still be listed.
        QTest::newRow("a resync drops the links the dump no longer lists")
            << ppp << QStringList{"new 3 ppp0 connected", "new 4 ppp1 down", "resync", "new 4 ppp1 down", "end resync"}
            << "a ppp0 connected, b ppp1 proceeding, a ppp0 idle";
        QTest::newRow("a resync keeps a link changed while it runs")
            << ppp << QStringList{"new 3 ppp0 connected", "resync", "new 3 ppp0 connected", "end resync"}
            << "a ppp0 connected";
        // Changes found during a resync are told at once: a ends with its own message, before b
        // appears and before the resync is over.
        QTest::newRow("a resync finds what was missed")
            << ppp
            << QStringList{"new 3 ppp0 connected", "resync", "new 3 ppp0 up", "new 5 ppp1 connected", "end resync"}
            << "a ppp0 connected, a ppp0 idle, b ppp1 connected";
        // The same state seen as a change would start a proceeding call. Found at the start, a
        // link that is down may have been lying there unused, so it makes none.
        QTest::newRow("a link down when the line opens is idle") << ppp << QStringList{"there 3 ppp0 down"} << "";
        QTest::newRow("a link down at the start proceeds once set up")
            << ppp << QStringList{"there 3 ppp0 down", "new 3 ppp0 down", "new 3 ppp0 up", "new 3 ppp0 connected"}
            << "a ppp0 proceeding, a ppp0 connected";
        QTest::newRow("a link down at the start that connects at once")
            << ppp << QStringList{"there 3 ppp0 down", "new 3 ppp0 connected"} << "a ppp0 connected";
        // Being up at the start does not show that anyone is dialling, so the call skips
        // proceeding and begins with the connection.
        QTest::newRow("a link up at the start without its carrier is idle until it connects")
            << ppp << QStringList{"there 3 ppp0 up", "new 3 ppp0 up-running", "new 3 ppp0 connected"}
            << "a ppp0 connected";
        QTest::newRow("a link connected at the start")
            << ppp << QStringList{"there 3 ppp0 connected", "del 3"} << "a ppp0 connected, a ppp0 idle";
        // The deletion also drops what was noted at the start. The link that returns as index 5 is
        // a change and proceeds while still down.
        QTest::newRow("a link down at the start, gone and back while running")
            << ppp << QStringList{"there 3 ppp0 down", "del 3", "new 5 ppp0 down"} << "a ppp0 proceeding";
        // "?" stands for exactly one character, so wwan0 fits and wwan10 does not.
        QTest::newRow("patterns from the settings file")
            << "ppp*, wwan?" << QStringList{"new 5 wwan0 connected", "new 6 wwan10 connected", "new 3 ppp0 down"}
            << "a wwan0 connected, b ppp0 proceeding";
        // The settings file changed while the line is open: calls follow it as the names do.
        QTest::newRow("a changed settings file")
            << ppp
            << QStringList{"new 3 ppp0 connected",
                           "new 5 wwan0 connected",
                           "patterns ppp*,wwan*",
                           "patterns wwan*",
                           "patterns wwan*",
                           "new 6 wwan1 down",
                           "del 5"}
            << "a ppp0 connected, b wwan0 connected, a ppp0 idle, c wwan1 proceeding, b wwan0 idle";
        // Each link is a call of its own: the watcher decides which one is timed.
        const QString mobile = QStringLiteral("ppp*, wwan*");
        QTest::newRow("a second link that appears while one is connected is a call of its own")
            << mobile << QStringList{"new 7 ppp7 connected", "new 8 wwan1 down", "del 8", "new 7 ppp7 down"}
            << "a ppp7 connected, b wwan1 proceeding, b wwan1 idle, a ppp7 idle";
        QTest::newRow("overlapping links end one by one")
            << mobile << QStringList{"new 5 wwan0 connected", "new 7 ppp7 connected", "del 5", "del 7"}
            << "a wwan0 connected, b ppp7 connected, a wwan0 idle, b ppp7 idle";
    }

    // The network manager's links beside the patterns' ("manager …", "setting …", "gone": LinkSteps.h).
    void managedCallStates_data() {
        // No patterns column: these rows run on a default tracker, whose patterns take in ppp0 but
        // not veth0.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("calls");

        // The kernel's "connected" alone starts nothing, as no pattern names veth0. A manager step
        // gives all its active links at once, so an empty one ends the call.
        QTest::newRow("a link the patterns do not name follows the manager")
            << QStringList{"new 4 veth0 connected", "manager veth0=proceeding", "manager veth0=connected", "manager"}
            << "a veth0 proceeding, a veth0 connected, a veth0 idle";
        // Both sides must agree before a call is connected: while the kernel shows the link down,
        // the manager's "connected" gives only a proceeding call.
        QTest::newRow("the manager's word comes before the kernel's link")
            << QStringList{"manager veth0=connected", "new 4 veth0 down", "new 4 veth0 connected", "manager"}
            << "a veth0 proceeding, a veth0 connected, a veth0 idle";
        QTest::newRow("deactivated, its link still up: the call has ended")
            << QStringList{"new 4 veth0 connected", "manager veth0=connected", "manager", "new 4 veth0 connected",
                           "del 4"}
            << "a veth0 connected, a veth0 idle";
        QTest::newRow("a failed activation")
            << QStringList{"new 4 veth0 connected", "manager veth0=proceeding", "manager"}
            << "a veth0 proceeding, a veth0 idle";
        QTest::newRow("the device goes away")
            << QStringList{"new 4 veth0 connected", "manager veth0=connected", "del 4", "manager"}
            << "a veth0 connected, a veth0 idle";
        // The manager's word has not changed, yet the lost carrier ends a. Since that word still
        // stands, the returning carrier is enough to start b.
        QTest::newRow("the link loses its carrier, and a new call comes with it")
            << QStringList{"new 4 veth0 connected", "manager veth0=connected", "new 4 veth0 up",
                           "new 4 veth0 connected"}
            << "a veth0 connected, a veth0 idle, b veth0 connected";
        // The call begun by the pattern is taken over, not doubled, and "proceeding" does not set
        // a connected call back. After the manager has ended it, a repeated kernel "connected"
        // must not revive it.
        QTest::newRow("a link both name is one call, ended by the manager")
            << QStringList{"new 3 ppp0 connected",   "manager ppp0=proceeding",
                           "manager ppp0=connected", "manager",
                           "new 3 ppp0 connected",   "del 3"}
            << "a ppp0 connected, a ppp0 idle";
        // Once the link has been down, the manager's ending no longer holds it back and the
        // pattern may start b.
        QTest::newRow("a link both name, once down, is the patterns' again")
            << QStringList{"new 3 ppp0 connected", "manager ppp0=connected", "manager", "new 3 ppp0 down",
                           "new 3 ppp0 connected"}
            << "a ppp0 connected, a ppp0 idle, b ppp0 connected";
        // A vanished manager says nothing about the connection itself, so a connected call lives
        // on until the kernel reports the carrier lost. A proceeding one, as in the next row, has
        // no connection to go by and ends.
        QTest::newRow("a manager that goes leaves its connected call to the kernel")
            << QStringList{"new 4 veth0 connected", "manager veth0=connected", "gone", "new 4 veth0 connected",
                           "new 4 veth0 up"}
            << "a veth0 connected, a veth0 idle";
        QTest::newRow("a manager that goes ends what was only proceeding")
            << QStringList{"new 4 veth0 connected", "manager veth0=proceeding", "gone"}
            << "a veth0 proceeding, a veth0 idle";
        QTest::newRow("a manager that comes back takes its call again")
            << QStringList{"new 4 veth0 connected", "manager veth0=connected", "gone", "manager veth0=connected",
                           "manager"}
            << "a veth0 connected, a veth0 idle";
        // The second report lacks veth0, which passes to the kernel's care. The manager's later
        // "proceeding" does not set that connected call back; a ends with the deletion of index 4,
        // and b with the empty report.
        QTest::newRow("a device the manager drops leaves its call to the kernel, the others stay its")
            << QStringList{"new 4 veth0 connected",
                           "new 6 veth2 connected",
                           "manager veth0=connected veth2=connected",
                           "gone veth2=connected",
                           "manager veth2=connected veth0=proceeding",
                           "del 4",
                           "manager"}
            << "a veth0 connected, b veth2 connected, a veth0 idle, b veth2 idle";
        // Unlike a vanished manager, a setting that excludes it ends veth0's connected call at
        // once. The ppp0 call goes on because a pattern names it too, and ends with its link.
        QTest::newRow("a setting that stops counting ends what the patterns do not name")
            << QStringList{"new 3 ppp0 connected", "new 4 veth0 connected", "manager veth0=connected ppp0=connected",
                           "setting", "del 3"}
            << "a ppp0 connected, b veth0 connected, b veth0 idle, a ppp0 idle";
        // Between the two pattern steps veth0 is claimed by both sides. Dropping veth* takes away
        // only the pattern's claim, so the call lasts until the manager ends it.
        QTest::newRow("the patterns do not touch a managed call")
            << QStringList{"new 4 veth0 connected", "manager veth0=connected", "patterns veth*", "patterns ppp*",
                           "manager"}
            << "a veth0 connected, a veth0 idle";
        QTest::newRow("two managed links overlapping")
            << QStringList{"new 4 veth0 connected",   "new 6 veth2 connected",
                           "manager veth0=connected", "manager veth0=connected veth2=connected",
                           "manager veth2=connected", "manager"}
            << "a veth0 connected, b veth2 connected, a veth0 idle, b veth2 idle";
    }

    void managedCallStates() {
        QFETCH(QStringList, steps);
        QFETCH(QString, calls);
        LinkTracker tracker;
        CallLog log;
        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            if (isManagerStep(words))
                log.add(managerStep(tracker, words));
            else if (words[0] == "patterns")
                log.add(tracker.setPatterns(LinePatterns(LinePatterns::parseValue(words[1].toLatin1()).patterns)));
            else
                log.add(tracker.update(linkMessage(words)));
            // A check that fails inside a helper returns from that helper alone, so the loop has
            // to ask and stop; otherwise later steps would run on a wrong state.
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(log.seen.join(QStringLiteral(", ")), calls);
    }

    void callStates() {
        QFETCH(QString, patterns);
        QFETCH(QStringList, steps);
        QFETCH(QString, calls);
        // Goes through the same parser as the settings value, so a row may write blanks after its
        // commas.
        LinkTracker tracker{LinePatterns(LinePatterns::parseValue(patterns.toLatin1()).patterns)};
        CallLog log;
        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            if (words[0] == "new" || words[0] == "del") {
                log.add(tracker.update(linkMessage(words)));
            } else if (words[0] == "there") {
                log.add(tracker.update(linkMessage(words), LinkTracker::Origin::AtStart));
            } else if (words[0] == "patterns") {
                // New patterns are applied at once to the links already known. In the row with the
                // changed settings file, wwan0 is connected but silent until wwan* is added, then
                // starts b; removing ppp* ends a, and repeating the same patterns says nothing.
                log.add(tracker.setPatterns(LinePatterns(LinePatterns::parseValue(words[1].toLatin1()).patterns)));
            } else if (words[0] == "resync") {
                tracker.beginResync();
            } else if (words[0] == "end") {
                log.add(tracker.endResync());
            } else if (words[0] == "detach") {
                // The log maps handles to letters, so finding the handle for a letter takes a
                // search through its values.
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

    // What each call carried, as its IDLE event tells it: "a 500/200" (bytes received/sent), "a ?"
    // for a call whose counters never came.
    void countersOfEachCall_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("carried");

        // The reading at the connection is the base: 540 - 40 = 500 received and 220 - 20 = 200
        // sent.
        QTest::newRow("connected and set down")
            << QStringList{"new 3 ppp0 down 64:10/10", "new 3 ppp0 connected 64:40/20", "new 3 ppp0 down 64:540/220"}
            << "a 500/200";
        QTest::newRow("connected and deleted: the deletion carries the last counters")
            << QStringList{"new 3 ppp0 connected 64:0/0", "new 3 ppp0 connected 64:100/10", "del 3 ppp0 down 64:900/70"}
            << "a 900/70";
        QTest::newRow("what came before the connection does not count")
            << QStringList{"new 3 ppp0 down 64:0/0", "new 3 ppp0 up 64:300/300", "new 3 ppp0 connected 64:400/350",
                           "del 3 ppp0 down 64:450/360"}
            << "a 50/10";
        // Both differences exceed 4294967295, so a sum kept in 32 bits would come out wrong.
        QTest::newRow("64-bit counters beyond 32 bits")
            << QStringList{"new 3 ppp0 connected 64:1000", "del 3 ppp0 down 64:9000001000/6000000000"}
            << "a 9000000000/6000000000";
        // Received runs 296 bytes up to the wrap at 4294967296 and 704 beyond it, 1000 in all;
        // sent is 1 + 5 = 6.
        QTest::newRow("a 32-bit counter that wraps during the call")
            << QStringList{"new 3 ppp0 connected 32:4294967000/4294967295", "del 3 ppp0 down 32:704/5"} << "a 1000/6";
        // Each reading adds its own difference: 294967396 + 3999999900 + 294967396 = 4589934692.
        // Comparing just the first and last readings would find 294967396 and miss a whole round.
        QTest::newRow("a 32-bit counter read between its wraps counts every one")
            << QStringList{"new 3 ppp0 connected 32:4000000000/0", "new 3 ppp0 connected 32:100/0",
                           "new 3 ppp0 connected 32:4000000000/0", "new 3 ppp0 down 32:100/0"}
            << "a 4589934692/0";
        // The bytes from 600 to 700 passed between the calls and belong to neither. The second
        // call starts from 700/350 and carries 300/50.
        QTest::newRow("a persistent link reused by a second call counts each call apart")
            << QStringList{"new 5 wwan0 connected 64:100/100", "new 5 wwan0 down 64:600/300",
                           "new 5 wwan0 up 64:650/310",        "new 5 wwan0 connected 64:700/350",
                           "new 5 wwan0 down 64:1000/400",     "del 5 wwan0 down 64:1000/400"}
            << "a 500/200, b 300/50";
        QTest::newRow("overlapping links each count their own")
            << QStringList{"new 3 ppp0 connected 64:0/0", "new 4 ppp1 connected 64:1000/1000",
                           "new 3 ppp0 connected 64:50/5", "del 4 ppp1 down 64:1070/1007", "del 3 ppp0 down 64:80/8"}
            << "b 70/7, a 80/8";
        QTest::newRow("a message without counters changes nothing")
            << QStringList{"new 3 ppp0 connected 64:10/10", "new 3 ppp0 connected", "new 3 ppp0 down 64:30/20"}
            << "a 20/10";
        // With no base at the connection, the first reading becomes the base: 5100 - 5000 = 100
        // and 4040 - 4000 = 40.
        QTest::newRow("a connection listed without counters counts from its first reading")
            << QStringList{"there 3 ppp0 connected", "new 3 ppp0 connected 64:5000/4000",
                           "del 3 ppp0 down 64:5100/4040"}
            << "a 100/40";
        QTest::newRow("a connection whose counters never came")
            << QStringList{"there 3 ppp0 connected", "del 3"} << "a ?";
        // Readings came, but the call never connected and so has no base. That is told as unknown,
        // not as zero.
        QTest::newRow("a proceeding call that fails carried nothing")
            << QStringList{"new 3 ppp0 down 64:0/0", "new 3 ppp0 up 64:10/10", "new 3 ppp0 down 64:20/20"} << "a ?";
        // The 100/100 reading is older than the manager's word and is not used as the base.
        // Counting starts at 150/120, which gives 250/180.
        QTest::newRow("a managed call counts from its link's first reading after the manager's word")
            << QStringList{"new 4 veth0 connected 64:100/100", "manager veth0=connected",
                           "new 4 veth0 connected 64:150/120", "new 4 veth0 connected 64:400/300", "manager"}
            << "a 250/180";
        QTest::newRow("a managed call connected by its link's message counts from it")
            << QStringList{"manager veth0=connected", "new 4 veth0 down 64:0/0", "new 4 veth0 connected 64:10/20",
                           "del 4 veth0 down 64:70/90"}
            << "a 60/70";
        // The rename's reading serves twice: it closes a with 60/6 and is the base of b, which
        // then carries 70 - 60 = 10 and 7 - 6 = 1.
        QTest::newRow("a rename ends the call with the counters of its message")
            << QStringList{"new 3 ppp0 connected 64:0/0", "new 3 ppp9 connected 64:60/6", "del 3 ppp9 down 64:70/7"}
            << "a 60/6, b 10/1";
    }

    void countersOfEachCall() {
        QFETCH(QStringList, steps);
        QFETCH(QString, carried);
        LinkTracker tracker{LinePatterns(LinePatterns::parseValue("ppp*, wwan?").patterns)};
        std::map<std::uint32_t, QChar> letters;
        QStringList seen;
        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            // Both kinds of step return the same list of events, so the checks below need not know
            // where an event came from.
            const auto events =
                isManagerStep(words)
                    ? managerStep(tracker, words)
                    : tracker.update(linkMessage(words),
                                     words[0] == "there" ? LinkTracker::Origin::AtStart : LinkTracker::Origin::Change);
            for (const LinkTracker::CallEvent& event : events) {
                // The right side of an assignment is evaluated first, so the size is read before
                // the new entry exists: the first call gets 'a', the second 'b'.
                if (!letters.count(event.call))
                    letters[event.call] = QChar(char('a' + letters.size()));
                // The running call tells the same as what its events tell.
                if (event.state == LINECALLSTATE_CONNECTED)
                    QCOMPARE(tracker.countersOf(event.call).has_value(), event.counters.has_value());
                if (event.state != LINECALLSTATE_IDLE)
                    continue;
                // Once its idle event has been returned, the tracker no longer answers for the
                // call. The final counters must therefore be taken from the event.
                QCOMPARE(tracker.countersOf(event.call).has_value(), false);
                seen << (event.counters ? QStringLiteral("%1 %2/%3")
                                              .arg(letters[event.call])
                                              .arg(event.counters->bytesReceived)
                                              .arg(event.counters->bytesSent)
                                        : QStringLiteral("%1 ?").arg(letters[event.call]));
            }
        }
        QCOMPARE(seen.join(QStringLiteral(", ")), carried);
    }

    void aRunningCallTellsWhatItCarriedSoFar() {
        LinkTracker tracker;
        const QStringList start{"new", "3", "ppp0", "connected", "64:100/10"};
        const auto events = tracker.update(linkMessage(start));
        QCOMPARE(events.size(), std::size_t(1));
        const std::uint32_t call = events[0].call;
        // Right after connecting, the counters are present and zero, not missing: the 100/10 of
        // the message is the base and not traffic of this call.
        QCOMPARE(tracker.countersOf(call), std::optional(LINECALLCOUNTERS{}));
        tracker.update(linkMessage({"new", "3", "ppp0", "connected", "64:350/30"}));
        QCOMPARE(tracker.countersOf(call)->bytesReceived, 250u);
        QCOMPARE(tracker.countersOf(call)->bytesSent, 20u);
        // The packet counts in these messages are a tenth of the byte counts, so 250 and 20 bytes
        // go with 25 and 2 packets.
        QCOMPARE(tracker.countersOf(call)->packetsReceived, 25u);
        QCOMPARE(tracker.countersOf(call)->packetsSent, 2u);
        QCOMPARE(tracker.ifindexOf(call), 3);
        // An unknown handle gives an empty result, not zeros or the counters of another call.
        QCOMPARE(tracker.countersOf(call + 1000).has_value(), false);
    }

    // Each round uses a fresh tracker with the same index and name, so the handles can differ only
    // if their numbering outlives a single tracker. A repeated handle makes insert() report false.
    void callHandlesAreNeverReused() {
        std::set<std::uint32_t> handles;
        for (int i = 0; i < 3; ++i) {
            LinkTracker tracker;
            // Built by hand with just a type, an index and a name. Being new and matching the
            // default patterns, the link starts a call, which gives the single event expected.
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

// The tracker works on plain values and needs no display, so the program runs without a GUI.
QTEST_GUILESS_MAIN(tst_LinkTracker)
#include "tst_LinkTracker.moc"
