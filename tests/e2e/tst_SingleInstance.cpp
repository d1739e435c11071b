// SPDX-License-Identifier: GPL-3.0-or-later
// One instance a user, on a private display with a tray host: a second start shows the first
// one's window and ends, with a session bus and without one; the bus's Show and Toggle do what
// a click on the tray icon does.
#include "logic/status/StatusSnapshot.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {

const QString MainWindow = QStringLiteral("\"Konnarit\": \\(\"konnarit\" \"Konnarit\"\\)\\s+220x17");

// The program on a private display, in a private home, with a private session bus or none.
class Session {
public:
    bool start(QString* why, bool bus, bool windowManager = false) {
        if (!display.start(why, {.windowManager = windowManager, .trayHost = true}) ||
            (bus && !display.startSessionBus(why)))
            return false;
        return startProgram(first, why);
    }
    // The window that has the keyboard.
    QString focus() const {
        return QStringLiteral("0x%1").arg(
            display.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULong(), 0, 16);
    }
    bool startProgram(QProcess& program, QString* why) {
        if (!env.startProgram(program, env.programEnvironment(display.environment()), QProcess::SeparateChannels) ||
            !waitFor([this] { return shown(); }, 15000)) {
            *why = QStringLiteral("the program's window did not show:\n") + display.tree();
            return false;
        }
        return true;
    }
    ~Session() {
        for (QProcess* program : {&first, &second}) {
            if (program->state() == QProcess::NotRunning)
                continue;
            program->terminate();
            if (!program->waitForFinished(5000))
                program->kill();
            program->waitForFinished(1000);
        }
    }

