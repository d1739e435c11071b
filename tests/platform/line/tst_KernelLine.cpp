// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel provider against real links: tun devices in a private network namespace.
#include "platform/line/KernelLineProvider.h"
#include "platform/line/LineProvider.h"
#include "platform/line/Ras.h"
#include "platform/line/Tapi.h"
#include "support/MonitoredLine.h"
#include "support/NoFreeDescriptors.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"

#include <QtTest>

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

using namespace platform::tapi;
using namespace platform::ras;

namespace {

using namespace monitoredline;

// Makes, raises and removes real tun devices and checks the calls, connection names and byte
// counters that Telephony and Ras derive from them. The kernel's messages are handled only while
// the event loop runs, so the tests wait with a timeout for the expected list of states, which the
// monitored line collects in the shared `states`. Each test starts with a fresh provider,
// Telephony and Ras over an empty file root. Where silence has to be proved, a later link serves
// as a marker, since changes arrive in order.
QList<std::uint32_t> stateList() {
    QList<std::uint32_t> list;
    for (const CallState& s : states)
        list << s.state;
    return list;
}

constexpr int Patience = 10000; // ms; links change within milliseconds, CI machines can be slow

// The last state of every call, in the order the calls began.
QList<std::uint32_t> lastStates() {
    // The map sorts by call handle, so the result is in order of beginning only as long as later
    // calls get higher handles.
    std::map<std::uint32_t, std::uint32_t> last;
    for (const CallState& s : states)
        last[s.call] = s.state;
    QList<std::uint32_t> list;
    for (const auto& [call, state] : last)
        list << state;
    return list;
}

// Files under a fixture root, "path=content"; a cmdline's arguments are separated by blanks.
void makeTree(const QString& root, const QStringList& files) {
    for (const QString& entry : files) {
        // Splits at the first equals sign, so the content may hold further ones.
        const qsizetype equals = entry.indexOf('=');
        const QString path = root + QLatin1Char('/') + entry.left(equals);
        QByteArray content = entry.mid(equals + 1).toUtf8();
        // A cmdline file under /proc ends every argument with a zero byte, so "pppd call office"
        // becomes three terminated strings. Other files get the line end that such files have.
        content = path.endsWith(QStringLiteral("/cmdline")) ? content.replace(' ', '\0') + '\0' : content + '\n';
        QDir().mkpath(QFileInfo(path).path());
        TestEnv::write(path, content);
    }
}

// Puts /dev/null in place of the socket that listens to link changes, so its next read fails.
bool breakLinkSocket() {
    // The provider does not give out its descriptor, so it is found by looking through the
    // process's own. getsockname() fails on numbers that are closed or no sockets, and the group
    // mask singles out the socket that listens to links.
    int found = -1;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_nl address{};
        socklen_t size = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 && address.nl_family == AF_NETLINK &&
            (address.nl_groups & RTMGRP_LINK)) {
            // With two matches it would be unclear which one to break, so the search gives up and
            // the caller's check fails.
            if (found >= 0)
                return false;
            found = fd;
        }
    }
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // dup2() closes the socket and puts /dev/null under the same number in one step. The provider
    // goes on using that number and meets the failure at its next read.
    const bool replaced = found >= 0 && null >= 0 && ::dup2(null, found) == found;
    // The copy under the socket's number stays open; only the extra descriptor is closed.
    if (null >= 0)
        ::close(null);
    return replaced;
}

} // namespace

class tst_KernelLine : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    QTemporaryDir m_emptyRoot;
    std::shared_ptr<Telephony> m_telephony;
    std::unique_ptr<Ras> m_ras;

    // The line and its connections over `provider`, pppd's files looked for under `root`.
    void useLine(std::unique_ptr<KernelLineProvider> provider, const QString& root) {
        // The old Ras shares ownership of the old Telephony. Dropping it first lets the next line
        // destroy that Telephony and its provider.
        m_ras.reset();
        m_telephony = std::make_shared<Telephony>(std::move(provider));
        m_ras = std::make_unique<Ras>(m_telephony, Ras::Names(), root);
    }

    // A link the test makes, with the reason it could not be made reported as a failure.
    static std::unique_ptr<TunLink> makeLink(const QByteArray& name, bool up, bool persistent = false) {
        // The link is returned even when making it failed, so callers get no null pointer; the
        // reason goes to the log as a warning.
        auto link = std::make_unique<TunLink>(name);
        QString why;
        if (!link->create(&why, persistent) || (up && !link->setUp(&why)))
            qWarning("%s: %s", name.constData(), qPrintable(why));
        return link;
    }

