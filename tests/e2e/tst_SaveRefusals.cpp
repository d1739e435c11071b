// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, with a tun link for a modem in a private network namespace, against files
// the user protected, a full disk at exit, a history left with NULs by a crash or grown to the
// most that is read, totals it cannot read and a link another user planted. What a box says is
// read where the program says it when the session ends it: a box still up at SIGTERM, and every
// box of the shutdown, goes to standard error.
#include "platform/storage/Registry.h"
#include "support/AsOtherUser.h"
#include "support/PrivateDisplay.h"
#include "support/ProcessReads.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QByteArray OldLine = "11/09/1998 10:00:00  11/09/1998 10:30:00  00:30:00  Office\r\n";
const QByteArray Settings = "[Position]\r\nLeft=100\r\nTop=200\r\n[Menu]\r\nAlwaysonTop=0\r\nReduced=0\r\nTotal=0\r\n"
                            "[Connections]\r\nAllRas=1\r\n";

QString hivePath(const TestEnv& env) {
    return env.settingsDir() + QStringLiteral("/registry.txt");
}

void writeHive(const TestEnv& env, const QByteArray& total) {
    QDir().mkpath(env.settingsDir());
    TestEnv::write(hivePath(env), "[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"Total\"=" + total + "\n");
}

QString storedTotal() {
    platform::Registry registry;
    if (!registry.openKey(QStringLiteral("\\Tavq001\\Identification"), false) ||
        registry.valueType(QStringLiteral("Total")) != platform::ValueType::String)
        return {};
    return registry.readString(QStringLiteral("Total"));
}

