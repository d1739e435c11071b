// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/connection/ConnectionAccounting.h"
#include "logic/connection/ConnectionJournal.h"
#include "logic/connection/ConnectionSpan.h"
#include "logic/connection/TotalStore.h"
#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryStore.h"
#include "logic/usage/UsageStore.h"
#include "platform/DateTime.h"
#include "support/AsOtherUser.h"
#include "support/MemoryTotal.h"
#include "support/TestClock.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

using connection::JournalEntry;

namespace {

// A function, not a constant: the date's epoch is not made before the first call.
double start() {
    return platform::encodeDate(1998, 9, 12) + platform::encodeTime(14, 3, 27);
}
// These constants describe one connection and have to change together: 14:03:27 plus 160 s is
// 14:06:07, and 160 s is the 00:02:40 of the duration field.
const QString Line = QStringLiteral("12/09/1998 14:03:27  12/09/1998 14:06:07  00:02:40  ppp0");
const QByteArray Earlier = "11/09/1998 10:00:00  11/09/1998 10:30:00  00:30:00  Office\r\n";
// The first number is larger than 32 bits can hold, so a volume cut to 32 bits on its way through
// the journal or the usage file would show in the compared line.
const usage::Volume Carried{123456789012, 4321};
const platform::links::LinkMark Link{QStringLiteral("ppp0"), "boot-1", 7, 2, 5000, 700, {}};
// A usage line has the same start and end as its history line, then the two numbers of the volume
// in place of duration and name.
const QByteArray CarriedLine = "12/09/1998 14:03:27  12/09/1998 14:06:07  123456789012  4321\r\n";
const QByteArray EarlierUsage = "11/09/1998 10:00:00  11/09/1998 10:30:00  500  600\r\n";

// A journal written by a program that is gone: this process's pid, another start time.
JournalEntry goneEntry(JournalEntry::State state) {
    JournalEntry entry;
    entry.state = state;
    // The pid is that of a live process, but the start time is not its own. Recovery has to
    // compare both: by the pid alone this entry would pass for a running program's and be left
    // alone.
    entry.writer = {platform::currentProcess().pid, QByteArrayLiteral("1")};
    entry.start = start();
    entry.startBootMsecs = 5000000;
    // 160.4 s after the start. History counts whole seconds, so the line and the total get 160,
    // while the boot clock keeps the 400 ms.
    entry.heartbeatBootMsecs = 5000000 + 160400;
    // Of an earlier boot, as its 1998 start is: its boot clock is not weighed against this machine's.
    entry.bootId = "an earlier boot";
    entry.name = QStringLiteral("ppp0");
    // An ending entry brings its finished line, its seconds and the total found before they were
    // added. From these, recovery can tell which saves were made: a stored 100 still lacks the 160
    // s, a stored 260 has them.
    if (state == JournalEntry::State::Ending) {
        entry.line = Line;
        entry.seconds = 160;
        entry.totalFound = 100;
    }
    return entry;
}

// The pid here is part of the file name and differs from the one in goneEntry(), so the tests do
// not depend on the two agreeing. The name comes out as "Connection.4242.journal", which some
// tests below spell out.
QString journalPath(const TestEnv& env, std::int64_t pid = 4242) {
    return env.settingsDir() + QLatin1Char('/') + connection::ConnectionJournal::fileName(pid);
}

void writeJournal(const TestEnv& env, const JournalEntry& entry, std::int64_t pid = 4242) {
    // The folder has to exist before the file can be written into it; mkpath() also succeeds when
    // it is already there.
    QDir().mkpath(env.settingsDir());
    TestEnv::write(journalPath(env, pid), connection::encodeJournal(entry));
}

// The accounting with its journal, the heartbeat every 20 ms.
struct Timing {
    // The tests that unpack a Timing with a structured binding take its members by position, so a
    // change of order or a new member has to be followed there.
    TestEnv env;
    history::HistoryStore history;
    MemoryTotal total;
    TestClock clock{start(), 1000};
    connection::ConnectionAccounting accounting{history, total, clock};
    connection::ConnectionJournal journal;
    Timing() {
        // The accounting gets a plain pointer; the journal stays a member of this struct.
        accounting.setJournal(&journal);
        // The interval runs in real time, while the times written come from the test clock. A test
        // that waits for a heartbeat therefore steps the clock first and then polls with QTRY,
        // which lets the event loop fire the timer.
        accounting.setHeartbeatInterval(20);
    }
};

QStringList settingsFiles(const TestEnv& env) {
    // QDir::Files without QDir::Hidden leaves out names that begin with a dot, so an empty list
    // does not prove that a hidden temporary is gone.
    return QDir(env.settingsDir()).entryList(QDir::Files);
}

} // namespace

