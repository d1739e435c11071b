// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorFixture.h"

#include "logic/history/RescueFile.h"
#include "platform/storage/Registry.h"
#include "support/FileModesHold.h"
#include "support/NotAFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using namespace platform::tapi;
using platform::MessageBox;

namespace {

// Plays connections through a monitor whose history log, folder or registry file cannot be read or
// written, and then checks what is left on disk and what the message boxes said. Each playing test
// builds a fixture, starts the monitor, drives call states under a clock it sets, and calls
// stop(), where the last save is tried. Lines that still cannot be saved go to the rescue file.
// The boxes are taken between the steps, so that each check sees just the messages of its own
// step.
const QByteArray Recorded = "11/09/1998 10:00:00  11/09/1998 10:30:00  00:30:00  Office\r\n"
                            "11/09/1998 20:00:00  11/09/1998 20:00:30  00:00:30  Home\r\n";
// The line that oneConnection() leaves behind. It has no line ending, so the checks add "\r\n"
// themselves.
const QString NewLine = QStringLiteral("12/09/1998 14:03:27  12/09/1998 14:04:27  00:01:00  ppp0");

// Needs a started monitor. The clock moves between the two call states, as the duration is their
// difference: from the fixture's 14:03:27 to 14:04:27 is 60 seconds.
void oneConnection(MonitorFixture& m) {
    MonitorFixture::connections() = {QStringLiteral("ppp0")};
    m.callState(1, LINECALLSTATE_CONNECTED);
    m.setTime(12, 14, 4, 27);
    m.callState(1, LINECALLSTATE_IDLE);
}

// One text for all boxes lets a check search them together and print them whole when it fails.
QString joined(const QStringList& texts) {
    return texts.join(QLatin1Char('\n'));
}

} // namespace

