// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/NmSandbox.h"

#include "support/Wait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace NmSandbox {

namespace {

// Runs a test program again inside a sandbox made by a helper script, and gives the tests the
// tools to work on the network there. main() makes a temporary folder, hands its path on in
// FolderVariable and passes the sandbox's exit code back; the second run sees InsideVariable and
// goes straight to the tests. From there the helpers make links and connections through ip and
// nmcli, send raw frames, and stop or start the manager, whose files lie in that same folder.
// Where the sandbox can't be started, the tests run without it and whyNot() gives the reason to
// skip.
const char* const InsideVariable = "NM_SANDBOX_INSIDE";
const char* const FolderVariable = "KONNARIT_NM_SANDBOX_DIR";

QString script() {
    return QStringLiteral(KONNARIT_SOURCE_DIR "/tests/support/nm-sandbox");
}

void fail(QString* why, const QString& text) {
    if (why)
        *why = text;
}

} // namespace

bool inside() {
    return qgetenv(InsideVariable) == "1" && !folder().isEmpty();
}

QString folder() {
    return qEnvironmentVariable(FolderVariable);
}

QString whyNot() {
    if (::geteuid() != 0)
        return QStringLiteral("Skipped, a private network and a NetworkManager of the test's own need root");
    // The fixed path covers a PATH that lacks /usr/sbin.
    if (QStandardPaths::findExecutable(QStringLiteral("NetworkManager")).isEmpty() &&
        !QFile::exists(QStringLiteral("/usr/sbin/NetworkManager")))
        return QStringLiteral("Skipped, NetworkManager is not installed (Debian's network-manager)");
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return QStringLiteral("Skipped, dbus-daemon is not installed");
    // main() knows this reason by its opening words and starts the sandbox only for it, so a
    // change of wording here needs the same change there. It also has to stay the last check,
    // after everything the sandbox depends on.
    if (!inside())
        return QStringLiteral("Skipped, the sandbox of tests/support/nm-sandbox did not start");
    return {};
}

int main(int argc, char** argv, int (*run)(int, char**)) {
    // The variable is tested by itself, not through inside(): with it set but no folder, whyNot()
    // would still give the sandbox reason and each run would start another.
    if (qgetenv(InsideVariable) == "1" || ::geteuid() != 0 ||
        !whyNot().startsWith(QLatin1String("Skipped, the sandbox")))
        return run(argc, argv);
    // The sandbox's folder outlives it only as long as this process does.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/konnarit-nm-XXXXXX"));
    if (!dir.isValid())
        return run(argc, argv);
    // The script gets the folder, then this program, then the program's own arguments.
    QStringList arguments{dir.path(), QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QProcess sandbox;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(FolderVariable), dir.path());
    sandbox.setProcessEnvironment(environment);
    sandbox.setProcessChannelMode(QProcess::ForwardedChannels);
    sandbox.start(script(), arguments);
    if (!sandbox.waitForStarted(10000))
        return run(argc, argv);
    // Without -1 the wait would end after Qt's default of 30 seconds, however long the tests take.
    sandbox.waitForFinished(-1);
    // After a crash the exit code means nothing, so a plain failure is returned.
    if (sandbox.exitStatus() != QProcess::NormalExit)
        return 1;
    if (sandbox.exitCode() != 0) {
        // What the manager said is the first thing to read when a test of it fails.
        QFile log(dir.path() + QStringLiteral("/nm.log"));
        if (log.open(QIODevice::ReadOnly))
            qWarning("The last of NetworkManager's log:\n%s", log.readAll().right(4000).constData());
    }
    return sandbox.exitCode();
}

bool run(const QString& program, const QStringList& arguments, QString* why) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that can't be started fails here as well, with no output to report. One still
    // running after 30 seconds is killed when process goes out of scope.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        fail(why, QStringLiteral("%1 %2: %3")
                      .arg(program, arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll())));
        return false;
    }
    return true;
}

bool makeVeth(const QByteArray& name, const QByteArray& peer, QString* why) {
    const QString n = QString::fromLatin1(name), p = QString::fromLatin1(peer);
    if (!run(QStringLiteral("ip"), {"link", "add", n, "type", "veth", "peer", "name", p}, why) ||
        !run(QStringLiteral("ip"), {"link", "set", p, "up"}, why))
        return false;
    // The manager learns of the link from the kernel a moment later.
    QString last;
    // nmcli fails until the manager knows the device, so the command is repeated; last keeps the
    // output of the latest failure for why.
    const bool managed = waitFor(
        [&] {
            return run(QStringLiteral("nmcli"), {"device", "set", n, "managed", "yes"}, &last);
        },
        10000);
    if (!managed)
        fail(why, last);
    return managed;
}