unsigned fileMode(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// The real program, its standard error kept.
class Program {
public:
    explicit Program(const TestEnv& env) : m_env(env) {}
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    void setFileSizeLimit(rlim_t bytes) {
        m_process.setChildProcessModifier([bytes] {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }

    // Started, and done with reading its files.
    bool start(const QProcessEnvironment& environment) {
        if (!m_env.startProgram(m_process, environment, QProcess::SeparateChannels))
            return false;
        return readAndSettled(m_process.processId(), 1, 60000);
    }
    bool start() { return start(m_env.programEnvironment()); }

    // One connection of more than a second on a new ppp0, over once `recorded` holds (or after
    // a few seconds when it is empty).
    bool connection(const std::function<bool()>& recorded, QString* why) {
        const qint64 before = bytesRead(m_process.processId());
        TunLink ppp0("ppp0");
        if (!ppp0.create(why) || !ppp0.setUp(why))
            return false;
        // The connection's start reads the total and the history again.
        if (!readAndSettled(m_process.processId(), before + 1, 60000)) {
            *why = QStringLiteral("the connection's start was not seen");
            return false;
        }
        QTest::qWait(1100);
        ppp0.closeCarrier();
        if (!recorded) {
            QTest::qWait(2000);
            return true;
        }
        if (!waitFor(recorded, 15000)) {
            *why = QStringLiteral("the connection's end was not seen");
            return false;
        }
        QTest::qWait(300);
        return true;
    }

    // Ends it as a session does; what it said on standard error, once it has ended by itself,
    // normally and at once.
    QString endBySigterm() {
        QElapsedTimer timer;
        timer.start();
        m_process.terminate();
        // The event loop is kept running: a notification service of the test may be asked.
        if (!waitFor([this] { return m_process.state() == QProcess::NotRunning; }, 15000))
            return QStringLiteral("(did not end on SIGTERM)");
        m_endMsecs = timer.elapsed();
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            return QStringLiteral("(ended with %1)").arg(m_process.exitCode());
        return QString::fromUtf8(m_process.readAllStandardError());
    }
    qint64 endMsecs() const { return m_endMsecs; }
    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

private:
    const TestEnv& m_env;
    QProcess m_process;
    qint64 m_endMsecs = -1;
};

// The notification service of a desktop, on a private session bus: what it is sent.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList bodies;

    bool start(const QString& address, QString* why) {
        m_bus = QDBusConnection::connectToBus(address, QStringLiteral("notifications"));
        if (!m_bus.isConnected() ||
            !m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportAllSlots) ||
            !m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
            *why = QStringLiteral("the stand-in notification service did not start");
            return false;
        }
        return true;
    }
    ~NotificationService() override {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
    }

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString&, const QString& body, const QStringList&,
                const QVariantMap&, int) {
        bodies << body;
        return uint(bodies.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    QDBusConnection m_bus{QStringLiteral("none")};
};

} // namespace

class TestSaveRefusals : public QObject {
    Q_OBJECT

    QString m_skip;

private Q_SLOTS:
    void initTestCase() {
        QString why;
        if (!TunLink::enterPrivateLinkNamespace(&why))
            m_skip = why;
    }

    // A file the user made read-only is left byte for byte as it was, the error names it, and
    // what could not be written is saved once the file is writable again, or rescued at exit.
    void readOnlyFileIsLeftAsItIs_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("madeWritable");
        QTest::newRow("Monitor.log, writable again") << "Monitor.log" << true;
        QTest::newRow("Monitor.log, rescued at exit") << "Monitor.log" << false;
        QTest::newRow("hive, writable again") << "registry.txt" << true;
        QTest::newRow("hive, rescued at exit") << "registry.txt" << false;
        QTest::newRow("Monitor.ini") << "Monitor.ini" << false;
    }
    void readOnlyFileIsLeftAsItIs() {
        QFETCH(QString, file);
        QFETCH(bool, madeWritable);
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), OldLine);
        writeHive(env, "\"100\"");
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), Settings);
        const QString path = file == QLatin1String("Monitor.log") ? env.workDir() + QLatin1Char('/') + file
                                                                  : env.settingsDir() + QLatin1Char('/') + file;
        const QByteArray before = TestEnv::read(path);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);

        Program program(env);
        QVERIFY(program.start());
        QString why;
        // The other file shows that the connection's end has been through.
        const auto ended = [&] {
            return file == QLatin1String("Monitor.log") ? storedTotal() != QLatin1String("100")
                                                        : TestEnv::read(QStringLiteral("Monitor.log")) != OldLine;
        };
        QVERIFY2(program.connection(ended, &why), qPrintable(why));
        QCOMPARE(TestEnv::read(path), before);
        if (madeWritable) {
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
            QVERIFY2(program.connection([&] { return TestEnv::read(path) != before; }, &why), qPrintable(why));
        }
        const QString said = program.endBySigterm();
        const QString refusal = QStringLiteral("Cannot create file \"%1\". It is read-only.").arg(path);
        QVERIFY2(said.contains(refusal), qPrintable(said));

        const QByteArray rescued = TestEnv::read(env.settingsDir() + QStringLiteral("/Monitor.log.unsaved"));
        if (file == QLatin1String("Monitor.log")) {
            const QList<QByteArray> lines = TestEnv::read(path).split('\n');
            if (madeWritable) {
                // Both connections' lines, once.
                QCOMPARE(lines.size(), 4);
                QVERIFY(lines.at(1).contains("  ppp0\r") && lines.at(2).contains("  ppp0\r"));
                QCOMPARE(rescued, QByteArray());
            } else {
                QCOMPARE(TestEnv::read(path), before);
                QVERIFY2(rescued.endsWith("  ppp0\r\n"), rescued.constData());
            }
        } else if (file == QLatin1String("registry.txt")) {
            if (madeWritable) {
                bool ok = false;
                QVERIFY(storedTotal().toInt(&ok) >= 102 && ok);
                QCOMPARE(rescued, QByteArray());
            } else {
                QCOMPARE(TestEnv::read(path), before);
                QVERIFY2(rescued.startsWith("Total = 10"), rescued.constData());
            }
        } else {
            QCOMPARE(TestEnv::read(path), before);
        }
        QCOMPARE(fileMode(path), madeWritable ? 0644u : 0444u);
        if (!madeWritable)
            QVERIFY2(said.contains(QStringLiteral("Error: ")), qPrintable(said));
    }

    // A full disk at the end of a session: the boxes do not wait for someone who is gone, what
    // they say is on standard error and in one notification, the program ends at once, and the
    // rescue file is whole or as it was.
    void fullDiskAtTheSessionsEndIsToldWhereItStaysReadable_data() {
        QTest::addColumn<QByteArray>("earlierRescue");
        QTest::newRow("no rescue file yet") << QByteArray();
        QTest::newRow("an earlier rescue") << QByteArray("earlier\r\n");
    }
    void fullDiskAtTheSessionsEndIsToldWhereItStaysReadable() {
        QFETCH(QByteArray, earlierRescue);
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        PrivateDisplay bus;
        QString why;
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        NotificationService service;
        QVERIFY2(service.start(bus.sessionBus(), &why), qPrintable(why));

        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), OldLine);
        writeHive(env, "\"100\"");
        const QString rescuePath = env.settingsDir() + QStringLiteral("/Monitor.log.unsaved");
        if (!earlierRescue.isEmpty())
            TestEnv::write(rescuePath, earlierRescue);

        Program program(env);
        // Every file the program writes stops at 16 bytes: the history's and the hive's saves
        // fail, and the rescue's append stops part way.
        program.setFileSizeLimit(16);
        QProcessEnvironment environment = env.programEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.sessionBus());
        QVERIFY(program.start(environment));
        QVERIFY2(program.connection({}, &why), qPrintable(why));
        const QString said = program.endBySigterm();
        QVERIFY2(program.endMsecs() < 5000, qPrintable(QString::number(program.endMsecs())));

        const QString lost = QStringLiteral("What could not be saved is lost.");
        QVERIFY2(said.contains(QStringLiteral("Error: ")) && said.contains(lost), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Cannot create file \"%1\".").arg(rescuePath)), qPrintable(said));
        QCOMPARE(service.bodies.size(), 1);
        QVERIFY2(service.bodies.first().contains(lost.toHtmlEscaped()), qPrintable(service.bodies.first()));

        QCOMPARE(QFileInfo::exists(rescuePath), !earlierRescue.isEmpty());
        QCOMPARE(TestEnv::read(rescuePath), earlierRescue);
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), OldLine);
    }

    // With the Exit command the box of a failed save at the end stays until it is answered.
    void fullDiskAtExitByTheMenuWaitsForTheAnswer() {
        PrivateDisplay display;
        QString why;
        if (!display.start(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        // The first run's settings: the window where the design puts it.
        const QByteArray settings = QByteArray(Settings).replace("Left=100\r\nTop=200", "Left=510\r\nTop=20");
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), settings);
        Program program(env);
        QVERIFY(program.start(env.programEnvironment(display.environment())));
        const QString mainWindow = display.waitForMainWindow();
        QVERIFY2(!mainWindow.isEmpty(), qPrintable(display.tree()));
        // The disk is full from now on: the settings written at the end cannot be.
        rlimit limit{16, 16};
        QCOMPARE(::prlimit(pid_t(program.pid()), RLIMIT_FSIZE, &limit, nullptr), 0);

        const auto xdotool = [&](const QStringList& arguments) { display.run(QStringLiteral("xdotool"), arguments); };
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow, QStringLiteral("20"),
                 QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("3")});
        QTest::qWait(500);
        xdotool({QStringLiteral("key"), QStringLiteral("e")});
        const QString box = QStringLiteral("\"Error\": \\(\"konnarit\" \"Konnarit\"\\)");
        QVERIFY2(waitFor([&] {
                     const QStringList ids = display.windows(box);
                     return !ids.isEmpty() && display.mapped(ids.first());
                 }),
                 qPrintable(display.tree()));
        QTest::qWait(1500);
        QCOMPARE(program.process().state(), QProcess::Running);
        QVERIFY(display.mapped(display.windows(box).first()));
        xdotool({QStringLiteral("windowfocus"), display.windows(box).first(), QStringLiteral("key"),
                 QStringLiteral("Return")});
        QVERIFY(waitFor([&] { return program.process().state() == QProcess::NotRunning; }, 15000));
        QCOMPARE(program.process().exitCode(), 0);
        QCOMPARE(TestEnv::read(env.settingsDir() + QStringLiteral("/Monitor.ini")), settings);
        QVERIFY(!program.process().readAllStandardError().contains("Error: "));
    }

    // What a crashed file system leaves at the end of the history is no line: no box at the next
    // connection's start, and the next save writes the two lines and the new one.
    void historyEndingInNulsReadsAsItsLines() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        const QByteArray lines = OldLine + "11/09/1998 20:00:00  11/09/1998 20:00:30  00:00:30  Home\r\n";
        TestEnv::write(QStringLiteral("Monitor.log"), lines + QByteArray(4096, '\0'));
        Program program(env);
        QVERIFY(program.start());
        QString why;
        QVERIFY2(program.connection([] { return TestEnv::read(QStringLiteral("Monitor.log")).size() < 4096; }, &why),
                 qPrintable(why));
        const QString said = program.endBySigterm();
        QVERIFY2(!said.contains(QStringLiteral("Error: ")), qPrintable(said));
        const QByteArray now = TestEnv::read(QStringLiteral("Monitor.log"));
        QVERIFY2(now.startsWith(lines) && now.endsWith("  ppp0\r\n") && now.count('\n') == 3, now.constData());
    }

    // A history at the most the program reads is not made larger: the new line goes to the
    // rescue file at once, and the box says why and what to do.
    void historyAtTheCeilingIsNotGrownPastIt() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        // 1 GiB less 10 bytes of lines that read.
        const qint64 size = (qint64(1) << 30) - 10;
        {
            QByteArray chunk;
            while (chunk.size() < (1 << 20))
                chunk += OldLine;
            QFile log(QStringLiteral("Monitor.log"));
            QVERIFY(log.open(QIODevice::WriteOnly));
            qint64 left = size;
            while (left > qint64(OldLine.size()) + chunk.size()) {
                QCOMPARE(log.write(chunk), qint64(chunk.size()));
                left -= chunk.size();
            }
            while (left >= 2 * OldLine.size()) {
                log.write(OldLine);
                left -= OldLine.size();
            }
            // The last line made longer to end exactly there.
            QByteArray last = OldLine;
            last.insert(last.size() - 2, QByteArray(left - OldLine.size(), 'x'));
            log.write(last);
        }
        QCOMPARE(QFileInfo(QStringLiteral("Monitor.log")).size(), size);
        writeHive(env, "\"100\"");
        Program program(env);
        QVERIFY(program.start());
        QString why;
        const QString rescuePath = env.settingsDir() + QStringLiteral("/Monitor.log.unsaved");
        QVERIFY2(program.connection([&] { return QFileInfo::exists(rescuePath); }, &why), qPrintable(why));
        const QByteArray rescued = TestEnv::read(rescuePath);
        QVERIFY2(rescued.endsWith("  ppp0\r\n") && rescued.count('\n') == 1, rescued.constData());
        const QString said = program.endBySigterm();
        QVERIFY2(said.contains(QStringLiteral("Cannot create file \"%1/Monitor.log\". It would grow past 1 GiB, the "
                                              "most that is read back; move the old history aside (the help tells "
                                              "how). The new line has been added to \"%2\".")
                                   .arg(env.workDir(), rescuePath)),
                 qPrintable(said));
        QCOMPARE(QFileInfo(QStringLiteral("Monitor.log")).size(), size);
        // Once, not again at the exit.
        QCOMPARE(TestEnv::read(rescuePath), rescued);
    }

    // A stored total that does not read counts as 0 without a box, as it always did, but it is
    // named on standard error once and kept beside the new total.
    void unreadableTotalIsKeptAndNamed_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("dword:00000064") << QByteArray("dword:00000064") << "dword:00000064";
        QTest::newRow("\" 42 \"") << QByteArray("\" 42 \"") << " 42 ";
        QTest::newRow("\"1e3\"") << QByteArray("\"1e3\"") << "1e3";
        QTest::newRow("\"99999999999999999999\"") << QByteArray("\"99999999999999999999\"") << "99999999999999999999";
    }
    void unreadableTotalIsKeptAndNamed() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, text);
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        writeHive(env, stored);
        Program program(env);
        QVERIFY(program.start());
        QString why;
        QVERIFY2(program.connection([&] { return TestEnv::read(hivePath(env)).contains("TotalUnread"); }, &why),
                 qPrintable(why));
        const QString said = program.endBySigterm();
        const QString notice = QStringLiteral("konnarit: \"Total\" of \"Tavq001\\Identification\" in \"%1\" cannot be "
                                              "read: \"%2\".")
                                   .arg(hivePath(env), text);
        QCOMPARE(said.count(notice), 1);
        QVERIFY2(!said.contains(QStringLiteral("Error: ")), qPrintable(said));
        platform::Registry registry;
        QVERIFY(registry.openKey(QStringLiteral("\\Tavq001\\Identification"), false));
        QCOMPARE(registry.readString(QStringLiteral("TotalUnread")), text);
        bool ok = false;
        QVERIFY(storedTotal().toInt(&ok) >= 1 && ok);
    }

    // Under umask 000, with a settings folder the user made readable by all: every file the
    // program makes there is 0600 (they took the umask, 0666), the folder stays as the user made
    // it and the user hears of it once; the history and its volumes, the user's documents in a
    // folder they chose, take the umask.
    void settingsFilesAreTheUsersAlone() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        QVERIFY(QDir().mkpath(env.settingsDir()));
        QCOMPARE(::chmod(QFile::encodeName(env.settingsDir()).constData(), 0755), 0);
        const mode_t umask = ::umask(0);
        Program program(env);
        const bool started = program.start();
        ::umask(umask);
        QVERIFY(started);
        const QString journal = env.settingsDir() + QStringLiteral("/Connection.%1.journal").arg(program.pid());
        {
            QString why;
            TunLink ppp0("ppp0");
            QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
            QVERIFY(waitFor([&] { return QFile::exists(journal); }, 15000));
            QCOMPARE(fileMode(journal), 0600u);
            ppp0.closeCarrier();
            QVERIFY(waitFor([&] { return QFile::exists(env.workDir() + QStringLiteral("/Monitor.usage")); }, 15000));
        }
        const QString said = program.endBySigterm();
        QCOMPARE(said.count(QStringLiteral("can be read by other users")), 1);
        QCOMPARE(fileMode(env.settingsDir()), 0755u);
        for (const QString& name : {QStringLiteral("registry.txt"), QStringLiteral("Monitor.ini")})
            QCOMPARE(fileMode(env.settingsDir() + QLatin1Char('/') + name), 0600u);
        QCOMPARE(fileMode(env.workDir() + QStringLiteral("/Monitor.log")), 0666u);
        QCOMPARE(fileMode(env.workDir() + QStringLiteral("/Monitor.usage")), 0666u);
    }

    // Started in a shared folder, where another user made "Monitor.log" a link to the user's own
    // file: the link is followed neither to read nor to write, the errors say why, and the file
    // is left as it was.
    void linkAnotherUserPlantedIsNotFollowed() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        const OtherUser user;
        if (!user.unavailable().isEmpty())
            QSKIP(qPrintable(user.unavailable()));
        TestEnv env;
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(env.workDir()).absolutePath()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(env.workDir()).constData(), 01777), 0);
        const QString mine = env.home() + QStringLiteral("/notes.txt");
        TestEnv::write(mine, "the user's own file\n");
        const QString link = env.workDir() + QStringLiteral("/Monitor.log");
        writeHive(env, "\"100\"");
        // Planted once the program runs: a history that cannot be read at the start is said in a
        // box that waits for its answer before the line is watched.
        Program program(env);
        QVERIFY(program.start());
        const auto planted = user.run([&] {
            return QByteArray::number(
                ::symlink(QFile::encodeName(mine).constData(), QFile::encodeName(link).constData()));
        });
        QVERIFY(planted && *planted == "0");
        QString why;
        QVERIFY2(program.connection([] { return storedTotal() != QLatin1String("100"); }, &why), qPrintable(why));
        const QString said = program.endBySigterm();
        // Read neither: the file's text is none of the program's business (it used to show in a
        // box as a date that did not read), and the save of a file that was not read is refused.
        QVERIFY2(said.contains(QStringLiteral("Cannot open file \"%1\". It is a symbolic link that another user made "
                                              "in a folder that everyone may write to, and is not followed.")
                                   .arg(link)),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("Cannot create file \"%1\". It is left as it is, because its lines could "
                                              "not be read: it is a symbolic link that another user made")
                                   .arg(link)),
                 qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("the user's own file")), qPrintable(said));
        QCOMPARE(TestEnv::read(mine), QByteArray("the user's own file\n"));
        QVERIFY(QFileInfo(link).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestSaveRefusals)
#include "tst_SaveRefusals.moc"