// A history file that could not be read is never replaced by a list without its lines, and
// what could not be saved is still somewhere when the program ends.
class TestUnsavedHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The fault is a file mode in octal or the kind of special file put in the log's place. The
    // reason is the text the user must find in the box.
    void unreadHistoryIsKeptWholeThroughAConnectionAndTheExit_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("whileRunning"); // the fault comes after the start
        QTest::addColumn<bool>("mendedBeforeExit");
        QTest::addColumn<QString>("reason");
        QTest::newRow("mode 0000, readable again before the exit") << "0000" << false << true << "permission denied";
        QTest::newRow("mode 0000") << "0000" << false << false << "permission denied";
        // Such a file can be written but not read, so a save that tested only for writing would
        // lose the recorded lines.
        QTest::newRow("write-only") << "0200" << false << false << "permission denied";
        QTest::newRow("made write-only while running") << "0200" << true << false << "permission denied";
        // Opening a FIFO to read can block until a writer comes, and /dev/zero never ends, so both
        // must be recognised by their kind and not by reading them.
        QTest::newRow("FIFO") << "fifo" << false << false << "it is a FIFO, not a file";
        QTest::newRow("replaced by a FIFO while running") << "fifo" << true << false << "it is a FIFO, not a file";
        QTest::newRow("symbolic link to /dev/zero")
            << "zero" << false << false << "it is a character device, not a file";
    }
    void unreadHistoryIsKeptWholeThroughAConnectionAndTheExit() {
        QFETCH(QString, fault);
        QFETCH(bool, whileRunning);
        QFETCH(bool, mendedBeforeExit);
        QFETCH(QString, reason);
        // Declared ahead of the fixture, so it is destroyed after it.
        FileModesHold modesHold;
        MonitorFixture m;
        const QString log = m.env.workDir() + QStringLiteral("/Monitor.log");
        TestEnv::write(log, Recorded);
        const auto breakIt = [&] {
            QString why;
            if (fault == QLatin1String("0000") || fault == QLatin1String("0200")) {
                // An empty permission set is mode 0000, and WriteOwner alone is 0200.
                QVERIFY(QFile::setPermissions(log, fault == QLatin1String("0000") ? QFileDevice::Permissions()
                                                                                  : QFileDevice::WriteOwner));
            } else {
                // The log is moved aside and not deleted, so that the recorded lines can be
                // compared at the end.
                QVERIFY(QFile::rename(log, log + QStringLiteral(".kept")));
                QVERIFY2(
                    makeSpecialFile(
                        log, fault == QLatin1String("fifo") ? SpecialKind::Fifo : SpecialKind::LinkToDevZero, &why),
                    qPrintable(why));
            }
        };
        if (!whileRunning)
            breakIt();
        TForm1* form = m.start();
        // Here the form has read the log before the fault comes. In the other rows it starts
        // without the recorded lines.
        if (whileRunning)
            breakIt();
        // Drops what the start itself showed, so that the texts below come from the connection.
        m.boxes->takeShown();

        oneConnection(m);
        // The recorded lines last 1830 seconds, but they do not enter this total, not even where
        // the form could read them.
        QCOMPARE(form->TotalSeconds(), 60); // the connection counts all the same
        const QString shown = joined(m.boxes->takeShownTexts());
        QVERIFY2(shown.contains(QStringLiteral("Cannot create file \"%1\".").arg(log)), qPrintable(shown));
        QVERIFY2(shown.contains(reason), qPrintable(shown));

        if (mendedBeforeExit)
            QVERIFY(QFile::setPermissions(log, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        m.stop();
        const QString atExit = joined(m.boxes->takeShownTexts());
        const QString rescue = history::rescueFilePath();
        if (mendedBeforeExit) {
            // The start could not read the recorded lines, yet they come first here: the last save
            // puts the new line after what the log holds by then.
            QCOMPARE(TestEnv::read(log), Recorded + NewLine.toUtf8() + "\r\n");
            QVERIFY2(atExit.isEmpty(), qPrintable(atExit));
            QVERIFY(!QFile::exists(rescue));
            return;
        }
        QVERIFY2(atExit.contains(QStringLiteral("\"%1\"").arg(rescue)), qPrintable(atExit));
        // Only the unsaved line goes here, as the recorded ones still stand in the log. That holds
        // also where the form had read them before the fault.
        QCOMPARE(TestEnv::read(rescue), NewLine.toUtf8() + "\r\n");
        if (fault == QLatin1String("0000") || fault == QLatin1String("0200")) {
            // The owner needs the read permission back before the test can compare the contents.
            QVERIFY(QFile::setPermissions(log, QFileDevice::ReadOwner));
            QCOMPARE(TestEnv::read(log), Recorded);
        } else {
            // The special file must still be in place. A save that renamed a new file over it
            // would leave no link in the /dev/zero row.
            QCOMPARE(QFileInfo(log).isSymLink(), fault == QLatin1String("zero"));
            QCOMPARE(TestEnv::read(log + QStringLiteral(".kept")), Recorded);
        }
    }

    void unwritableFolderSendsTheLinesAndTheTotalToTheRescueFile() {
        FileModesHold modesHold;
        MonitorFixture m;
        TestEnv::write(QStringLiteral("Monitor.log"), Recorded);
        TForm1* form = m.start();
        // Neither replaced nor added to.
        QVERIFY(QFile::setPermissions(QStringLiteral("Monitor.log"), QFileDevice::ReadOwner));
        // Without write permission no new file can be made in the folder or renamed into it. The
        // execute permission stays, so that the files inside can still be reached.
        QVERIFY(QFile::setPermissions(m.env.workDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // The hive cannot be replaced either: a FIFO stands in its place.
        QVERIFY(QFile::remove(m.hivePath()));
        QString why;
        QVERIFY2(makeSpecialFile(m.hivePath(), SpecialKind::Fifo, &why), qPrintable(why));
        oneConnection(m);
        // The clock is set before the call connects, or the second line would begin at 14:04:27,
        // where the first one ended.
        m.setTime(12, 15, 0, 0);
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.setTime(12, 15, 0, 30);
        m.callState(1, LINECALLSTATE_IDLE);
        // Two recorded lines and two new ones.
        QCOMPARE(form->HistoryLines().size(), 4);
        m.boxes->takeShown();

        // A rescue file from an earlier run is added to, never replaced.
        TestEnv::write(history::rescueFilePath(), "earlier\r\n");
        m.stop();
        // Given back ahead of the checks, because a failing check leaves the function at once.
        QVERIFY(QFile::setPermissions(m.env.workDir(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QList<MessageBox::Shown> shown = m.boxes->takeShown();
        QCOMPARE(shown.size(), 1); // one box says it all
        QVERIFY2(shown.first().text.contains(history::rescueFilePath()), qPrintable(shown.first().text));
        // The total stands after the lines because the hive could not take it: 60 and 30 seconds
        // make 90. With a working hive, as in the test above, the rescue file holds lines only.
        QCOMPARE(
            TestEnv::read(history::rescueFilePath()),
            "earlier\r\n" + NewLine.toUtf8() +
                "\r\n12/09/1998 15:00:00  12/09/1998 15:00:30  00:00:30  ppp0\r\nTotal = 90 seconds (00:01:30)\r\n");
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), Recorded);
    }

    void helpTellsHowToMergeTheRescueFile() {
        // The box at exit sends the user there.
        const QByteArray help = TestEnv::read(QStringLiteral(KONNARIT_SOURCE_DIR "/data/MONITOR.HLP"));
        // The closing tag ties the match to the end of a bold text. Only the file name is
        // compared, without its folder.
        QVERIFY(help.contains(QFileInfo(history::rescueFilePath()).fileName().toUtf8() + "</b>"));
    }

    void whatAKilledSaveLeftIsGoneAfterTheNextStart() {
        MonitorFixture m;
        QDir().mkpath(m.env.settingsDir());
        // Gives a process number that no longer runs. The child must be waited for, since an
        // unreaped one still holds its number, and _exit() keeps it from running the exit handlers
        // it shares with the test.
        const pid_t dead = [] {
            const pid_t child = ::fork();
            if (child == 0)
                ::_exit(0);
            ::waitpid(child, nullptr, 0);
            return child;
        }();
        // Each name carries the number of the process that was saving, so a start can tell a dead
        // process's leftovers from a save still under way.
        const QStringList left{QStringLiteral(".Monitor.log.%1.aB3dE9.tmp").arg(dead),
                               m.env.settingsDir() + QStringLiteral("/.registry.txt.%1.Zz09Qq.tmp").arg(dead),
                               m.env.settingsDir() + QStringLiteral("/.Monitor.ini.%1.x1y2z3.tmp").arg(dead),
                               QStringLiteral(".Monitor.usage.%1.OhDYw7.tmp").arg(dead),
                               m.env.settingsDir() + QStringLiteral("/.allowance.state.%1.Qw3rT5.tmp").arg(dead)};
        for (const QString& path : left)
            TestEnv::write(path, "half a save");
        m.start();
        for (const QString& path : left)
            QVERIFY2(!QFile::exists(path), qPrintable(path));
    }

    void nothingGoesToTheRescueFileWhenTheLastTrySaves() {
        MonitorFixture m;
        m.start();
        // Made after the start, so the form begins with an empty history and only the saving
        // fails.
        QDir().mkpath(QStringLiteral("Monitor.log")); // a folder in the way during the connection
        oneConnection(m);
        QVERIFY(!m.boxes->takeShownTexts().isEmpty());
        // rmdir() removes only an empty folder, so this also shows that no save left anything
        // inside it.
        QVERIFY(QDir().rmdir(QStringLiteral("Monitor.log")));
        m.stop();
        QVERIFY(m.boxes->takeShown().isEmpty());
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), NewLine.toUtf8() + "\r\n");
        QVERIFY(!QFile::exists(history::rescueFilePath()));
    }
};

QTEST_MAIN(TestUnsavedHistory)
#include "tst_UnsavedHistory.moc"
