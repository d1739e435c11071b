// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder with no window: the line's calls, the connections they make, and what goes on disk.
#include "recorder/RecorderFixture.h"

#include "logic/connection/ConnectionAccounting.h"
#include "logic/connection/ConnectionJournal.h"

#include <QSignalSpy>
#include <QTest>

using namespace platform::tapi;

// Reports call states to the recorder through a scripted line and checks what it shows and leaves
// behind: the status text, the history, the files on disk and the requests made of the line. A
// test builds a fixture, sets up the line, starts the recorder, then moves the clock before it
// reports a state, because a connection's start and end are read from that clock. The fixture
// processes events after a reported state, so the next check already sees its effect. A raised
// message needs its own call to settle. Data rows give their call states as lists of Step.
struct Step {
    std::uint32_t call;
    std::uint32_t state;
};
// QTest stores and fetches data columns by metatype, so the list of steps has to be declared as
// one, after Step is complete.
Q_DECLARE_METATYPE(QList<Step>)

class TestRecorder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A row needs as many captions as steps. The count of history lines is taken while the
    // recorder still runs, so a connection not yet ended counts as none.
    void followsTheLine_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("captions"); // after each step
        QTest::addColumn<int>("lines");            // history lines written
        QTest::addColumn<QStringList>("deallocated");
        const auto C = LINECALLSTATE_CONNECTED, I = LINECALLSTATE_IDLE, P = LINECALLSTATE_PROCEEDING;
        const QString log = QStringLiteral("Logging: "), mon = QStringLiteral("Monitoring RAS"),
                      pro = QStringLiteral("Proceeding");
        // No application name is set for the call, so the caption stops after "Logging: ". The
        // clock moves a second before each step: connected at 14:03:29, idle at 14:03:30, one
        // line.
        QTest::newRow("connected then idle") << QList<Step>{{1, P}, {1, C}, {1, I}} << QStringList{pro, log, mon} << 1
                                             << QStringList{"lineDeallocateCall 1"};
        QTest::newRow("proceeds and fails before connecting")
            << QList<Step>{{1, P}, {1, I}} << QStringList{pro, mon} << 0 << QStringList{"lineDeallocateCall 1"};
        QTest::newRow("proceeding while logging: the connection stays logged")
            << QList<Step>{{1, C}, {1, P}, {1, I}} << QStringList{log, log, mon} << 1
            << QStringList{"lineDeallocateCall 1"};
        // The idle call is let go although it was never timed. Call 1 is still connected when the
        // history is counted, hence no line.
        QTest::newRow("another call going idle leaves the connection running")
            << QList<Step>{{1, C}, {2, I}} << QStringList{log, log} << 0 << QStringList{"lineDeallocateCall 2"};
        QTest::newRow("second connected report keeps the timing")
            << QList<Step>{{1, C}, {1, C}, {1, I}} << QStringList{log, log, mon} << 1
            << QStringList{"lineDeallocateCall 1"};
        // Two links: a second one set up while the first is timed (ppp7, then wwan1).
        QTest::newRow("a second link proceeding and failing during a connection")
            << QList<Step>{{1, C}, {2, P}, {2, I}, {1, I}} << QStringList{log, log, log, mon} << 1
            << QStringList{"lineDeallocateCall 2", "lineDeallocateCall 1"};
        // The calls connect at 14:03:28 and 14:03:29 and go idle at 14:03:30 and 14:03:31. The
        // first line runs to 14:03:30 and the second starts there, so the shared second is counted
        // once.
        QTest::newRow("overlapping links: the one left is timed on")
            << QList<Step>{{1, C}, {2, C}, {1, I}, {2, I}} << QStringList{log, log, log, mon} << 2
            << QStringList{"lineDeallocateCall 1", "lineDeallocateCall 2"};
        // Call 2 is up from 14:03:29 to 14:03:30, wholly within call 1's 14:03:28 to 14:03:31, so
        // one line covers both.
        QTest::newRow("a link inside another's time adds nothing")
            << QList<Step>{{1, C}, {2, C}, {2, I}, {1, I}} << QStringList{log, log, log, mon} << 1
            << QStringList{"lineDeallocateCall 2", "lineDeallocateCall 1"};
        // Nothing is timed between the third step and the fourth: a call that is still proceeding
        // does not take over the timing until it connects.
        QTest::newRow("the timed link ends while a second proceeds: Proceeding until it connects")
            << QList<Step>{{1, C}, {2, P}, {1, I}, {2, C}, {2, I}} << QStringList{log, log, pro, log, mon} << 2
            << QStringList{"lineDeallocateCall 1", "lineDeallocateCall 2"};
        QTest::newRow("the timed link ends while a second proceeds: Proceeding until it fails")
            << QList<Step>{{1, C}, {2, P}, {1, I}, {2, I}} << QStringList{log, log, pro, mon} << 1
            << QStringList{"lineDeallocateCall 1", "lineDeallocateCall 2"};
        // The failure of call 1 must not bring back the idle caption while call 2 is still
        // proceeding.
        QTest::newRow("two links proceeding, one failing")
            << QList<Step>{{1, P}, {2, P}, {1, I}, {2, C}} << QStringList{pro, pro, pro, log} << 0
            << QStringList{"lineDeallocateCall 1"};
        QTest::newRow("proceeding after the last link went idle")
            << QList<Step>{{1, C}, {1, I}, {2, P}} << QStringList{log, mon, pro} << 1
            << QStringList{"lineDeallocateCall 1"};
        // A zero handle names no call: nothing is timed on connecting, nothing ends on idle, and
        // nothing is let go.
        QTest::newRow("connected with a zero handle") << QList<Step>{{0, C}} << QStringList{mon} << 0 << QStringList{};
        QTest::newRow("idle with a zero handle")
            << QList<Step>{{1, C}, {0, I}} << QStringList{log, log} << 0 << QStringList{};
        // Proceeding is the exception among the zero handles, as the caption changes without a
        // call to go with it.
        QTest::newRow("proceeding with a zero handle") << QList<Step>{{0, P}} << QStringList{pro} << 0 << QStringList{};
        // LINECALLSTATE_DISCONNECTED does not end a connection; the idle state that follows it
        // does.
        QTest::newRow("other states change nothing")
            << QList<Step>{{1, C}, {1, LINECALLSTATE_DIALING}, {1, LINECALLSTATE_BUSY}, {1, LINECALLSTATE_DISCONNECTED}}
            << QStringList{log, log, log, log} << 0 << QStringList{};
    }
    // Plays a row's steps on a fresh recorder, noting the caption after each one, then compares
    // captions, history and released calls.
    void followsTheLine() {
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, captions);
        QFETCH(int, lines);
        QFETCH(QStringList, deallocated);
        RecorderFixture m;
        m.start();
        QStringList seen;
        for (const Step& step : steps) {
            m.clock().advance(1000);
            m.callState(step.call, step.state);
            seen.append(m.status());
        }
        QCOMPARE(seen, captions);
        QCOMPARE(m.recorder->history().lines().size(), lines);
        QStringList made;
        // The log holds other requests too, such as those that open the line. The releases are
        // picked out in order, so a call let go twice or too early shows up.
        for (const QString& entry : m.line->log())
            if (entry.startsWith(QStringLiteral("lineDeallocateCall")))
                made.append(entry);
        QCOMPARE(made, deallocated);
    }

    // wwan0 from 14:03:28 to 14:03:38, ppp7 from 14:03:33 to 14:03:48: twenty seconds on line, in
    // two lines, each naming its own link, and the caption follows the link that is timed.
    void overlappingLinksCountTheirUnionOnce() {
        RecorderFixture m;
        m.line->setApplicationName(1, "mmcli");
        m.line->setApplicationName(2, "pppd");
        m.start();
        // The total is compared as a difference, so the check does not rest on what it was at the
        // start.
        const std::int32_t before = m.recorder->accounting().totalSeconds();
        auto at = [&m](int s) { m.setTime(12, 14, 3, s); };
        at(28);
        m.names = {"wwan0"};
        m.callState(1, LINECALLSTATE_CONNECTED);
        QCOMPARE(m.status(), QStringLiteral("Logging: mmcli"));
        at(33);
        // The new link is listed ahead of the one being timed, yet the first history line must
        // still say wwan0 alone.
        m.names = {"ppp7", "wwan0"};
        m.callState(2, LINECALLSTATE_CONNECTED);
        QCOMPARE(m.status(), QStringLiteral("Logging: mmcli"));
        at(38);
        m.names = {"ppp7"};
        m.callState(1, LINECALLSTATE_IDLE);
        QCOMPARE(m.status(), QStringLiteral("Logging: pppd"));
        at(48);
        m.names = {};
        m.callState(2, LINECALLSTATE_IDLE);
        QCOMPARE(m.status(), QStringLiteral("Monitoring RAS"));
        // The seconds from 14:03:33 to 14:03:38 belong to the first line. The links' own lengths
        // would add up to 10 + 15 = 25 seconds; their union is 20.
        QCOMPARE(m.recorder->history().lines().toStringList(),
                 (QStringList{"12/09/1998 14:03:28  12/09/1998 14:03:38  00:00:10  wwan0",
                              "12/09/1998 14:03:38  12/09/1998 14:03:48  00:00:10  ppp7"}));
        QCOMPARE(m.recorder->accounting().totalSeconds(), before + 20);
    }

    // The counters are those of the call whose end ends the connection, read before it is let go.
    void theEndedCallsCountersGoBesideItsLine() {
        RecorderFixture m;
        m.start();
        m.line->setCounters(1, {5'000, 700, 50, 7});
        // Call 2 is never reported, so its figures in the usage line would mean that the wrong
        // call was read.
        m.line->setCounters(2, {9'999, 1, 99, 1});
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.clock().advance(5000);
        // Clears the requests made so far, so that the next check sees just those caused by the
        // idle state.
        m.line->clearLog();
        m.callState(1, LINECALLSTATE_IDLE);
        QCOMPARE(m.line->log(), QStringList{"lineDeallocateCall 1"});
        // One line ending in a carriage return and newline splits into two parts: the line with
        // its "\r" and an empty rest.
        const QList<QByteArray> lines = TestEnv::read(QStringLiteral("Monitor.usage")).split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].endsWith("  5000  700\r"), lines[0].constData());
        // The last 12 characters are the two counters with their spaces and "\r". What is left,
        // the start and end times, must open the history line as well.
        QVERIFY(TestEnv::read(QStringLiteral("Monitor.log")).startsWith(lines[0].chopped(12)));
    }

    // The end of the program while a call is timed ends its connection with what the call carried,
    // read from the line before the call is let go, as the line's own end message carries it.
    void stopPutsTheTimedCallsCountersBesideItsLine() {
        RecorderFixture m;
        m.names = {QStringLiteral("ppp0")};
        m.start();
        m.line->setCounters(1, {5'000, 700, 50, 7});
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.setTime(12, 14, 3, 35);
        // The counters change after the connection starts, so 8000 and 900 in the file show that
        // they were read at the end and written whole, not as the 3000 and 200 gained since.
        m.line->setCounters(1, {8'000, 900, 80, 9});
        QVERIFY(m.stop().isEmpty());
        const QByteArray usage = TestEnv::read(QStringLiteral("Monitor.usage"));
        QCOMPARE(usage, QByteArray("12/09/1998 14:03:27  12/09/1998 14:03:35  8000  900\r\n"));
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")),
                 QByteArray("12/09/1998 14:03:27  12/09/1998 14:03:35  00:00:08  ppp0\r\n"));
    }

    // The line says a call's names changed (the network manager claimed the link a pattern timed
    // first): the timed call's connection goes on under the new name, in its status text, its
    // journal and its history line, and is still one connection; any other call's change, or the
    // same name again, leaves it as it is.
    void aRenamedCallRenamesItsConnection_data() {
        QTest::addColumn<std::uint32_t>("renamed");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QStringList>("namesAfter"); // the line's connections then
        QTest::addColumn<QString>("name");           // of the connection, after
        QTest::addColumn<QString>("status");         // after
        // The "u" suffix is needed: QTest wants the exact type of the column, and a plain 1 is an
        // int, not a std::uint32_t.
        QTest::newRow("the timed call") << 1u << "Phone hotspot" << QStringList{"Phone hotspot"} << "Phone hotspot"
                                        << "Logging: Phone hotspot";
        QTest::newRow("the same name again") << 1u << "ppp0" << QStringList{"ppp0"} << "ppp0"
                                             << "Logging: ppp0";
        QTest::newRow("a call not timed") << 2u << "Phone hotspot" << QStringList{"ppp0", "Phone hotspot"} << "ppp0"
                                          << "Logging: ppp0";
        QTest::newRow("no call") << 0u << "Phone hotspot" << QStringList{"ppp0"} << "ppp0"
                                 << "Logging: ppp0";
        // The connection keeps a single name. The second one in the list belongs to another link
        // and must not be joined to it.
        QTest::newRow("a link that came since is not added")
            << 1u << "Phone hotspot" << QStringList{"Phone hotspot", "wwan0"} << "Phone hotspot"
            << "Logging: Phone hotspot";
    }
    void aRenamedCallRenamesItsConnection() {
        QFETCH(std::uint32_t, renamed);
        QFETCH(QString, newName);
        QFETCH(QStringList, namesAfter);
        QFETCH(QString, name);
        QFETCH(QString, status);
        RecorderFixture m;
        m.names = {QStringLiteral("ppp0")};
        m.line->setApplicationName(1, "ppp0");
        m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        // Gives the row about a call not timed a live call to rename.
        m.callState(2, LINECALLSTATE_PROCEEDING);
        QCOMPARE(m.status(), QStringLiteral("Logging: ppp0"));
        // The spy is set up after the connection has started, so it counts renames from then on.
        QSignalSpy renames(m.recorder.get(), &recorder::Recorder::connectionRenamed);
        m.setTime(12, 14, 3, 31);
        // Both sources of names change before the message is raised, so whatever the recorder
        // looks up in answer to it is already new.
        m.names = namesAfter;
        m.line->setApplicationName(renamed, newName.toUtf8());
        m.line->raise({LINE_CALLINFO, renamed, LINECALLINFOSTATE_OTHER});
        RecorderFixture::settle();
        QCOMPARE(m.status(), status);
        QCOMPARE(m.recorder->accounting().connectionName(), name);
        // The rows that end with the name ppp0 changed nothing, so no signal may be sent for them.
        QCOMPARE(renames.size(), name == QLatin1String("ppp0") ? 0 : 1);
        if (!renames.isEmpty())
            QCOMPARE(renames.first().first().toString(), name);
        QString why;
        // The journal is read from disk while the connection is still timed, so it must have been
        // rewritten by the rename itself.
        const std::optional<connection::JournalEntry> journal =
            connection::decodeJournal(TestEnv::read(connection::ConnectionJournal().path()), &why);
        QVERIFY2(journal, qPrintable(why));
        QCOMPARE(journal->name, name);
        // The clock has moved on four seconds since the start; a rename that began a new
        // connection would show 14:03:31 here.
        QCOMPARE(journal->start, m.recorder->accounting().connectStart());
        m.setTime(12, 14, 3, 37);
        m.callState(1, LINECALLSTATE_IDLE);
        QCOMPARE(RecorderFixture::log(),
                 ("12/09/1998 14:03:27  12/09/1998 14:03:37  00:00:10  " + name + "\r\n").toUtf8());
    }

    void otherMessagesAreIgnored() {
        RecorderFixture m;
        m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.line->raise({LINE_CLOSE, 0, 0});
        // Another kind of message that happens to carry call 1 and the idle state. It is the kind
        // that decides, so the connection goes on.
        m.line->raise({7, 1, LINECALLSTATE_IDLE});
        RecorderFixture::settle();
        QCOMPARE(m.status(), QStringLiteral("Logging: "));
        m.stop();
        // LINE_CLOSE did not make the recorder drop its line, so stopping still has to close it.
        QVERIFY(m.line->log().contains(QStringLiteral("lineClose")));
    }

    // When the line cannot tell about a call, the caption lacks a name but the connection is timed
    // all the same.
    void failedCallInformationStillLogs() {
        RecorderFixture m;
        m.line->setCallsUnknown(true);
        m.start();
        m.callState(3, LINECALLSTATE_CONNECTED);
        QCOMPARE(m.status(), QStringLiteral("Logging: "));
        QVERIFY(m.recorder->accounting().connectStart() != 0);
    }

    void lineThatDoesNotOpenIsSilent_data() {
        QTest::addColumn<bool>("noDevices");
        QTest::newRow("no line devices") << true;
        QTest::newRow("lineOpen fails") << false;
    }
    // Whether there is no device or the open fails, the recorder starts and shows its usual idle
    // caption, with both handles at zero.
    void lineThatDoesNotOpenIsSilent() {
        QFETCH(bool, noDevices);
        RecorderFixture m;
        if (noDevices)
            m.line->setDeviceCount(0);
        else
            m.line->setOpenFails(true);
        QStringList problems;
        m.start();
        QObject::connect(m.recorder.get(), &recorder::Recorder::problem,
                         [&](const QString& text) { problems << text; });
        QCOMPARE(m.status(), QStringLiteral("Monitoring RAS"));
        QCOMPARE(m.recorder->lineApp(), 0u);
        QCOMPARE(m.recorder->lineHandle(), 0u);
        // The line is shut down once, during the start. The stop below must neither repeat that
        // nor close a line that never opened.
        QCOMPARE(m.line->count(QStringLiteral("lineShutdown")), 1);
        m.stop();
        QCOMPARE(m.line->count(QStringLiteral("lineShutdown")), 1);
        QCOMPARE(m.line->count(QStringLiteral("lineClose")), 0);
        QVERIFY(problems.isEmpty());
    }

    // The open line has to be closed before the application's use of telephony is shut down. The
    // handles are checked first, since with no open line the order would prove nothing.
    void stopClosesTheLineThenShutsDown() {
        RecorderFixture m;
        m.start();
        QVERIFY(m.recorder->lineApp() != 0);
        QVERIFY(m.recorder->lineHandle() != 0);
        m.line->clearLog();
        m.stop();
        QCOMPARE(m.line->log(), (QStringList{"lineClose", "lineShutdown"}));
    }
};

// Gives the tests a QCoreApplication, whose events the fixture processes, without needing a
// display.
QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_Recorder.moc"