private Q_SLOTS:
    void initTestCase() {
        // Creating network devices needs rights that a build machine may not grant. Without a
        // namespace of its own, or without tun devices, the tests are skipped rather than failed.
        QString why;
        if (!TunLink::enterPrivateNetworkNamespace(&why))
            QSKIP(qPrintable(QStringLiteral("Skipped, the links are made in a private network namespace: ") + why));
        // Tries out one device before any test relies on it, and lets it go again so that no test
        // sees it.
        TunLink probe("probe0");
        if (!probe.create(&why))
            QSKIP(qPrintable(QStringLiteral("Skipped, no tun devices: ") + why));
        probe.closeCarrier();
        // The kernel sends nothing of its own on the links, so what they carried is what a test sent.
        if (!TunLink::disableIpv6(&why))
            QFAIL(qPrintable(why));
        m_env = std::make_unique<TestEnv>();
    }

    void init() {
        // No pppd runs these links; the machine's own pid files must not name them.
        useLine(std::make_unique<KernelLineProvider>(m_emptyRoot.path()), m_emptyRoot.path());
        states.clear();
        infoChanged.clear();
        // A test may have left a handler that refers to its own locals, which no longer exist.
        onState = nullptr;
        // The file is read by the provider and would carry one test's link patterns into the next.
        // m_env is still null if initTestCase() was left early.
        if (m_env)
            QFile::remove(m_env->settingsDir() + QStringLiteral("/telephony.ini"));
    }

    void aLinkProceedsConnectsAndGoesIdle() {
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        QCOMPARE(open.devices, 1u);

        auto ppp0 = makeLink("ppp0", false);
        // A link that appears while the line is open, but is still down, begins a call that is
        // proceeding.
        QTRY_COMPARE_WITH_TIMEOUT(stateList(), QList<std::uint32_t>{LINECALLSTATE_PROCEEDING}, Patience);
        const std::uint32_t call = states[0].call;
        QVERIFY(call != 0);
        QVERIFY(ppp0->setUp(nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(stateList(),
                                  (QList<std::uint32_t>{LINECALLSTATE_PROCEEDING, LINECALLSTATE_CONNECTED}), Patience);
        // Going up continues the same call; a second handle would mean the link was taken for a
        // new one.
        QCOMPARE(states[1].call, call);
        QCOMPARE(connectionNames(*m_ras), QList<QByteArray>{"ppp0"});

        std::array<char, 1024> info{};
        const std::uint32_t size = info.size();
        // The caller states the size of its buffer in the first four bytes, as TAPI structures
        // require.
        std::memcpy(info.data(), &size, sizeof size);
        QCOMPARE(m_telephony->lineGetCallInfo(call, info.data()), 0);
        // No pppd started it: the call is told by its connection's name, not by an empty one.
        std::uint32_t nameSize, nameOffset;
        std::memcpy(&nameSize, info.data() + LINECALLINFO_dwAppNameSize, sizeof nameSize);
        std::memcpy(&nameOffset, info.data() + LINECALLINFO_dwAppNameOffset, sizeof nameOffset);
        // Four letters and the terminating zero byte.
        QCOMPARE(nameSize, 5u);
        // Checked before the offset is used to read from the buffer.
        QVERIFY(nameOffset < info.size());
        QCOMPARE(QByteArray(info.data() + nameOffset), QByteArray("ppp0"));

        // The device is not persistent, so closing its file removes it altogether, and this ends
        // the call.
        ppp0->closeCarrier();
        QTRY_COMPARE_WITH_TIMEOUT(
            stateList(), (QList<std::uint32_t>{LINECALLSTATE_PROCEEDING, LINECALLSTATE_CONNECTED, LINECALLSTATE_IDLE}),
            Patience);
        QCOMPARE(states[2].call, call);
        QCOMPARE(connectionNames(*m_ras), QList<QByteArray>());
        QCOMPARE(m_telephony->lineDeallocateCall(call), 0);
    }

    void aLinkThatLosesItsCarrierGoesIdleOnce() {
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        // A persistent device outlives the closing of its file. Losing the carrier and being
        // removed are thus two separate changes, and only the first may end the call.
        auto ppp1 = makeLink("ppp1", true, true);
        // While nothing has been reported the index becomes -1, for which value() returns 0, so
        // the wait simply goes on.
        QTRY_COMPARE_WITH_TIMEOUT(stateList().value(states.size() - 1), LINECALLSTATE_CONNECTED, Patience);
        ppp1->closeCarrier();
        QTRY_COMPARE_WITH_TIMEOUT(stateList().value(states.size() - 1), LINECALLSTATE_IDLE, Patience);
        QVERIFY(ppp1->remove(nullptr));
        // Changes arrive in order: once the next link is heard, the removal said nothing.
        auto ppp9 = makeLink("ppp9", false);
        QTRY_COMPARE_WITH_TIMEOUT(stateList().value(states.size() - 1), LINECALLSTATE_PROCEEDING, Patience);
        QCOMPARE(stateList().count(LINECALLSTATE_IDLE), 1);
        // The last state belongs to the marker link and the first to ppp1, so the calls must
        // differ.
        QVERIFY(states.back().call != states.front().call);
    }

    void linksOfOtherNamesAreIgnored() {
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        // Made before ppp2, so by the time ppp2 is reported a call for tun5 would have been
        // reported as well.
        auto tun5 = makeLink("tun5", true);
        auto ppp2 = makeLink("ppp2", false);
        QTRY_VERIFY_WITH_TIMEOUT(!states.empty(), Patience);
        QCOMPARE(stateList(), QList<std::uint32_t>{LINECALLSTATE_PROCEEDING});
        // ppp2 is still down, and a link that is only proceeding has no connection name to list.
        QCOMPARE(connectionNames(*m_ras), QList<QByteArray>());
    }

    void aLinkAlreadyUpIsReportedConnectedOnce() {
        auto ppp3 = makeLink("ppp3", true);
        // The names can be asked for before any line is open.
        QTRY_COMPARE_WITH_TIMEOUT(connectionNames(*m_ras), QList<QByteArray>{"ppp3"}, Patience);
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        // Opening the line does not call back from within itself; the state comes later, from the
        // event loop.
        QVERIFY(states.empty());
        // A link already up begins as connected, with no proceeding state before it.
        QTRY_COMPARE_WITH_TIMEOUT(stateList(), QList<std::uint32_t>{LINECALLSTATE_CONNECTED}, Patience);
        QVERIFY(states[0].call != 0);
        ppp3->closeCarrier();
        QTRY_COMPARE_WITH_TIMEOUT(stateList(), (QList<std::uint32_t>{LINECALLSTATE_CONNECTED, LINECALLSTATE_IDLE}),
                                  Patience);
    }

    void theSettingsFileNamesTheLinks() {
        QDir().mkpath(m_env->settingsDir());
        // Without this file a tun link is ignored, so finding tun6 proves that the patterns were
        // read.
        TestEnv::write(m_env->settingsDir() + QStringLiteral("/telephony.ini"), "[Line]\nPatterns=ppp*, tun*\n");
        auto tun6 = makeLink("tun6", true);
        QTRY_COMPARE_WITH_TIMEOUT(connectionNames(*m_ras), QList<QByteArray>{"tun6"}, Patience);
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        QTRY_COMPARE_WITH_TIMEOUT(stateList(), QList<std::uint32_t>{LINECALLSTATE_CONNECTED}, Patience);
    }

    void lostChangesAreReadAfresh() {
        auto provider = std::make_unique<KernelLineProvider>(m_emptyRoot.path(), 4096);
        const KernelLineProvider* kernel = provider.get();
        useLine(std::move(provider), m_emptyRoot.path());
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        QTRY_VERIFY_WITH_TIMEOUT(connectionNames(*m_ras).isEmpty(), Patience);
        QTest::qWait(0);
        // Changes made while the event loop is busy pile up until the small queue overruns.
        std::vector<std::unique_ptr<TunLink>> links;
        // Makes ppp10 to ppp33 without returning to the event loop, so the kernel's messages stay
        // unread in the socket.
        for (int i = 0; i < 24; ++i)
            links.push_back(makeLink("ppp" + QByteArray::number(10 + i), true));
        // Closes every second link, 12 of the 24, which leaves 12 connected.
        for (int i = 0; i < 24; i += 2)
            links[i]->closeCarrier();
        // Leaves out idle calls, because a link that came and went during the overrun may or may
        // not have been seen as a call.
        const auto openCalls = [] {
            std::map<std::uint32_t, std::uint32_t> last;
            for (const CallState& s : states)
                last[s.call] = s.state;
            QList<std::uint32_t> open;
            for (const auto& [call, state] : last) {
                if (state != LINECALLSTATE_IDLE)
                    open << state;
            }
            return open;
        };
        QTRY_COMPARE_WITH_TIMEOUT(openCalls(), QList<std::uint32_t>(12, LINECALLSTATE_CONNECTED), Patience);
        // Shows that messages really were lost and the links read again; otherwise the right
        // result could have come from a queue that held everything.
        QVERIFY(kernel->resyncs() > 0);
    }

    void aSocketThatFailsIsOpenedAgain() {
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        auto ppp4 = makeLink("ppp4", true);
        // The provider must know ppp4 as connected before the socket breaks, or there would be no
        // call to end afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(lastStates(), QList<std::uint32_t>{LINECALLSTATE_CONNECTED}, Patience);
        QVERIFY(breakLinkSocket());
        // Unheard: the link ends and another one comes while no socket listens.
        ppp4->closeCarrier();
        auto ppp5 = makeLink("ppp5", true);
        // After reopening, the provider has to compare the links now present with those it knew:
        // ppp4 is missing and ends, ppp5 is new and begins.
        QTRY_COMPARE_WITH_TIMEOUT(lastStates(), (QList<std::uint32_t>{LINECALLSTATE_IDLE, LINECALLSTATE_CONNECTED}),
                                  Patience);
        // The end of ppp5 shows that the new socket hears changes as they happen, not just the
        // list read on opening.
        ppp5->closeCarrier();
        QTRY_COMPARE_WITH_TIMEOUT(lastStates(), (QList<std::uint32_t>{LINECALLSTATE_IDLE, LINECALLSTATE_IDLE}),
                                  Patience);
    }

    void aLinkDownWhenTheLineOpensIsIdle() {
        // Made before the line opens and still down, so it gives no call yet.
        auto ppp6 = makeLink("ppp6", false);
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        // Changes arrive in order: once a later link is heard, the first one said nothing.
        auto ppp7 = makeLink("ppp7", false);
        QTRY_COMPARE_WITH_TIMEOUT(stateList(), QList<std::uint32_t>{LINECALLSTATE_PROCEEDING}, Patience);
        const std::uint32_t proceeding = states[0].call;
        QVERIFY(ppp6->setUp(nullptr));
        // ppp6 goes straight to connected under a handle of its own, while the call of ppp7 stays
        // proceeding.
        QTRY_COMPARE_WITH_TIMEOUT(stateList(),
                                  (QList<std::uint32_t>{LINECALLSTATE_PROCEEDING, LINECALLSTATE_CONNECTED}), Patience);
        QVERIFY(states[1].call != proceeding);
    }

    // The link is up and gone before the monitor hears of it: the name it had while up is kept.
    void aShortConnectionKeepsItsName() {
        QTemporaryDir root;
        // A made-up process: the pid file leads to 4242, whose command line holds the name
        // "office" after the word "call".
        makeTree(root.path(), {"run/ppp8.pid=4242", "proc/4242/comm=pppd", "proc/4242/stat=4242 (pppd) S 1 4242",
                               "proc/4242/cmdline=/usr/sbin/pppd call office"});
        useLine(std::make_unique<KernelLineProvider>(root.path()), root.path());
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        // Lets the event loop handle what opening the line set going, so that the link made below
        // is heard as a change.
        QTest::qWait(100);
        // A value no connection has, so a handler that never ran is not mistaken for one that
        // found no names.
        QList<QByteArray> namedWhileConnected{"not asked"};
        // Asks for the names from inside the state callback, as a monitor would when it hears of
        // the connection.
        onState = [&](const CallState& state) {
            if (state.state == LINECALLSTATE_CONNECTED)
                namedWhileConnected = connectionNames(*m_ras);
        };
        // The link is made, raised and gone within this one statement. Its messages wait unread,
        // so by the time the provider reports it connected the device no longer exists.
        makeLink("ppp8", true)->closeCarrier();
        QTRY_COMPARE_WITH_TIMEOUT(
            stateList(), (QList<std::uint32_t>{LINECALLSTATE_PROCEEDING, LINECALLSTATE_CONNECTED, LINECALLSTATE_IDLE}),
            Patience);
        QCOMPARE(namedWhileConnected, QList<QByteArray>{"office"});
        QCOMPARE(connectionNames(*m_ras), QList<QByteArray>());
    }

    void theNamesComeFromTheOpenLineWithoutOpeningAnything() {
        auto ppp9 = makeLink("ppp9", true);
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastStates(), QList<std::uint32_t>{LINECALLSTATE_CONNECTED}, Patience);
        QList<QByteArray> names;
        {
            // While this object lives the process cannot open another descriptor, so the names
            // must come from what the open line already holds. The block ends before the
            // comparison, giving the descriptors back first.
            NoFreeDescriptors none;
            names = connectionNames(*m_ras);
        }
        QCOMPARE(names, QList<QByteArray>{"ppp9"});
    }

    void theNamesAndTheCallsFollowTheSettingsFileWhileTheLineIsOpen() {
        QDir().mkpath(m_env->settingsDir());
        auto tun7 = makeLink("tun7", true);
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        // There is no event to wait for when nothing should happen, so the test gives the provider
        // a fixed time to report tun7 wrongly.
        QTest::qWait(100);
        QCOMPARE(connectionNames(*m_ras), QList<QByteArray>());
        QCOMPARE(states.size(), std::size_t(0));
        // The line stays open; the provider has to notice the new file by itself.
        TestEnv::write(m_env->settingsDir() + QStringLiteral("/telephony.ini"), "[Line]\nPatterns=ppp*, tun*\n");
        QTRY_COMPARE_WITH_TIMEOUT(connectionNames(*m_ras), QList<QByteArray>{"tun7"}, Patience);
        // Named now, the connected link is a call from now on, and ends when the file no longer names it.
        QTRY_COMPARE_WITH_TIMEOUT(stateList(), QList<std::uint32_t>{LINECALLSTATE_CONNECTED}, Patience);
        QFile::remove(m_env->settingsDir() + QStringLiteral("/telephony.ini"));
        QTRY_COMPARE_WITH_TIMEOUT(connectionNames(*m_ras), QList<QByteArray>(), Patience);
        // The link itself is still up. Its call ends because no pattern covers it any longer.
        QTRY_COMPARE_WITH_TIMEOUT(stateList(), (QList<std::uint32_t>{LINECALLSTATE_CONNECTED, LINECALLSTATE_IDLE}),
                                  Patience);
    }

    void aCallCountsTheBytesThatCrossedItsLink() {
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        auto ppp40 = makeLink("ppp40", false);
        // Before the connection: not the call's.
        QTRY_COMPARE_WITH_TIMEOUT(stateList(), QList<std::uint32_t>{LINECALLSTATE_PROCEEDING}, Patience);
        QVERIFY(ppp40->setUp(nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(lastStates(), QList<std::uint32_t>{LINECALLSTATE_CONNECTED}, Patience);
        const std::uint32_t call = states.back().call;
        LINECALLCOUNTERS counters;
        QCOMPARE(m_telephony->lineGetCallCounters(call, &counters), 0);
        // The counters start from zero at the connection, and this first reading succeeds before
        // any packet has crossed the link.
        QCOMPARE(counters, LINECALLCOUNTERS{});

        QString why;
        // Packets written to the device's file count as received by the link: 100 + 1500 + 28 =
        // 1628 bytes in three packets.
        for (int size : {100, 1500, 28})
            QVERIFY2(ppp40->writePacket(TunLink::ipv4Packet(size), &why), qPrintable(why));
        // Packets sent through the link count as sent: 60 + 1000 = 1060 bytes in two packets.
        for (int size : {60, 1000})
            QVERIFY2(ppp40->sendPacket(TunLink::ipv4Packet(size), &why), qPrintable(why));
        // The reading above asked the kernel once; the next one is its answer, and asks no more
        // for ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_telephony->lineGetCallCounters(call, &counters) == 0 && counters.bytesReceived == 1628, Patience);
        QCOMPARE(counters.bytesSent, 1060u);
        QCOMPARE(counters.packetsReceived, 3u);
        QCOMPARE(counters.packetsSent, 2u);
        QVERIFY2(ppp40->writePacket(TunLink::ipv4Packet(400), &why), qPrintable(why));
        QTest::qWait(300);
        QCOMPARE(m_telephony->lineGetCallCounters(call, &counters), 0);
        // The 400 bytes just written are missing on purpose: within the ten seconds a reading
        // returns the last answer and does not ask the kernel again.
        QCOMPARE(counters.bytesReceived, 1628u);

        ppp40->closeCarrier();
        QTRY_COMPARE_WITH_TIMEOUT(lastStates(), QList<std::uint32_t>{LINECALLSTATE_IDLE}, Patience);
        // The message that ended it carried the last counters.
        QCOMPARE(m_telephony->lineGetCallCounters(call, &counters), 0);
        // 1628 + 400 = 2028. An idle call keeps its final counters until it is deallocated, after
        // which its handle is refused.
        QCOMPARE(counters.bytesReceived, 2028u);
        QCOMPARE(counters.bytesSent, 1060u);
        QCOMPARE(m_telephony->lineDeallocateCall(call), 0);
        QCOMPARE(m_telephony->lineGetCallCounters(call, &counters), LINEERR_INVALCALLHANDLE);
    }

    void aLinkConnectedWhenTheLineOpensCountsFromThen() {
        auto ppp41 = makeLink("ppp41", true);
        QString why;
        // These 700 bytes crossed the link before the line was opened, so they belong to no call.
        QVERIFY2(ppp41->writePacket(TunLink::ipv4Packet(700), &why), qPrintable(why));
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastStates(), QList<std::uint32_t>{LINECALLSTATE_CONNECTED}, Patience);
        const std::uint32_t call = states.back().call;
        LINECALLCOUNTERS counters;
        // Listed without counters: the provider asked for them itself.
        QTRY_COMPARE_WITH_TIMEOUT(m_telephony->lineGetCallCounters(call, &counters), 0, Patience);
        QCOMPARE(counters, LINECALLCOUNTERS{});
        QVERIFY2(ppp41->writePacket(TunLink::ipv4Packet(300), &why), qPrintable(why));
        QVERIFY2(ppp41->sendPacket(TunLink::ipv4Packet(50), &why), qPrintable(why));
        ppp41->closeCarrier();
        QTRY_COMPARE_WITH_TIMEOUT(lastStates(), QList<std::uint32_t>{LINECALLSTATE_IDLE}, Patience);
        QCOMPARE(m_telephony->lineGetCallCounters(call, &counters), 0);
        // The link itself has received 700 + 300 bytes; the call counts only those after its
        // starting point.
        QCOMPARE(counters.bytesReceived, 300u);
        QCOMPARE(counters.bytesSent, 50u);
    }

    void aPersistentLinkReusedCountsEachCallApart() {
        OpenLine open(*m_telephony);
        QCOMPARE(open.result, 0);
        QString why;
        auto ppp42 = makeLink("ppp42", true, true);
        QList<LINECALLCOUNTERS> carried;
        // Each pass is one call on the same device, with its own packet size so that the two can
        // be told apart.
        for (int size : {500, 90}) {
            QTRY_COMPARE_WITH_TIMEOUT(lastStates().value(lastStates().size() - 1), LINECALLSTATE_CONNECTED, Patience);
            QVERIFY2(ppp42->writePacket(TunLink::ipv4Packet(size), &why), qPrintable(why));
            QVERIFY2(ppp42->sendPacket(TunLink::ipv4Packet(size / 2), &why), qPrintable(why));
            // Taken while the call is the latest one reported; after the next connection this
            // would give another handle.
            const std::uint32_t call = states.back().call;
            ppp42->closeCarrier();
            QTRY_COMPARE_WITH_TIMEOUT(lastStates().value(lastStates().size() - 1), LINECALLSTATE_IDLE, Patience);
            LINECALLCOUNTERS counters;
            QCOMPARE(m_telephony->lineGetCallCounters(call, &counters), 0);
            carried << counters;
            // The device stays; taking up its file again is the next call.
            QVERIFY2(ppp42->create(&why, true), qPrintable(why));
        }
        QCOMPARE(carried.size(), 2);
        QCOMPARE(carried[0].bytesReceived, 500u);
        QCOMPARE(carried[0].bytesSent, 250u);
        // The device goes on adding up, so without a starting point for each call this would be
        // 590.
        QCOMPARE(carried[1].bytesReceived, 90u);
        QCOMPARE(carried[1].bytesSent, 45u);
        // The second pass also took up the device again, so it is let go once more, and being
        // persistent it then has to be removed explicitly.
        ppp42->closeCarrier();
        QVERIFY(ppp42->remove(nullptr));
    }

    void cleanup() {
        // Ras goes first because it shares ownership of the Telephony. The line after it then
        // drops the last reference held here, and the provider goes with it.
        m_ras.reset();
        m_telephony.reset();
    }

    void cleanupTestCase() { m_env.reset(); }
};

// Nothing here draws, so an application object without a display is enough.
QTEST_GUILESS_MAIN(tst_KernelLine)
#include "tst_KernelLine.moc"
