// SPDX-License-Identifier: GPL-3.0-or-later
// The telephony layer over a real NetworkManager: in the private network of tests/support/nm-sandbox
// a veth pair plays the phone's hotspot, nmcli brings its connections up and down, and the calls,
// their names and the exact bytes of the test's frames are what the line tells.
#include "platform/line/KernelLineProvider.h"
#include "platform/line/Ras.h"
#include "platform/line/Tapi.h"
#include "support/MonitoredLine.h"
#include "support/NmSandbox.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QtTest>

#include <array>
#include <cstring>
#include <memory>

using namespace platform::tapi;
using namespace platform::ras;

namespace {

using namespace monitoredline;

// "connected idle": the states told so far, of every call.
QString told() {
    QStringList words;
    for (const CallState& s : states)
        words << (s.state == LINECALLSTATE_CONNECTED    ? QStringLiteral("connected")
                  : s.state == LINECALLSTATE_IDLE       ? QStringLiteral("idle")
                  : s.state == LINECALLSTATE_PROCEEDING ? QStringLiteral("proceeding")
                                                        : QString::number(s.state, 16));
    return words.join(QLatin1Char(' '));
}

// The connected and idle states alone: whether the manager's activation is seen proceeding
// depends on how fast it goes.
QString ends() {
    QStringList words = told().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    words.removeAll(QStringLiteral("proceeding"));
    return words.join(QLatin1Char(' '));
}

std::uint32_t lastCall(std::uint32_t state) {
    for (auto it = states.rbegin(); it != states.rend(); ++it) {
        if (it->state == state)
            return it->call;
    }
    return 0;
}

constexpr int Patience = 15000;

QByteArray applicationName(Telephony& telephony, std::uint32_t call) {
    std::array<char, 1024> info{};
    const std::uint32_t size = info.size();
    std::memcpy(info.data(), &size, sizeof size);
    if (telephony.lineGetCallInfo(call, info.data()) != 0)
        return "error";
    std::uint32_t nameSize, nameOffset;
    std::memcpy(&nameSize, info.data() + LINECALLINFO_dwAppNameSize, sizeof nameSize);
    std::memcpy(&nameOffset, info.data() + LINECALLINFO_dwAppNameOffset, sizeof nameOffset);
    return nameSize == 0 || nameOffset >= info.size() ? QByteArray() : QByteArray(info.data() + nameOffset);
}

QString counted(Telephony& telephony, std::uint32_t call) {
    LINECALLCOUNTERS counters;
    if (telephony.lineGetCallCounters(call, &counters) != 0)
        return QStringLiteral("none");
    return QStringLiteral("%1/%2").arg(counters.bytesReceived).arg(counters.bytesSent);
}

} // namespace

class tst_ManagerLine : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    QTemporaryDir m_emptyRoot;
    std::shared_ptr<Telephony> m_telephony;
    std::unique_ptr<Ras> m_ras;
    bool m_restartedManager = false;
    int m_pairs = 0;
    QStringList m_made; // the links and connections of the case, removed after it

    void setChoice(const QByteArray& value) {
        QDir().mkpath(m_env->settingsDir());
        TestEnv::write(m_env->settingsDir() + QStringLiteral("/telephony.ini"),
                       "[Line]\nNetworkManager=" + value + "\n");
    }
    // A new veth pair, veth2N and veth2N+1, so that no case meets another's device.
    QByteArray newPair(QByteArray* peer) {
        const QByteArray name = "veth" + QByteArray::number(2 * m_pairs);
        *peer = "veth" + QByteArray::number(2 * m_pairs + 1);
        ++m_pairs;
        m_made << QStringLiteral("link ") + QString::fromLatin1(name);
        QString why;
        if (!NmSandbox::makeVeth(name, *peer, &why))
            qWarning("%s", qPrintable(why));
        return name;
    }
    bool addConnection(const QString& id, const QByteArray& interface, const QString& metered, QString* why) {
        m_made.prepend(QStringLiteral("connection ") + id);
        return NmSandbox::addConnection(id, interface, metered, why);
    }
    static bool nmcli(const QStringList& arguments) {
        QString why;
        if (NmSandbox::run(QStringLiteral("nmcli"), arguments, &why))
            return true;
        qWarning("%s", qPrintable(why));
        return false;
    }
    // Frames in and out: received at `link` from its peer, sent from it.
    static bool traffic(const QByteArray& link, const QByteArray& peer, const std::vector<int>& in,
                        const std::vector<int>& out) {
        QString why;
        const bool ok = NmSandbox::sendFrames(peer, in, &why) && NmSandbox::sendFrames(link, out, &why);
        if (!ok)
            qWarning("%s", qPrintable(why));
        // The kernel counts at once; the line reads its counters from the event loop.
        QTest::qWait(100);
        return ok;
    }