// Without autoconnect the profile waits until it is brought up explicitly, and with both IP
// methods disabled no address is configured on it. metered goes to nmcli as given.
bool addConnection(const QString& id, const QByteArray& interface, const QString& metered, QString* why) {
    return run(QStringLiteral("nmcli"),
               {"connection", "add", "type", "ethernet", "ifname", QString::fromLatin1(interface), "con-name", id,
                "connection.autoconnect", "no", "connection.metered", metered, "ipv4.method", "disabled", "ipv6.method",
                "disabled"},
               why);
}

bool sendFrames(const QByteArray& interface, const std::vector<int>& sizes, QString* why) {
    const unsigned index = ::if_nametoindex(interface.constData());
    // Protocol 0 makes this a socket for sending only: no packets are delivered to it.
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (index == 0 || fd < 0) {
        fail(why, QStringLiteral("%1: %2").arg(QString::fromLatin1(interface),
                                               QString::fromLocal8Bit(std::strerror(errno))));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = int(index);
    address.sll_halen = ETH_ALEN;
    std::memset(address.sll_addr, 0xff, ETH_ALEN);
    bool ok = true;
    // A size counts the whole frame with its 14 byte Ethernet header, so it must be at least 14:
    // frame[13] is written whatever the size. A size of 100 leaves 86 zero bytes of payload.
    for (const int size : sizes) {
        // To everyone, of an experimental ether type no one on the link answers.
        QByteArray frame(size, '\0');
        std::memset(frame.data(), 0xff, ETH_ALEN);
        // This bit marks a locally administered address, so the sender is 02:00:00:00:00:00.
        frame[6] = 0x02;
        frame[12] = char(0x88);
        frame[13] = char(0xb5);
        // The first failure ends the loop; frames before it have already been sent.
        if (::sendto(fd, frame.constData(), size_t(frame.size()), 0, reinterpret_cast<const sockaddr*>(&address),
                     sizeof address) != frame.size()) {
            fail(why, QStringLiteral("sending on %1: %2")
                          .arg(QString::fromLatin1(interface), QString::fromLocal8Bit(std::strerror(errno))));
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

qint64 managerPid() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface())
        return 0;
    const QDBusReply<uint> pid = bus.interface()->servicePid(QStringLiteral("org.freedesktop.NetworkManager"));
    return pid.isValid() ? qint64(pid.value()) : 0;
}

bool stopManager(QString* why) {
    const qint64 pid = managerPid();
    // The pid check comes first because kill() with 0 would signal the caller's whole process
    // group. The signal goes to whichever process owns the name on the system bus, so this belongs
    // inside the sandbox.
    if (pid <= 0 || ::kill(pid_t(pid), SIGTERM) != 0) {
        fail(why, QStringLiteral("no NetworkManager to stop"));
        return false;
    }
    // Signal 0 delivers nothing and only asks whether the process still exists.
    if (!waitFor([pid] { return ::kill(pid_t(pid), 0) != 0; }, 20000)) {
        fail(why, QStringLiteral("NetworkManager %1 did not stop").arg(pid));
        return false;
    }
    return true;
}

bool startManager(QString* why) {
    const QString dir = folder();
    qint64 pid = 0;
    // Detached, the manager outlives this call. Each start here names the same state file, so a
    // restarted manager finds what the one before it saved there.
    if (!QProcess::startDetached(QStringLiteral("NetworkManager"),
                                 {"--no-daemon", "--config=" + dir + "/NetworkManager.conf",
                                  "--state-file=" + dir + "/state/NetworkManager.state"},
                                 dir, &pid)) {
        fail(why, QStringLiteral("NetworkManager did not start"));
        return false;
    }
    if (!waitFor([] { return run(QStringLiteral("nmcli"), {"-t", "-f", "RUNNING", "general"}, nullptr); }, 20000)) {
        fail(why, QStringLiteral("NetworkManager did not answer"));
        return false;
    }
    return true;
}

} // namespace NmSandbox