// Follows a connection's journal through its life: the text it is encoded to and read back from,
// what the accounting writes into it while timing, parking and handing over, and what
// recoverJournals() makes of one left behind. The recovery tests put a journal, a history and a
// total in place as a kill would have left them, run the recovery, and compare the files, the
// total and the messages.
class TestConnectionJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and data row. The expected history lines are written with
    // British dates, so the format must not follow the machine's locale.
    void init() { platform::setFormatSettings(platform::FormatSettings::fromLocale(QLocale(QStringLiteral("en_GB")))); }

    // The row names are read by the test as well: "link" in a name adds a link and the hand-over
    // mark, "activation" adds the activation path. Renaming a row can change what it checks.
    void entriesReadBackAsWritten_data() {
        QTest::addColumn<bool>("ending");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("counted");
        QTest::addColumn<QByteArray>("boot");
        QTest::newRow("timing") << false << "ppp0" << false << QByteArray();
        QTest::newRow("ending") << true << "ppp0" << false << QByteArray();
        // The journal is lines of key=value, so a line end or '=' inside a name would break it up
        // if it were written as it stands. The boot id further down is tried the same way, with
        // '%' added.
        QTest::newRow("a name with line ends, '=' and two blanks")
            << true << "My  ISP\r\nkey=value" << false << QByteArray();
        QTest::newRow("no name") << false << "" << false << QByteArray();
        QTest::newRow("timing, with what it carried") << false << "ppp0" << true << QByteArray();
        QTest::newRow("ending, with what it carried") << true << "ppp0" << true << QByteArray();
        QTest::newRow("ending, with its boot")
            << true << "ppp0" << true << QByteArray("0f2c6b1e-4d3a-4c55-9b0e-7f1d2a3b4c5d\n=%");
        QTest::newRow("timing, with its link, handed over") << false << "ppp0" << true << QByteArray();
        QTest::newRow("timing, with its link and the manager's activation") << false << "ppp0" << true << QByteArray();
    }
    void entriesReadBackAsWritten() {
        QFETCH(bool, ending);
        QFETCH(QString, name);
        QFETCH(bool, counted);
        QFETCH(QByteArray, boot);
        JournalEntry entry = goneEntry(ending ? JournalEntry::State::Ending : JournalEntry::State::Timing);
        entry.name = name;
        if (counted)
            entry.volume = usage::Volume{UINT64_MAX, 0};
        entry.bootId = boot;
        entry.afterCrash = ending;
        if (QByteArray(QTest::currentDataTag()).contains("link")) {
            entry.link = Link;
            entry.handedOver = true;
        }
        if (QByteArray(QTest::currentDataTag()).contains("activation"))
            entry.link->activation = QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/12");
        QString why;
        const auto read = connection::decodeJournal(connection::encodeJournal(entry), &why);
        QVERIFY2(read, qPrintable(why));
        // The whole entry is compared, so a field lost or altered by either direction shows here
        // without a check of its own.
        QCOMPARE(*read, entry);
    }

    void brokenTextsAreNoJournal_data() {
        QTest::addColumn<QByteArray>("data");
        // The broken rows are made by editing this valid text. They rely on how it is spelled: if
        // a key were renamed, replace() would find nothing, the text would stay valid and the row
        // would fail.
        const QByteArray whole = connection::encodeJournal(goneEntry(JournalEntry::State::Ending));
        QTest::newRow("empty") << QByteArray();
        // A text that stops early has to be told from a whole one, or a half-written journal could
        // be taken for a connection.
        QTest::newRow("cut short") << whole.left(whole.size() - 6);
        QTest::newRow("another file") << QByteArray("[Menu]\nTotal=1\n");
        QTest::newRow("a number that is none") << QByteArray(whole).replace("seconds=160", "seconds=16x");
        QTest::newRow("an unknown state") << QByteArray(whole).replace("state=ending", "state=paused");
        QTest::newRow("something after its end") << whole + "x=1\n";
        // The two numbers of a volume belong together. One without the other is refused rather
        // than filled up with 0.
        QTest::newRow("half a volume") << QByteArray(whole).replace("name=", "received=12\nname=");
        QTest::newRow("a volume that is none") << QByteArray(whole).replace("name=", "received=12\nsent=-3\nname=");
        // The same holds for a link: a name without its counters cannot be compared with a link
        // that is up now.
        QTest::newRow("a link without its counters") << QByteArray(whole).replace("name=", "link-name=ppp0\nname=");
    }
    void brokenTextsAreNoJournal() {
        QFETCH(QByteArray, data);
        QString why;
        QVERIFY(!connection::decodeJournal(data, &why));
        // The reason has to be filled in as well, since the problem shown to the user needs
        // something to say.
        QVERIFY(!why.isEmpty());
    }

    // Killed while timed: recorded from its start to its last heartbeat, line and total, and said.
    void timedConnectionOfAGoneProgramIsRecordedToItsHeartbeat() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), Earlier);
        writeJournal(env, goneEntry(JournalEntry::State::Timing));
        history::HistoryStore history;
        MemoryTotal total;
        total.stored = 100;
        const connection::JournalRecovery recovery = connection::recoverJournals(history, total);
        QCOMPARE(recovery.problems, QStringList());
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), Earlier + Line.toUtf8() + "\r\n");
        // A timing entry has noted no earlier total, so its 160 s are added to whatever is stored:
        // 100 + 160 = 260.
        QCOMPARE(total.stored, 260);
        QCOMPARE(recovery.told.size(), 1);
        QVERIFY2(recovery.told.first().contains(QStringLiteral("\"ppp0\"")) &&
                     recovery.told.first().contains(QStringLiteral("00:02:40")),
                 qPrintable(recovery.told.first()));
        QCOMPARE(settingsFiles(env), QStringList());
        // Said once: the journal is gone.
        QVERIFY(connection::recoverJournals(history, total).told.isEmpty());
    }

    // A connection of a run that is gone goes on in this one when its link is still the same and
    // up: a killed run's from its line's end, a parked one's from its exit, a handed-over one's
    // from its start and with no line of its own. Where the link is not, a parked one goes and a
    // handed-over one is recorded to its hand-over, unsaid.
    void aConnectionWhoseLinkIsStillUpGoesOn_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QByteArray>("log"); // what the history holds after the recovery
        QTest::addColumn<double>("from");    // the continuation's start; 0: none
        QTest::addColumn<qint64>("fromBootMsecs");
        QTest::addColumn<bool>("told");
        // The last heartbeat in whole seconds, 14:06:07. The boot reading beside it keeps the
        // fraction: 5,000,000 + 160,400 = 5,160,400 ms.
        const double end = start() + platform::encodeTime(0, 2, 40);
        const QByteArray line = Line.toUtf8() + "\r\n";
        // The time up to the heartbeat is already in a line, so the continuation starts where that
        // line ends. Starting from the connection's start would count the 160 s twice.
        QTest::newRow("killed, link up") << "killed" << true << line << end << qint64(5160400) << true;
        QTest::newRow("killed, link gone") << "killed" << false << line << 0.0 << qint64(0) << true;
        // A parked entry's own start is already the moment of the exit, and its line was saved
        // then. So nothing is added to the history here, and going on from the start is right.
        QTest::newRow("parked, link up") << "parked" << true << QByteArray() << start() << qint64(5000000) << false;
        QTest::newRow("parked, link gone") << "parked" << false << QByteArray() << 0.0 << qint64(0) << false;
        QTest::newRow("handed over, link up")
            << "handed over" << true << QByteArray() << start() << qint64(5000000) << false;
        // The link has changed, so no connection can take this one over. It gets its line now, but
        // no message, as the hand-over was intended.
        QTest::newRow("handed over, link gone") << "handed over" << false << line << 0.0 << qint64(0) << false;
    }
    void aConnectionWhoseLinkIsStillUpGoesOn() {
        QFETCH(QString, kind);
        QFETCH(bool, up);
        QFETCH(QByteArray, log);
        QFETCH(double, from);
        QFETCH(qint64, fromBootMsecs);
        QFETCH(bool, told);
        TestEnv env;
        JournalEntry entry = goneEntry(JournalEntry::State::Timing);
        entry.link = Link;
        entry.volume = usage::Volume{300, 40};
        entry.parked = kind == QLatin1String("parked");
        entry.handedOver = kind == QLatin1String("handed over");
        QDir().mkpath(env.settingsDir());
        // Parked entries have an ending of their own in their file name, so one can lie beside a
        // journal of the same pid.
        const QString path = env.settingsDir() + (entry.parked ? QStringLiteral("/Connection.4242.parked")
                                                               : QStringLiteral("/Connection.4242.journal"));
        TestEnv::write(path, connection::encodeJournal(entry));
        history::HistoryStore history;
        MemoryTotal total;
        QList<platform::links::LinkMark> asked;
        const connection::JournalRecovery recovery =
            connection::recoverJournals(history, total, nullptr, {}, [&](const platform::links::LinkMark& mark) {
                asked.append(mark);
                return up;
            });
        QCOMPARE(recovery.problems, QStringList());
        QCOMPARE(asked, QList<platform::links::LinkMark>{Link});
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), log);
        QCOMPARE(recovery.told.size(), told ? 1 : 0);
        QCOMPARE(recovery.continuations.size(), from != 0 ? 1 : 0);
        if (from != 0) {
            const connection::Continuation& goesOn = recovery.continuations.first();
            QCOMPARE(goesOn.link, Link);
            QCOMPARE(goesOn.name, QStringLiteral("ppp0"));
            // Compared as text, because dates are doubles and the two values are reached by
            // different sums.
            QCOMPARE(platform::dateTimeText(goesOn.from), platform::dateTimeText(from));
            QCOMPARE(goesOn.fromBootMsecs, fromBootMsecs);
            // What a handed-over one carried has no line yet: the connection that goes on takes it.
            const bool handedOver = kind == QLatin1String("handed over");
            QCOMPARE(goesOn.unrecorded, handedOver ? std::optional(usage::Volume{300, 40}) : std::nullopt);
            // Nothing else records a handed-over one: its journal stays until the one that goes on
            // takes it, and a recovery that finds its link changed records it to its hand-over.
            QCOMPARE(goesOn.journal, handedOver ? path : QString());
            if (handedOver) {
                QCOMPARE(settingsFiles(env), QStringList{QStringLiteral("Connection.4242.journal")});
                // The same journal is met again by a later start, now with its link gone. It is
                // recorded up to its heartbeat, which shows that the first recovery had left it
                // complete.
                const connection::JournalRecovery later = connection::recoverJournals(
                    history, total, nullptr, {}, [](const platform::links::LinkMark&) { return false; });
                QCOMPARE(later.problems, QStringList());
                QVERIFY(later.told.isEmpty());
                QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), Line.toUtf8() + "\r\n");
            }
        }
        // At this point no row may leave a file: the handed-over journal went with the second
        // recovery, the others with the first.
        QCOMPARE(settingsFiles(env), QStringList());
    }

    // Ended at an exit with its link still up: the line is saved and the journal goes, and the
    // parked entry beside it says where a next run may go on from.
    void anExitWithTheLinkUpParksTheConnection() {
        Timing t;
        QVERIFY(t.accounting.start(QStringLiteral("ppp0")));
        t.clock.advance(5000);
        const std::optional<connection::ConnectionRecord> record = t.accounting.end();
        QVERIFY(record);
        // Parking comes after end() and needs its record: the parked entry begins where the
        // recorded line ends, so no second is counted twice or lost between them.
        t.accounting.park(*record, Link);
        // The list holds the parked entry alone, which also shows that end() has removed the
        // journal. Both names carry this process's pid and differ in their ending.
        QCOMPARE(settingsFiles(t.env),
                 QStringList{connection::ConnectionJournal::fileName(QCoreApplication::applicationPid())
                                 .replace(QStringLiteral(".journal"), QStringLiteral(".parked"))});
        QString why;
        const auto parked = connection::decodeJournal(TestEnv::read(t.journal.parkedPath()), &why);
        QVERIFY2(parked, qPrintable(why));
        QVERIFY(parked->parked);
        QCOMPARE(parked->link, std::optional<platform::links::LinkMark>(Link));
        QCOMPARE(platform::dateTimeText(parked->start), platform::dateTimeText(record->end));
        // The boot clock began at 1000 and was advanced by 5000, so the entry starts at 6000 ms. A
        // next run in the same boot can measure on from there.
        QCOMPARE(parked->startBootMsecs, t.clock.bootMsecs());
    }

    // Handed over: nothing is recorded here, and the journal stays, marked, with the link.
    void aHandOverLeavesTheJournal() {
        Timing t;
        t.accounting.setLinkSource([] { return std::optional<platform::links::LinkMark>(Link); });
        // Without a running connection there is nothing to hand over, and the call says so by
        // returning false.
        QVERIFY(!t.accounting.handOver());
        QVERIFY(t.accounting.start(QStringLiteral("ppp0")));
        t.clock.advance(5000);
        QVERIFY(t.accounting.handOver());
        QVERIFY(!t.accounting.running());
        QVERIFY(t.history.lines().isEmpty());
        QString why;
        const auto left = connection::decodeJournal(TestEnv::read(t.journal.path()), &why);
        QVERIFY2(left, qPrintable(why));
        QVERIFY(left->handedOver);
        // The state stays Timing, because the connection has not ended; the hand-over mark is what
        // sets it apart from a killed run's journal.
        QCOMPARE(left->state, JournalEntry::State::Timing);
        QCOMPARE(left->link, std::optional<platform::links::LinkMark>(Link));
        // The heartbeat has to reach the moment of the hand-over, since a recovery that finds the
        // link gone records the connection up to it and no further.
        QCOMPARE(left->heartbeatBootMsecs - left->startBootMsecs, 5000);
    }

    // Killed while ending: whichever save is missing is made, and nothing twice.
    void endingConnectionGetsTheMissingSave_data() {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<int>("hive");
        QTest::addColumn<QByteArray>("logAfter");
        const QByteArray withLine = Earlier + Line.toUtf8() + "\r\n";
        // The stored total says whether the seconds were added: 100 is the total noted in the
        // journal, so 160 are still due, while 260 already holds them. The end of the log says the
        // same about the line. The rows go through the combinations, and each has to end at 260
        // with the line there once.
        QTest::newRow("killed before both saves") << Earlier << 100 << withLine;
        QTest::newRow("killed between the total and the line") << Earlier << 260 << withLine;
        QTest::newRow("killed after both saves") << withLine << 260 << withLine;
        // The first 20 characters are the start date and time and one blank. This unfinished piece
        // is the beginning of the journal's own line, so it is completed in place and not kept as
        // a line of its own.
        QTest::newRow("killed during the append") << Earlier + Line.left(20).toUtf8() << 260 << withLine;
        QTest::newRow("killed before the append's line end") << Earlier + Line.toUtf8() << 100 << withLine;
        // This last line also lacks its line end, but it is not a beginning of the journal's line.
        // It belongs to the user, so it gets its CR LF and the new line goes below it.
        QTest::newRow("a hand-written last line without its end stays")
            << Earlier + "by hand" << 100 << Earlier + "by hand\r\n" + Line.toUtf8() + "\r\n";
        QTest::newRow("no history yet") << QByteArray() << 100 << Line.toUtf8() + "\r\n";
    }
    void endingConnectionGetsTheMissingSave() {
        QFETCH(QByteArray, log);
        QFETCH(int, hive);
        QFETCH(QByteArray, logAfter);
        TestEnv env;
        // An empty log stands for a file that does not exist, so no empty one is made.
        if (!log.isEmpty())
            TestEnv::write(QStringLiteral("Monitor.log"), log);
        writeJournal(env, goneEntry(JournalEntry::State::Ending));
        history::HistoryStore history;
        MemoryTotal total;
        total.stored = hive;
        const connection::JournalRecovery recovery = connection::recoverJournals(history, total);
        QCOMPARE(recovery.problems, QStringList());
        QCOMPARE(recovery.told, QStringList()); // the program saw this end itself
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), logAfter);
        QCOMPARE(total.stored, 260);
        QCOMPARE(settingsFiles(env), QStringList());
    }

    // What the connection carried, as its last heartbeat knew it, goes beside its line; once. The
    // usage lines already there stay, also when the history line was saved before the kill and
    // this start never read the history (an empty "Monitor.usage" was written then).
    void recoveredConnectionGetsItsUsageLine_data() {
        QTest::addColumn<bool>("ending");
        QTest::addColumn<QByteArray>("logBefore");
        QTest::addColumn<QByteArray>("usageBefore");
        QTest::addColumn<QByteArray>("usageAfter");
        const QByteArray withLine = Earlier + Line.toUtf8() + "\r\n";
        QTest::newRow("killed while timed") << false << Earlier << QByteArray() << CarriedLine;
        QTest::newRow("killed before the usage save") << true << Earlier << QByteArray() << CarriedLine;
        // The usage line is there while the history line is not. Each file has to be checked for
        // itself, or the volume would be written a second time.
        QTest::newRow("killed after the usage save") << true << Earlier << CarriedLine << CarriedLine;
        QTest::newRow("killed while timed, earlier volumes there")
            << false << Earlier << EarlierUsage << EarlierUsage + CarriedLine;
        QTest::newRow("killed after the history save, before the usage save")
            << true << withLine << EarlierUsage << EarlierUsage + CarriedLine;
        // A line that cannot be read as usage must neither stop the save nor be dropped from the
        // file; it stays where it is and the new line follows.
        QTest::newRow("killed after the history save, a broken usage line there")
            << true << withLine << EarlierUsage + "mend me\r\n"
            << EarlierUsage + "mend me\r\n" + CarriedLine;
        QTest::newRow("killed after both saves")
            << true << withLine << EarlierUsage + CarriedLine << EarlierUsage + CarriedLine;
    }
    void recoveredConnectionGetsItsUsageLine() {
        QFETCH(bool, ending);
        QFETCH(QByteArray, logBefore);
        QFETCH(QByteArray, usageBefore);
        QFETCH(QByteArray, usageAfter);
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), logBefore);
        if (!usageBefore.isEmpty())
            TestEnv::write(QStringLiteral("Monitor.usage"), usageBefore);
        JournalEntry entry = goneEntry(ending ? JournalEntry::State::Ending : JournalEntry::State::Timing);
        entry.volume = Carried;
        writeJournal(env, entry);
        history::HistoryStore history;
        MemoryTotal total;
        // A log that already has the line belongs to a kill after the total was saved, so the
        // total starts at 260. In the other rows the 160 s are still to be added to 100.
        total.stored = ending && logBefore != Earlier ? 260 : 100;
        usage::UsageStore volumes;
        // The store for volumes is passed by pointer and may be left out, as other tests do; the
        // history and the total are then recovered without it.
        const connection::JournalRecovery recovery = connection::recoverJournals(history, total, &volumes);
        QCOMPARE(recovery.problems, QStringList());
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), Earlier + Line.toUtf8() + "\r\n");
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), usageAfter);
        QCOMPARE(total.stored, 260);
        QCOMPARE(settingsFiles(env), QStringList());
    }

    // A journal is believed as far as its clocks can be true now (the present: wall clock W, 10 000 s
    // into this boot). A heartbeat 10 h ahead of a start 100 s ago used to be recorded as 10 h.
    void journalIsBelievedAsFarAsItCanBeTrue_data() {
        QTest::addColumn<int>("state");        // JournalEntry::State
        QTest::addColumn<QByteArray>("boot");  // "this", "other" or none
        QTest::addColumn<qint64>("startAgo");  // seconds before the present, on the wall clock
        QTest::addColumn<qint64>("startBoot"); // ms on the journal's boot clock
        QTest::addColumn<qint64>("heartbeatBoot");
        QTest::addColumn<int>("recorded"); // seconds; -1: kept aside
        const int timing = int(JournalEntry::State::Timing);
        const int ending = int(JournalEntry::State::Ending);
        // The present on the boot clock in milliseconds, 10,000 s after the boot. It has to equal
        // the reading given to the clock in the test, as the rows are counted from it.
        const qint64 now = 10000000;
        // Both clocks put the start 100 s ago, so the connection can have lasted 100 s at most,
        // whatever its heartbeat claims.
        QTest::newRow("heartbeat ahead of the present")
            << timing << QByteArray("this") << qint64(100) << now - 100000 << now + 36000000 << 100;
        // Without a boot id the entry cannot be assigned to a boot, but the limit set by the
        // present holds all the same.
        QTest::newRow("heartbeat ahead of the present, no boot written")
            << timing << QByteArray() << qint64(100) << now - 100000 << now + 36000000 << 100;
        // The start is 13,600 s ago and this boot began 10,000 s ago. A connection of an earlier
        // boot must have ended before that, which leaves 3600 s of the 36,000 claimed.
        QTest::newRow("of an earlier boot, lasting past this boot's start")
            << timing << QByteArray("other") << qint64(10000 + 3600) << qint64(1000) << qint64(1000 + 36000000) << 3600;
        // The limit here is 17,200 - 10,000 = 7200 s. The heartbeat's 600 s are below it and are
        // taken as they are.
        QTest::newRow("of an earlier boot, as it can be")
            << timing << QByteArray("other") << qint64(10000 + 7200) << qint64(1000) << qint64(1000 + 600000) << 600;
        // From here on there is no part that could be believed: this start lies 1 s in the future
        // of the same boot, so there is nothing to cut the connection down to.
        QTest::newRow("start ahead of the present in this boot")
            << timing << QByteArray("this") << qint64(100) << now + 1000 << now + 2000 << -1;
        // Started 60 s ago, yet in a boot that was over 10,000 s ago: the two contradict each
        // other, and the entry is refused.
        QTest::newRow("of an earlier boot, started after this boot did")
            << timing << QByteArray("other") << qint64(60) << qint64(1000) << qint64(2000) << -1;
        QTest::newRow("heartbeat before its start")
            << timing << QByteArray("this") << qint64(100) << now - 100000 << now - 200000 << -1;
        // An ending entry has its line and seconds already worked out. They are not shortened like
        // a heartbeat; the entry is refused as a whole.
        QTest::newRow("an end ahead of the present")
            << ending << QByteArray("this") << qint64(100) << now - 100000 << now + 36000000 << -1;
    }
    void journalIsBelievedAsFarAsItCanBeTrue() {
        QFETCH(int, state);
        QFETCH(QByteArray, boot);
        QFETCH(qint64, startAgo);
        QFETCH(qint64, startBoot);
        QFETCH(qint64, heartbeatBoot);
        QFETCH(int, recorded);
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), Earlier);
        const TestClock clock{start(), 10000000};
        JournalEntry entry = goneEntry(JournalEntry::State(state));
        // Dates count in days, so the seconds are turned into milliseconds and divided by those of
        // a day.
        entry.start = start() - double(startAgo) * 1000 / platform::MSecsPerDay;
        entry.startBootMsecs = startBoot;
        entry.heartbeatBootMsecs = heartbeatBoot;
        // "this" takes the machine's real boot id, because recovery compares the entry with that
        // one and the test clock supplies the times alone.
        entry.bootId = boot == "this"    ? platform::bootId()
                       : boot == "other" ? QByteArray("another boot")
                                         : QByteArray();
        if (entry.state == JournalEntry::State::Ending) {
            // The line and the seconds are computed from the same readings, so the entry agrees
            // with itself and can be refused for its clocks alone.
            const connection::ConnectionSpan span = connection::connectionSpan(entry.start, startBoot, heartbeatBoot);
            entry.seconds = span.seconds;
            entry.line = history::buildHistoryLine(entry.start, span.end, span.seconds, entry.name);
        }
        writeJournal(env, entry);
        history::HistoryStore history;
        MemoryTotal total;
        total.stored = 100;
        const connection::JournalRecovery recovery = connection::recoverJournals(history, total, nullptr, {}, clock);
        if (recorded < 0) {
            QCOMPARE(recovery.problems.size(), 1);
            // The message has to give both the reason and the place where the journal was put,
            // since nothing of it reaches the history or the total.
            QVERIFY2(recovery.problems.first().contains(journalPath(env) + QStringLiteral("\" cannot be true")) &&
                         recovery.problems.first().contains(journalPath(env) + QStringLiteral(".broken")),
                     qPrintable(recovery.problems.first()));
            QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), Earlier);
            QCOMPARE(total.stored, 100);
            return;
        }
        QCOMPARE(recovery.problems, QStringList());
        QCOMPARE(total.stored, 100 + recorded);
        const QStringList lines = history::decodeLines(TestEnv::read(QStringLiteral("Monitor.log")));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(history::splitHistoryLine(lines.last()).duration, history::durationFieldText(recorded));
        QCOMPARE(recovery.told.size(), 1);
        // The user is told of a shortened time, and of that alone. In the first row the journal
        // claims 36,100,000 ms against 100,000 recorded, so it is cut; 600,000 against 600,000 is
        // not.
        const bool cut = heartbeatBoot - startBoot > recorded * 1000;
        QCOMPARE(recovery.told.first().contains(QStringLiteral("cut to what the clock allows")), cut);
        QCOMPARE(settingsFiles(env), QStringList());
    }

    // A journal another user made in the settings folder is none of the program's: named as that,
    // kept aside, and nothing recorded from it.
    void journalOfAnotherUserIsNamedAndKeptAside() {
        const OtherUser user;
        // Giving a file to another user needs rights that an ordinary test run may lack, so the
        // test is skipped then and does not fail.
        if (!user.unavailable().isEmpty())
            QSKIP(qPrintable(user.unavailable()));
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), Earlier);
        writeJournal(env, goneEntry(JournalEntry::State::Timing));
        QVERIFY(user.own(journalPath(env)));
        // Readable by everyone, so a refusal must come from the owner of the file and not from a
        // failed read.
        QCOMPARE(::chmod(QFile::encodeName(journalPath(env)).constData(), 0444), 0);
        history::HistoryStore history;
        MemoryTotal total;
        total.stored = 100;
        const connection::JournalRecovery recovery = connection::recoverJournals(history, total);
        QCOMPARE(recovery.problems.size(), 1);
        QVERIFY2(recovery.problems.first().contains(
                     QStringLiteral("\"%1\" belongs to another user (uid %2)").arg(journalPath(env)).arg(user.uid())) &&
                     recovery.problems.first().contains(journalPath(env) + QStringLiteral(".broken")),
                 qPrintable(recovery.problems.first()));
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), Earlier);
        QCOMPARE(total.stored, 100);
        QVERIFY(recovery.told.isEmpty());
    }

    void journalOfThisRunningProgramIsLeftAlone() {
        TestEnv env;
        JournalEntry entry = goneEntry(JournalEntry::State::Timing);
        // Pid and start time are now both this process's own. The file name still says 4242, so it
        // is the writer inside the entry that decides whether its program is running.
        entry.writer = platform::currentProcess();
        writeJournal(env, entry);
        const QByteArray before = TestEnv::read(journalPath(env));
        history::HistoryStore history;
        MemoryTotal total;
        const connection::JournalRecovery recovery = connection::recoverJournals(history, total);
        QVERIFY(recovery.told.isEmpty() && recovery.problems.isEmpty());
        // A running program still needs its journal: recording it here would count the connection
        // now and again at its end.
        QCOMPARE(TestEnv::read(journalPath(env)), before);
        QVERIFY(!QFile::exists(QStringLiteral("Monitor.log")));
        QCOMPARE(total.saves, 0);
    }

    void brokenJournalIsReportedAndKeptAside() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), Earlier);
        QDir().mkpath(env.settingsDir());
        // The heading is right but the text breaks off at the pid, so the file is known as a
        // journal and still cannot be read.
        TestEnv::write(journalPath(env), "Konnarit connection journal 1\nstate=timing\npid=");
        history::HistoryStore history;
        MemoryTotal total;
        const connection::JournalRecovery recovery = connection::recoverJournals(history, total);
        QCOMPARE(recovery.problems.size(), 1);
        QVERIFY2(recovery.problems.first().contains(journalPath(env)) &&
                     recovery.problems.first().contains(journalPath(env) + QStringLiteral(".broken")),
                 qPrintable(recovery.problems.first()));
        // The bytes are kept unchanged under the new name, so that whatever can still be read in
        // them is not lost.
        QCOMPARE(TestEnv::read(journalPath(env) + QStringLiteral(".broken")),
                 QByteArray("Konnarit connection journal 1\nstate=timing\npid="));
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), Earlier);
        QCOMPARE(total.saves, 0);
        // Kept aside, it is not reported again.
        QVERIFY(connection::recoverJournals(history, total).problems.isEmpty());
    }

    // A kill in the instant between naming a journal's new content and renaming it.
    void temporaryOfAKilledJournalSaveGoes() {
        TestEnv env;
        writeJournal(env, goneEntry(JournalEntry::State::Ending));
        const QString stray = env.settingsDir() + QStringLiteral("/.Connection.4242.journal.999999.Ab12Cd.tmp");
        TestEnv::write(stray, "Konnarit connection journal 1\n");
        history::HistoryStore history;
        MemoryTotal total;
        total.stored = 100;
        QVERIFY(connection::recoverJournals(history, total).problems.isEmpty());
        QCOMPARE(settingsFiles(env), QStringList());
        // Checked by its full path, because the leading dot hides this file from settingsFiles().
        QVERIFY(!QFile::exists(stray));
    }

    void unreadableHistoryKeepsTheJournalForTheNextStart() {
        TestEnv env;
        // A folder under this name makes reading the history fail, which is different from having
        // no history yet: then the line would simply start a new file.
        QVERIFY(QDir().mkpath(QStringLiteral("Monitor.log"))); // a folder in its place
        writeJournal(env, goneEntry(JournalEntry::State::Ending));
        history::HistoryStore history;
        MemoryTotal total;
        total.stored = 100;
        const connection::JournalRecovery recovery = connection::recoverJournals(history, total);
        QCOMPARE(recovery.problems.size(), 1);
        QVERIFY(QFile::exists(journalPath(env)));
        // Nothing is done by halves: neither the total nor the list of unsaved lines has changed,
        // so the next start can do the whole recovery from the journal that stayed.
        QCOMPARE(total.stored, 100);
        QVERIFY(history.unsavedLines().isEmpty());
    }

    // The accounting keeps the journal while it times and takes it away once the end is saved.
    void accountingWritesTheJournalWhileTiming() {
        Timing t;
        auto& [env, history, total, clock, accounting, journal] = t;
        accounting.start(QStringLiteral("ppp0"));
        QString why;
        // Read straight after start(), before a heartbeat has been waited for: the journal has to
        // exist from the beginning, or a kill within the first interval would leave no trace.
        auto read = connection::decodeJournal(TestEnv::read(journal.path()), &why);
        QVERIFY2(read, qPrintable(why));
        QCOMPARE(read->state, JournalEntry::State::Timing);
        QCOMPARE(read->name, QStringLiteral("ppp0"));
        QCOMPARE(read->writer, platform::currentProcess());
        // The boot clock goes from 1000 to 91,000 while the wall clock keeps its time. The 90 s
        // counted below can therefore come from the boot clock alone, so setting the wall clock
        // does not alter a duration.
        clock.stepWallClock(start(), 90000); // the wall clock stands still
        QTRY_VERIFY(connection::decodeJournal(TestEnv::read(journal.path()), nullptr)->heartbeatBootMsecs == 91000);
        accounting.end();
        QVERIFY(!QFile::exists(journal.path()));
        QCOMPARE(total.stored, 90);
    }

    // Each heartbeat notes what the connection has carried; a reading that fails keeps the last.
    void heartbeatCarriesTheLastVolume() {
        Timing t;
        auto& [env, history, total, clock, accounting, journal] = t;
        std::optional<usage::Volume> counted = Carried;
        // The source is asked again at each heartbeat and sees the variable itself, so resetting
        // it below acts as a reading that fails from then on.
        accounting.setVolumeSource([&counted] { return counted; });
        accounting.start(QStringLiteral("ppp0"));
        // Gives no value both when the journal cannot be read and when it has no volume yet, so it
        // can be polled until a heartbeat has written one.
        const auto volume = [&journal] {
            const auto read = connection::decodeJournal(TestEnv::read(journal.path()), nullptr);
            return read ? read->volume : std::nullopt;
        };
        QTRY_COMPARE(volume(), std::optional<usage::Volume>(Carried));
        counted.reset();
        clock.stepWallClock(start(), 5000); // the wall clock stands still
        // Waiting for 1000 + 5000 = 6000 makes sure that a heartbeat was written after the reading
        // began to fail. Without it the comparison below could see the old journal and prove
        // nothing.
        QTRY_VERIFY(connection::decodeJournal(TestEnv::read(journal.path()), nullptr)->heartbeatBootMsecs == 6000);
        QCOMPARE(volume(), std::optional<usage::Volume>(Carried));
    }
};

// Runs the tests under a QCoreApplication, without a window system. The application is needed for
// its event loop, which drives the heartbeat timer, and for its pid in the journal's name.
QTEST_GUILESS_MAIN(TestConnectionJournal)
#include "tst_ConnectionJournal.moc"