    QStringList windows() const { return display.windows(MainWindow); }
    bool shown() const { return !windows().isEmpty() && display.mapped(windows().first()); }
    // A second start, to its end: its exit code and the lines it said.
    QPair<int, QString> startAgain() {
        second.setProcessEnvironment(env.programEnvironment(display.environment()));
        second.setWorkingDirectory(env.workDir());
        second.start(TestEnv::programPath(), {});
        if (!second.waitForFinished(20000))
            return {-1, QStringLiteral("did not end")};
        // What the program says, without the toolkit's own remarks.
        QString said;
        for (const QString& line : QString::fromLocal8Bit(second.readAllStandardError()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("konnarit")))
                said += line + QLatin1Char('\n');
        }
        return {second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2, said};
    }

    PrivateDisplay display;
    TestEnv env;
    QProcess first;
    QProcess second;
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showAndToggleMapTheWindowAndASecondStartShowsIt() {
        Session session;
        QString why;
        if (!session.start(&why, true))
            QSKIP(qPrintable(why));
        const QString address = session.display.sessionBus();
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("test"));
        auto call = [&bus](const QString& method) {
            return bus.call(QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath,
                                                           status::StatusInterface, method),
                            QDBus::Block, 5000);
        };
        QVERIFY(waitFor([&] { return call(QStringLiteral("Show")).type() == QDBusMessage::ReplyMessage; }));

        // Toggle is the tray icon's click: hidden, shown, hidden; Show shows, and a second Show keeps it shown.
        QCOMPARE(call(QStringLiteral("Toggle")).type(), QDBusMessage::ReplyMessage);
        QVERIFY(waitFor([&] { return !session.shown(); }, 5000));
        call(QStringLiteral("Toggle"));
        QVERIFY(waitFor([&] { return session.shown(); }, 5000));
        call(QStringLiteral("Toggle"));
        QVERIFY(waitFor([&] { return !session.shown(); }, 5000));
        QCOMPARE(call(QStringLiteral("Show")).type(), QDBusMessage::ReplyMessage);
        QVERIFY(waitFor([&] { return session.shown(); }, 5000));
        call(QStringLiteral("Show"));
        QTest::qWait(800);
        QVERIFY(session.shown());

        // The history window opens as the History command opens it, and answers at once.
        QCOMPARE(call(QStringLiteral("ShowHistory")).type(), QDBusMessage::ReplyMessage);
        const QString history =
            session.display.shownWindow(QStringLiteral("\"History\": \\(\"konnarit\" \"Konnarit\"\\)"));
        QVERIFY2(!history.isEmpty(), qPrintable(session.display.tree()));
        // While it is open, a second one is refused.
        QCOMPARE(call(QStringLiteral("ShowHistory")).errorName(),
                 QStringLiteral("org.konnarit.Konnarit1.Error.NotNow"));
        session.display.closeWindow(history);
        QVERIFY(waitFor([&] { return !session.display.mapped(history); }, 5000));

        // Hidden again, a second start brings it back and ends.
        call(QStringLiteral("Toggle"));
        QVERIFY(waitFor([&] { return !session.shown(); }, 5000));
        const auto [exitCode, said] = session.startAgain();
        QCOMPARE(exitCode, 0);
        QCOMPARE(said, QStringLiteral("konnarit: already running; its window is shown.\n"));
        QVERIFY(waitFor([&] { return session.shown(); }, 5000));
        QCOMPARE(session.windows().size(), 1);
        QCOMPARE(session.first.state(), QProcess::Running);

        session.first.terminate();
        QVERIFY(session.first.waitForFinished(10000));
        QCOMPARE(session.first.exitCode(), 0);
        QDBusConnection::disconnectFromBus(QStringLiteral("test"));
    }

    // The keyboard's way to the window, which has no taskbar button: the desktop's shortcut for
    // the command "konnarit", a second start, gives it the keyboard, and so does the bus's Show.
    void aSecondStartAndShowGiveTheWindowTheKeyboard_data() {
        QTest::addColumn<bool>("secondStart");
        QTest::newRow("a second start") << true;
        QTest::newRow("Show") << false;
    }
    void aSecondStartAndShowGiveTheWindowTheKeyboard() {
        QFETCH(bool, secondStart);
        if (QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
            QSKIP("xmessage is not installed (scripts/install-deps.sh installs x11-utils)");
        Session session;
        QString why;
        if (!session.start(&why, true, true))
            QSKIP(qPrintable(why));
        const QString window = session.windows().first();
        QDBusConnection bus = QDBusConnection::connectToBus(session.display.sessionBus(), QStringLiteral("show"));
        const auto call = [&bus](const QString& method) {
            return bus.call(QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath,
                                                           status::StatusInterface, method),
                            QDBus::Block, 5000);
        };
        // Hidden (Minimized), as it is most of the time.
        QVERIFY(waitFor([&] { return call(QStringLiteral("Toggle")).type() == QDBusMessage::ReplyMessage; }));
        QVERIFY(waitFor([&] { return !session.shown(); }, 5000));
        // Another program's window has the keyboard.
        QProcess other;
        other.setProcessEnvironment(session.display.environment());
        other.start(QStringLiteral("xmessage"), {QStringLiteral("another program")});
        QVERIFY(waitFor([&] { return !session.display.windows(QStringLiteral("\"xmessage\"")).isEmpty(); }));
        QVERIFY(waitFor([&] { return session.focus() != window; }));
        if (secondStart)
            QCOMPARE(session.startAgain().first, 0);
        else
            QCOMPARE(call(QStringLiteral("Show")).type(), QDBusMessage::ReplyMessage);
        QVERIFY2(waitFor([&] { return session.focus() == window; }, 5000),
                 qPrintable(session.focus() + QStringLiteral(" has the keyboard, not ") + window));
        // From there the keyboard opens the menu.
        session.display.key(QStringLiteral("shift+F10"));
        QVERIFY(waitFor([&] { return session.display.popupShown(QStringLiteral("konnarit")); }, 5000));
        session.display.key(QStringLiteral("Escape"));
        other.kill();
        other.waitForFinished(1000);
        QDBusConnection::disconnectFromBus(QStringLiteral("show"));
    }

    // Another process that took the program's name keeps nobody out: with the lock free the
    // program runs without its service and says once who has the name; a second start is then
    // told by the lock, and the squatter is not asked to show anything.
    void aProcessWithTheBusNameDoesNotKeepTheProgramOut() {
        Session session;
        QString why;
        if (!session.display.start(&why) || !session.display.startSessionBus(&why))
            QSKIP(qPrintable(why));
        QDBusConnection squatter =
            QDBusConnection::connectToBus(session.display.sessionBus(), QStringLiteral("squatter"));
        QVERIFY(squatter.isConnected());
        QCOMPARE(squatter.interface()
                     ->registerService(status::StatusBusName, QDBusConnectionInterface::DontQueueService,
                                       QDBusConnectionInterface::DontAllowReplacement)
                     .value(),
                 QDBusConnectionInterface::ServiceRegistered);
        QVERIFY2(session.startProgram(session.first, &why), qPrintable(why));
        QCOMPARE(session.first.state(), QProcess::Running);

        const auto [exitCode, said] = session.startAgain();
        QCOMPARE(exitCode, 0);
        QVERIFY2(
            said.startsWith(QStringLiteral("konnarit: already running as process %1").arg(session.first.processId())),
            qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("while another process (pid %1) has its name on the session bus")
                                   .arg(QCoreApplication::applicationPid())),
                 qPrintable(said));
        QCOMPARE(session.windows().size(), 1);

        session.first.terminate();
        QVERIFY(session.first.waitForFinished(10000));
        QCOMPARE(session.first.exitCode(), 0);
        const QString told = QStringLiteral("konnarit: the name %1 on the session bus is held by another process (pid "
                                            "%2): the status service and `konnarit status` are off.\n")
                                 .arg(status::StatusBusName)
                                 .arg(QCoreApplication::applicationPid());
        const QString err = QString::fromLocal8Bit(session.first.readAllStandardError());
        QCOMPARE(err.count(told), 1);
        QVERIFY2(!err.contains(QLatin1String("already running")), qPrintable(err));
        QDBusConnection::disconnectFromBus(QStringLiteral("squatter"));
    }

    // Without a bus the second start finds the first through the lock, cannot reach its window,
    // says so and ends; a killed first start keeps no one out.
    void withoutABusTheLockFindsTheFirst() {
        Session session;
        QString why;
        if (!session.start(&why, false))
            QSKIP(qPrintable(why));
        const auto [exitCode, said] = session.startAgain();
        QCOMPARE(exitCode, 0);
        QVERIFY2(said.startsWith(QStringLiteral("konnarit: already running as process %1 (it holds \"%2\")")
                                     .arg(session.first.processId())
                                     .arg(session.env.settingsDir() + QStringLiteral("/instance.lock"))),
                 qPrintable(said));
        QCOMPARE(said.count(QLatin1Char('\n')), 1);
        QCOMPARE(session.windows().size(), 1);
        QCOMPARE(session.first.state(), QProcess::Running);

        ::kill(pid_t(session.first.processId()), SIGKILL);
        QVERIFY(session.first.waitForFinished(5000));
        QVERIFY(waitFor([&] { return session.windows().isEmpty(); }));
        QVERIFY(QFile::exists(session.env.settingsDir() + QStringLiteral("/instance.lock")));
        QProcess third;
        QVERIFY2(session.startProgram(third, &why), qPrintable(why));
        QCOMPARE(session.windows().size(), 1);
        third.terminate();
        QVERIFY(third.waitForFinished(10000));
        QCOMPARE(third.exitCode(), 0);
        // Ended in order, it takes its lock's file with it.
        QVERIFY(!QFile::exists(session.env.settingsDir() + QStringLiteral("/instance.lock")));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