private Q_SLOTS:
    void initTestCase() {
        if (const QString why = NmSandbox::whyNot(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QString why;
        // The kernel sends nothing of its own on the links, so what they carried is what a test sent.
        QVERIFY2(TunLink::disableIpv6(&why), qPrintable(why));
        m_env = std::make_unique<TestEnv>();
    }

    void init() {
        states.clear();
        infoChanged.clear();
        if (!m_env)
            return;
        QFile::remove(m_env->settingsDir() + QStringLiteral("/telephony.ini"));
        // Its folder there, the settings file is watched from the line's opening.
        QDir().mkpath(m_env->settingsDir());
        m_ras.reset();
        m_telephony = std::make_shared<Telephony>(std::make_unique<KernelLineProvider>(m_emptyRoot.path()));
        m_ras = std::make_unique<Ras>(m_telephony, Ras::Names(), m_emptyRoot.path());
    }

    void cleanup() {
        m_ras.reset();
        m_telephony.reset();
        // What one case leaves, the next must not meet.
        for (const QString& made : std::as_const(m_made)) {
            const QString name = made.section(QLatin1Char(' '), 1);
            if (made.startsWith(QLatin1String("link ")))
                NmSandbox::run(QStringLiteral("ip"), {"link", "del", name}, nullptr);
            else
                NmSandbox::run(QStringLiteral("nmcli"), {"connection", "delete", name}, nullptr);
        }
        m_made.clear();
    }

    void cleanupTestCase() {
        // The sandbox stops the manager it started; one this test started again is its own to stop.
        if (m_restartedManager)
            NmSandbox::stopManager(nullptr);
    }

    // A metered connection up and down: one call, its name, the exact bytes of its frames.
    void aMeteredConnectionIsACall_data() {
        QTest::addColumn<QByteArray>("choice");
        QTest::addColumn<QString>("metered");
        QTest::addColumn<QString>("calls");
        QTest::newRow("metered, by default") << QByteArray() << "yes"
                                             << "connected idle";
        QTest::newRow("not metered: no call") << QByteArray() << "no"
                                              << "";
        QTest::newRow("not metered, with all") << QByteArray("all") << "no"
                                               << "connected idle";
        QTest::newRow("metered, with off: no call") << QByteArray("off") << "yes"
                                                    << "";
    }

    void aMeteredConnectionIsACall() {
        QFETCH(QByteArray, choice);
        QFETCH(QString, metered);
        QFETCH(QString, calls);
        if (!choice.isEmpty())
            setChoice(choice);
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        QByteArray peer;
        const QByteArray link = newPair(&peer);
        const QString id = QStringLiteral("Phone hotspot %1").arg(QString::fromLatin1(link));
        QString why;
        QVERIFY2(addConnection(id, link, metered, &why), qPrintable(why));
        QVERIFY(nmcli({"connection", "up", id}));
        if (calls.isEmpty()) {
            QVERIFY(traffic(link, peer, {100}, {100}));
            QVERIFY(nmcli({"connection", "down", id}));
            QTest::qWait(500);
            QCOMPARE(told(), QString());
            return;
        }
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected"); }, Patience), qPrintable(told()));
        const std::uint32_t call = lastCall(LINECALLSTATE_CONNECTED);
        QCOMPARE(applicationName(*m_telephony, call), id.toUtf8());
        QCOMPARE(connectionNames(*m_ras), QList<QByteArray>{id.toUtf8()});
        QVERIFY(traffic(link, peer, {1000, 60, 1514}, {300, 200}));
        QVERIFY(nmcli({"connection", "down", id}));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected idle"); }, Patience), qPrintable(told()));
        QCOMPARE(lastCall(LINECALLSTATE_IDLE), call);
        // The veth stays up with its carrier, and its frames count to the manager's end.
        QCOMPARE(counted(*m_telephony, call), QStringLiteral("2574/500"));
        QCOMPARE(connectionNames(*m_ras), QList<QByteArray>());
        QCOMPARE(m_telephony->lineDeallocateCall(call), 0);
        QVERIFY(traffic(link, peer, {100}, {100}));
        QTest::qWait(300);
        QCOMPARE(ends(), calls);
        // Named by the manager from its start, the call was never renamed.
        QVERIFY(infoChanged.empty());
    }

    // An Android phone's hotspot tells its DHCP clients that it is metered: NetworkManager guesses
    // yes, and that counts as metered. A DHCP server on the veth's far end plays the phone.
    void aConnectionGuessedMeteredIsACall() {
        const QString dnsmasq = QStandardPaths::findExecutable(QStringLiteral("dnsmasq"), {"/usr/sbin", "/sbin"});
        if (dnsmasq.isEmpty())
            QSKIP("Skipped, dnsmasq is not installed (Debian's dnsmasq-base)");
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        QByteArray peer;
        const QByteArray link = newPair(&peer);
        QString why;
        QVERIFY2(NmSandbox::run(QStringLiteral("ip"), {"addr", "add", "10.99.0.1/24", "dev", QString::fromLatin1(peer)},
                                &why),
                 qPrintable(why));
        QProcess phone;
        phone.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        phone.start(dnsmasq,
                    {"--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv", "--no-hosts", "--port=0",
                     "--leasefile-ro", "--pid-file", "--bind-interfaces", "--interface=" + QString::fromLatin1(peer),
                     "--dhcp-range=10.99.0.10,10.99.0.20,1h", "--dhcp-option-force=43,ANDROID_METERED"});
        QVERIFY2(phone.waitForStarted(5000), qPrintable(phone.errorString()));
        const QString id = QStringLiteral("Android hotspot");
        m_made.prepend(QStringLiteral("connection ") + id);
        QVERIFY(nmcli({"connection", "add", "type", "ethernet", "ifname", QString::fromLatin1(link), "con-name", id,
                       "connection.autoconnect", "no", "connection.metered", "unknown", "ipv4.method", "auto",
                       "ipv6.method", "disabled"}));
        QVERIFY(nmcli({"connection", "up", id}));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected"); }, Patience), qPrintable(told()));
        QCOMPARE(applicationName(*m_telephony, lastCall(LINECALLSTATE_CONNECTED)), id.toUtf8());
        QProcess show;
        show.start(QStringLiteral("nmcli"), {"-g", "GENERAL.METERED", "device", "show", QString::fromLatin1(link)});
        QVERIFY(show.waitForFinished(10000));
        QCOMPARE(show.readAllStandardOutput().trimmed(), QByteArray("yes (guessed)"));
        QVERIFY(nmcli({"connection", "down", id}));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected idle"); }, Patience), qPrintable(told()));
        phone.terminate();
        phone.waitForFinished(5000);
    }

    // The connection ends by the device going away, its carrier going, or the settings file
    // choosing off. A veth counts what it received from its peer's sent bytes, and the peer is
    // gone with it when it is deleted: its last message tells only what it sent.
    void theConnectionEnds_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("carried");
        QTest::newRow("the device goes away") << "delete"
                                              << "0/128";
        QTest::newRow("its carrier goes") << "carrier"
                                          << "700/128";
        QTest::newRow("NetworkManager=off while it is up") << "off"
                                                           << "700/128";
    }

    void theConnectionEnds() {
        QFETCH(QString, how);
        QFETCH(QString, carried);
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        QByteArray peer;
        const QByteArray link = newPair(&peer);
        const QString id = QStringLiteral("Mobile %1").arg(QString::fromLatin1(link));
        QString why;
        QVERIFY2(addConnection(id, link, QStringLiteral("yes"), &why), qPrintable(why));
        QVERIFY(nmcli({"connection", "up", id}));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected"); }, Patience), qPrintable(told()));
        const std::uint32_t call = lastCall(LINECALLSTATE_CONNECTED);
        QVERIFY(
            traffic(link, peer, how == QLatin1String("delete") ? std::vector<int>{} : std::vector<int>{700}, {64, 64}));
        if (how == QLatin1String("delete"))
            QVERIFY(NmSandbox::run(QStringLiteral("ip"), {"link", "del", QString::fromLatin1(link)}, &why));
        else if (how == QLatin1String("carrier"))
            QVERIFY(NmSandbox::run(QStringLiteral("ip"), {"link", "set", QString::fromLatin1(peer), "down"}, &why));
        else
            setChoice("off");
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected idle"); }, Patience), qPrintable(told()));
        QCOMPARE(counted(*m_telephony, call), carried);
        if (how == QLatin1String("off"))
            QVERIFY(nmcli({"connection", "down", id}));
    }

    // A link that both a pattern and the manager name is one call, named by the manager once it
    // claims it, and ended by the manager's word though its link stays up.
    void aLinkBothNameIsOneCall() {
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        QByteArray peer;
        const QByteArray link = newPair(&peer);
        // Up with its carrier, the pattern's call is connected before the manager activates it.
        TestEnv::write(m_env->settingsDir() + QStringLiteral("/telephony.ini"), "[Line]\nPatterns=" + link + "\n");
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected"); }, Patience), qPrintable(told()));
        const std::uint32_t call = lastCall(LINECALLSTATE_CONNECTED);
        QCOMPARE(applicationName(*m_telephony, call), link);
        QString why;
        QVERIFY2(addConnection(QStringLiteral("Both"), link, QStringLiteral("yes"), &why), qPrintable(why));
        QVERIFY(nmcli({"connection", "up", "Both"}));
        QVERIFY2(waitFor([&] { return connectionNames(*m_ras) == QList<QByteArray>{"Both"}; }, Patience),
                 qPrintable(connectionNames(*m_ras).join(',')));
        QCOMPARE(applicationName(*m_telephony, call), QByteArray("Both"));
        // The application is told, once, so that its running connection takes the name too.
        QVERIFY(waitFor([] { return !infoChanged.empty(); }, Patience));
        QCOMPARE(infoChanged, std::vector<std::uint32_t>{call});
        QVERIFY(traffic(link, peer, {100}, {200}));
        QVERIFY(nmcli({"connection", "down", "Both"}));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected idle"); }, Patience), qPrintable(told()));
        QCOMPARE(lastCall(LINECALLSTATE_IDLE), call);
        QCOMPARE(counted(*m_telephony, call), QStringLiteral("100/200"));
        QVERIFY(traffic(link, peer, {100}, {}));
        QTest::qWait(300);
        QCOMPARE(ends(), QStringLiteral("connected idle"));
    }

    // Two metered connections overlapping are two calls, each counting its own link.
    void twoConnectionsOverlapping() {
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        QByteArray peerA, peerB;
        const QByteArray a = newPair(&peerA), b = newPair(&peerB);
        QString why;
        QVERIFY2(addConnection(QStringLiteral("Hotspot A"), a, QStringLiteral("yes"), &why), qPrintable(why));
        QVERIFY2(addConnection(QStringLiteral("Hotspot B"), b, QStringLiteral("yes"), &why), qPrintable(why));
        QVERIFY(nmcli({"connection", "up", "Hotspot A"}));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected"); }, Patience), qPrintable(told()));
        const std::uint32_t first = lastCall(LINECALLSTATE_CONNECTED);
        QVERIFY(traffic(a, peerA, {100}, {}));
        QVERIFY(nmcli({"connection", "up", "Hotspot B"}));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected connected"); }, Patience), qPrintable(told()));
        const std::uint32_t second = lastCall(LINECALLSTATE_CONNECTED);
        QVERIFY(second != first);
        QCOMPARE(connectionNames(*m_ras), (QList<QByteArray>{"Hotspot A", "Hotspot B"}));
        QVERIFY(traffic(a, peerA, {200}, {60}));
        QVERIFY(traffic(b, peerB, {1000}, {90}));
        QVERIFY(nmcli({"connection", "down", "Hotspot A"}));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected connected idle"); }, Patience),
                 qPrintable(told()));
        QCOMPARE(lastCall(LINECALLSTATE_IDLE), first);
        QVERIFY(traffic(b, peerB, {61}, {}));
        QVERIFY(nmcli({"connection", "down", "Hotspot B"}));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected connected idle idle"); }, Patience),
                 qPrintable(told()));
        QCOMPARE(counted(*m_telephony, first), QStringLiteral("300/60"));
        QCOMPARE(counted(*m_telephony, second), QStringLiteral("1061/90"));
    }

    // NetworkManager stopping while a connection is up leaves its link to the kernel: the call
    // goes on until the link goes. Without the manager the line is what the patterns make it;
    // the manager coming back is followed again.
    void theManagerStopsAndComesBack() {
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        QByteArray peer;
        const QByteArray link = newPair(&peer);
        const QString id = QStringLiteral("Left behind");
        QString why;
        QVERIFY2(addConnection(id, link, QStringLiteral("yes"), &why), qPrintable(why));
        QVERIFY(nmcli({"connection", "up", id}));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected"); }, Patience), qPrintable(told()));
        const std::uint32_t call = lastCall(LINECALLSTATE_CONNECTED);
        QVERIFY(traffic(link, peer, {500}, {70}));
        QVERIFY2(NmSandbox::stopManager(&why), qPrintable(why));
        m_restartedManager = true; // from here on, the manager on the bus is this test's to stop
        QVERIFY(traffic(link, peer, {80}, {}));
        QTest::qWait(500);
        QCOMPARE(ends(), QStringLiteral("connected"));
        QCOMPARE(connectionNames(*m_ras), QList<QByteArray>{id.toUtf8()});

        // A line opened without the manager, silently, as ever.
        {
            auto alone = std::make_shared<Telephony>(std::make_unique<KernelLineProvider>(m_emptyRoot.path()));
            OpenLine second(*alone);
            QCOMPARE(second.result, 0);
        }

        QVERIFY(NmSandbox::run(QStringLiteral("ip"), {"link", "set", QString::fromLatin1(peer), "down"}, &why));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected idle"); }, Patience), qPrintable(told()));
        QCOMPARE(counted(*m_telephony, call), QStringLiteral("580/70"));

        // A manager that starts again raises the links it manages: this one would connect again.
        QVERIFY(NmSandbox::run(QStringLiteral("ip"), {"link", "del", QString::fromLatin1(link)}, &why));
        QVERIFY2(NmSandbox::startManager(&why), qPrintable(why));
        const QByteArray again = newPair(&peer);
        QVERIFY2(addConnection(QStringLiteral("Back"), again, QStringLiteral("yes"), &why), qPrintable(why));
        QVERIFY(nmcli({"connection", "up", "Back"}));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected idle connected"); }, Patience),
                 qPrintable(told()));
        QCOMPARE(applicationName(*m_telephony, lastCall(LINECALLSTATE_CONNECTED)), QByteArray("Back"));
        QVERIFY(nmcli({"connection", "down", "Back"}));
        QVERIFY2(waitFor([] { return ends() == QLatin1String("connected idle connected idle"); }, Patience),
                 qPrintable(told()));
    }
};

int main(int argc, char** argv) {
    return NmSandbox::main(argc, argv, [](int count, char** arguments) {
        QCoreApplication app(count, arguments);
        tst_ManagerLine test;
        return QTest::qExec(&test, count, arguments);
    });
}

#include "tst_ManagerLine.moc"
