// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/KernelLineProvider.h"
#include "platform/line/LinePatterns.h"
#include "platform/line/LinkTracker.h"
#include "platform/line/ScriptedLineProvider.h"
#include "platform/line/Tapi.h"
#include "support/TestEnv.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform::tapi;
using platform::netlink::LinkMessage;

namespace {

struct Delivery {
    std::uint32_t device, message, instance, param1, param2, param3;
    bool operator==(const Delivery&) const = default;
};

std::vector<Delivery> delivered;
// Set while a test is inside one of the telephony calls, to catch a callback made from there.
bool insideCall = false;
bool calledInside = false;
std::function<void(const Delivery&)> onDelivery;

void record(std::uint32_t hDevice, std::uint32_t dwMsg, std::uint32_t dwCallbackInstance, std::uint32_t dwParam1,
            std::uint32_t dwParam2, std::uint32_t dwParam3) {
    if (insideCall)
        calledInside = true;
    const Delivery d{hDevice, dwMsg, dwCallbackInstance, dwParam1, dwParam2, dwParam3};
    delivered.push_back(d);
    if (onDelivery)
        onDelivery(d);
}

template <typename F> auto inCall(F&& f) {
    insideCall = true;
    auto result = f();
    insideCall = false;
    return result;
}

// The monitor's start-up: initialise, negotiate, open.
struct OpenLine {
    HLINEAPP app = 0;
    HLINE line = 0;
    std::int32_t result = -1;

    explicit OpenLine(std::uint32_t callbackInstance = 0) {
        std::uint32_t devices = 0;
        result = lineInitialize(&app, nullptr, record, nullptr, &devices);
        if (result != 0)
            return;
        std::uint32_t version = 0;
        LINEEXTENSIONID extension;
        result = lineNegotiateAPIVersion(app, 0, 0x00010000, 0x10000000, &version, &extension);
        if (result == 0)
            result = inCall([&] {
                return lineOpen(app, 0, &line, version, 0, callbackInstance, LINECALLPRIVILEGE_MONITOR,
                                LINEMEDIAMODE_DATAMODEM, nullptr);
            });
    }
    ~OpenLine() {
        if (line)
            lineClose(line);
        if (app)
            lineShutdown(app);
    }
};

std::uint32_t field(const QByteArray& record, std::uint32_t offset) {
    std::uint32_t value;
    std::memcpy(&value, record.constData() + offset, sizeof value);
    return value;
}

QString stateName(std::uint32_t state) {
    switch (state) {
    case LINECALLSTATE_IDLE:
        return QStringLiteral("idle");
    case LINECALLSTATE_PROCEEDING:
        return QStringLiteral("proceeding");
    case LINECALLSTATE_CONNECTED:
        return QStringLiteral("connected");
    default:
        return QString::number(state, 16);
    }
}

std::uint32_t flagsNamed(const QString& word) {
    using namespace platform::netlink;
    static const std::map<QString, std::uint32_t> flags{
        {QStringLiteral("down"), 0},
        {QStringLiteral("down-multicast"), 0x1000},
        {QStringLiteral("up"), FlagUp},
        {QStringLiteral("up-running"), FlagUp | FlagRunning},
        {QStringLiteral("up-carrier"), FlagUp | FlagLowerUp},
        {QStringLiteral("connected"), ConnectedFlags},
    };
    const auto it = flags.find(word);
    if (it == flags.end())
        qFatal("unknown flags %s", qPrintable(word));
    return it->second;
}

// "new 3 ppp0 connected", "del 3": a link change; "listed …" is one that a dump lists, and a
// trailing "interrupted" marks a dump message as sent while the links changed.
LinkMessage linkMessage(const QStringList& words, std::uint32_t sequence = 0) {
    LinkMessage message;
    message.type = words[0] == "del" ? LinkMessage::Type::DelLink : LinkMessage::Type::NewLink;
    message.sequence = sequence;
    message.ifindex = words[1].toInt();
    if (words.size() > 2 && words[2] != "-")
        message.name = words[2].toLatin1();
    message.flags = words.size() > 3 ? flagsNamed(words[3]) : 0;
    message.dumpInterrupted = words.endsWith(QStringLiteral("interrupted"));
    return message;
}

// Names the calls a, b, c … as they appear and writes their events as "a ppp0 connected".
struct CallLog {
    std::map<std::uint32_t, QChar> letters;
    QStringList seen;

    void add(const LinkTracker::Events& events) {
        for (const LinkTracker::CallEvent& event : events) {
            QVERIFY(event.call != 0);
            const bool known = letters.count(event.call) != 0;
            QCOMPARE(event.newCall, !known);
            if (!known)
                letters[event.call] = QChar(char('a' + letters.size()));
            seen << QStringLiteral("%1 %2 %3")
                        .arg(letters[event.call])
                        .arg(QString::fromLatin1(event.interfaceName), stateName(event.state));
        }
    }
};

} // namespace

class tst_Tapi : public QObject {
    Q_OBJECT

    ScriptedLineProvider* m_line = nullptr;

private Q_SLOTS:
    void init() {
        m_line = ScriptedLineProvider::install();
        delivered.clear();
        calledInside = false;
        onDelivery = nullptr;
    }

    void cleanup() { QCoreApplication::processEvents(); }

    void initializeReportsTheDeviceCount_data() {
        QTest::addColumn<std::uint32_t>("devices");
        QTest::newRow("no devices") << 0u;
        QTest::newRow("one device") << 1u;
    }

    void initializeReportsTheDeviceCount() {
        QFETCH(std::uint32_t, devices);
        m_line->setDeviceCount(devices);
        HLINEAPP app = 0;
        std::uint32_t count = 99;
        QCOMPARE(lineInitialize(&app, nullptr, record, nullptr, &count), 0);
        QVERIFY(app != 0);
        QCOMPARE(count, devices);
        QCOMPARE(lineShutdown(app), 0);
        QCOMPARE(lineShutdown(app), LINEERR_INVALAPPHANDLE);
    }

    void initializeRefuses() {
        HLINEAPP app = 0;
        std::uint32_t count = 0;
        QCOMPARE(lineInitialize(nullptr, nullptr, record, nullptr, &count), LINEERR_INVALPOINTER);
        QCOMPARE(lineInitialize(&app, nullptr, nullptr, nullptr, &count), LINEERR_INVALPOINTER);
        QCOMPARE(lineInitialize(&app, nullptr, record, nullptr, nullptr), LINEERR_INVALPOINTER);

        QCOMPARE(lineInitialize(&app, nullptr, record, nullptr, &count), 0);
        HLINEAPP second = 0;
        QCOMPARE(lineInitialize(&second, nullptr, record, nullptr, &count), LINEERR_OPERATIONFAILED);
        QCOMPARE(lineShutdown(app), 0);
        QCOMPARE(lineInitialize(&second, nullptr, record, nullptr, &count), 0);
        QVERIFY(second != 0 && second != app);
        QCOMPARE(lineShutdown(second), 0);
    }

    void negotiation_data() {
        QTest::addColumn<std::uint32_t>("devices");
        QTest::addColumn<std::uint32_t>("device");
        QTest::addColumn<std::uint32_t>("low");
        QTest::addColumn<std::uint32_t>("high");
        QTest::addColumn<std::int32_t>("result");
        QTest::addColumn<std::uint32_t>("version");
        QTest::newRow("the monitor's range gives 1.4") << 1u << 0u << 0x00010000u << 0x10000000u << 0 << 0x00010004u;
        QTest::newRow("exactly 1.3") << 1u << 0u << 0x00010003u << 0x00010003u << 0 << 0x00010003u;
        QTest::newRow("up to 1.4") << 1u << 0u << 0x00010000u << 0x00010004u << 0 << 0x00010004u;
        QTest::newRow("only newer versions")
            << 1u << 0u << 0x00020000u << 0x00030000u << LINEERR_INCOMPATIBLEAPIVERSION << 0u;
        QTest::newRow("only older versions")
            << 1u << 0u << 0x00010000u << 0x00010002u << LINEERR_INCOMPATIBLEAPIVERSION << 0u;
        QTest::newRow("an empty range") << 1u << 0u << 0x00010004u << 0x00010003u << LINEERR_INCOMPATIBLEAPIVERSION
                                        << 0u;
        QTest::newRow("device 1") << 1u << 1u << 0x00010000u << 0x10000000u << LINEERR_BADDEVICEID << 0u;
        QTest::newRow("no devices at all") << 0u << 0u << 0x00010000u << 0x10000000u << LINEERR_BADDEVICEID << 0u;
    }

    void negotiation() {
        QFETCH(std::uint32_t, devices);
        QFETCH(std::uint32_t, device);
        QFETCH(std::uint32_t, low);
        QFETCH(std::uint32_t, high);
        QFETCH(std::int32_t, result);
        QFETCH(std::uint32_t, version);
        m_line->setDeviceCount(devices);
        HLINEAPP app = 0;
        std::uint32_t count = 0;
        QCOMPARE(lineInitialize(&app, nullptr, record, nullptr, &count), 0);
        std::uint32_t negotiated = 0;
        LINEEXTENSIONID extension;
        std::memset(&extension, 0xAA, sizeof extension);
        QCOMPARE(lineNegotiateAPIVersion(app, device, low, high, &negotiated, &extension), result);
        QCOMPARE(negotiated, version);
        if (result == 0)
            QCOMPARE(extension.dwExtensionID0 | extension.dwExtensionID1 | extension.dwExtensionID2 |
                         extension.dwExtensionID3,
                     0u);
        QCOMPARE(lineNegotiateAPIVersion(app + 1, 0, low, high, &negotiated, &extension), LINEERR_INVALAPPHANDLE);
        QCOMPARE(lineNegotiateAPIVersion(app, 0, low, high, nullptr, &extension),
                 devices ? LINEERR_INVALPOINTER : LINEERR_BADDEVICEID);
        lineShutdown(app);
    }

    void openRefuses_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<std::int32_t>("result");
        QTest::newRow("another application handle") << "app" << LINEERR_INVALAPPHANDLE;
        QTest::newRow("device 1") << "device" << LINEERR_BADDEVICEID;
        QTest::newRow("no place for the line handle") << "pointer" << LINEERR_INVALPOINTER;
        QTest::newRow("a version not offered") << "version" << LINEERR_INCOMPATIBLEAPIVERSION;
        QTest::newRow("an extension version") << "extension" << LINEERR_INCOMPATIBLEEXTVERSION;
        QTest::newRow("owner privilege") << "owner" << LINEERR_OPERATIONFAILED;
        QTest::newRow("the provider cannot open the device") << "provider" << LINEERR_OPERATIONFAILED;
    }

    void openRefuses() {
        QFETCH(QString, fault);
        QFETCH(std::int32_t, result);
        m_line->setOpenFails(fault == "provider");
        HLINEAPP app = 0;
        std::uint32_t count = 0;
        QCOMPARE(lineInitialize(&app, nullptr, record, nullptr, &count), 0);
        HLINE line = 0;
        QCOMPARE(lineOpen(fault == "app" ? app + 1 : app, fault == "device" ? 1 : 0,
                          fault == "pointer" ? nullptr : &line, fault == "version" ? 0x00020000 : 0x00010004,
                          fault == "extension" ? 1 : 0, 0, fault == "owner" ? 0x4 : LINECALLPRIVILEGE_MONITOR,
                          LINEMEDIAMODE_DATAMODEM, nullptr),
                 result);
        QCOMPARE(line, 0u);
        QVERIFY(!m_line->isOpen());
        QCOMPARE(lineShutdown(app), 0);
    }

    void onlyOneLineOpens() {
        OpenLine open;
        QCOMPARE(open.result, 0);
        QVERIFY(open.line != 0);
        HLINE second = 0;
        QCOMPARE(lineOpen(open.app, 0, &second, 0x00010004, 0, 0, LINECALLPRIVILEGE_MONITOR, 0, nullptr),
                 LINEERR_OPERATIONFAILED);
        QCOMPARE(lineClose(open.line + 1), LINEERR_INVALLINEHANDLE);
        QCOMPARE(lineClose(open.line), 0);
        QCOMPARE(lineClose(open.line), LINEERR_INVALLINEHANDLE);
        open.line = 0;
    }

    void messagesArriveThroughTheEventLoopInOrder() {
        OpenLine open(0x55);
        QCOMPARE(open.result, 0);
        const std::vector<LineProvider::Event> raised{
            {LINE_CALLSTATE, 7, LINECALLSTATE_PROCEEDING, 0, LINECALLPRIVILEGE_MONITOR},
            {LINE_CALLSTATE, 7, LINECALLSTATE_CONNECTED},
            {LINE_CALLSTATE, 0, LINECALLSTATE_IDLE},
            {LINE_CALLSTATE, 9, LINECALLSTATE_DISCONNECTED, 4, 5},
            {LINE_CLOSE, 0, 0},
            {12, 7, 1, 2, 3},
        };
        for (const auto& event : raised)
            inCall([&] {
                m_line->raise(event);
                return 0;
            });
        QVERIFY(delivered.empty());
        QTRY_COMPARE(delivered.size(), raised.size());
        QVERIFY(!calledInside);
        const std::vector<Delivery> expected{
            {7, LINE_CALLSTATE, 0x55, LINECALLSTATE_PROCEEDING, 0, LINECALLPRIVILEGE_MONITOR},
            {7, LINE_CALLSTATE, 0x55, LINECALLSTATE_CONNECTED, 0, 0},
            {0, LINE_CALLSTATE, 0x55, LINECALLSTATE_IDLE, 0, 0},
            {9, LINE_CALLSTATE, 0x55, LINECALLSTATE_DISCONNECTED, 4, 5},
            {open.line, LINE_CLOSE, 0x55, 0, 0, 0},
            {7, 12, 0x55, 1, 2, 3},
        };
        QVERIFY(delivered == expected);
    }

    void theCallbackMayCallBack() {
        OpenLine open;
        m_line->setApplicationName(7, "pon");
        std::int32_t infoResult = -1, deallocateResult = -1;
        onDelivery = [&](const Delivery& d) {
            QByteArray info(1024, '\0');
            const std::uint32_t size = 1024;
            std::memcpy(info.data(), &size, sizeof size);
            infoResult = lineGetCallInfo(d.device, info.data());
            deallocateResult = lineDeallocateCall(d.device);
        };
        m_line->callState(7, LINECALLSTATE_IDLE);
        QTRY_COMPARE(delivered.size(), std::size_t(1));
        QCOMPARE(infoResult, 0);
        QCOMPARE(deallocateResult, 0);
        QCOMPARE(lineDeallocateCall(7), LINEERR_INVALCALLHANDLE);
    }

    void nothingIsDeliveredAfter_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("lineClose") << "lineClose";
        QTest::newRow("lineShutdown") << "lineShutdown";
        QTest::newRow("a new provider") << "setLineProvider";
        QTest::newRow("lineShutdown inside the callback") << "callback";
    }

    void nothingIsDeliveredAfter() {
        QFETCH(QString, step);
        auto open = std::make_unique<OpenLine>();
        m_line->callState(7, LINECALLSTATE_PROCEEDING);
        m_line->callState(7, LINECALLSTATE_CONNECTED);
        if (step == "lineClose") {
            QCOMPARE(lineClose(open->line), 0);
            open->line = 0;
        } else if (step == "lineShutdown") {
            QCOMPARE(lineShutdown(open->app), 0);
            open->app = open->line = 0;
        } else if (step == "setLineProvider") {
            m_line = ScriptedLineProvider::install();
            open->app = open->line = 0;
        } else {
            onDelivery = [&](const Delivery&) {
                lineShutdown(open->app);
                open->app = open->line = 0;
            };
        }
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(delivered.size(), std::size_t(step == "callback" ? 1 : 0));
        // The provider no longer has a line to raise anything on.
        m_line->callState(7, LINECALLSTATE_IDLE);
        QCoreApplication::processEvents();
        QCOMPARE(delivered.size(), std::size_t(step == "callback" ? 1 : 0));
    }

    void callInfo_data() {
        QTest::addColumn<std::uint32_t>("totalSize");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<std::int32_t>("result");
        QTest::addColumn<std::uint32_t>("neededSize"); // 0xAAAAAAAA: not written
        QTest::addColumn<std::uint32_t>("usedSize");
        QTest::addColumn<QByteArray>("readName");

        const std::uint32_t untouched = 0xAAAAAAAA;
        QTest::newRow("the monitor's 1024 bytes")
            << 1024u << QByteArray("pon") << 0 << 300u << 300u << QByteArray("pon");
        QTest::newRow("no name") << 1024u << QByteArray() << 0 << 296u << 296u << QByteArray();
        QTest::newRow("control characters are dropped")
            << 1024u << QByteArray("p\x01o\n\x7fn\x1b") << 0 << 300u << 300u << QByteArray("pon");
        QTest::newRow("exactly room for the name")
            << 300u << QByteArray("pon") << 0 << 300u << 300u << QByteArray("pon");
        QTest::newRow("one byte short of the name") << 299u << QByteArray("pon") << 0 << 300u << 296u << QByteArray();
        QTest::newRow("the fixed part only") << 296u << QByteArray("pon") << 0 << 300u << 296u << QByteArray();
        QTest::newRow("smaller than the fixed part")
            << 295u << QByteArray("pon") << LINEERR_STRUCTURETOOSMALL << 300u << untouched << QByteArray();
        QTest::newRow("room for the needed size only")
            << 8u << QByteArray("pon") << LINEERR_STRUCTURETOOSMALL << 300u << untouched << QByteArray();
        QTest::newRow("no room for the needed size")
            << 7u << QByteArray("pon") << LINEERR_STRUCTURETOOSMALL << untouched << untouched << QByteArray();
        QTest::newRow("a size of 0") << 0u << QByteArray("pon") << LINEERR_STRUCTURETOOSMALL << untouched << untouched
                                     << QByteArray();
    }

    void callInfo() {
        QFETCH(std::uint32_t, totalSize);
        QFETCH(QByteArray, name);
        QFETCH(std::int32_t, result);
        QFETCH(std::uint32_t, neededSize);
        QFETCH(std::uint32_t, usedSize);
        QFETCH(QByteArray, readName);
        OpenLine open;
        m_line->setApplicationName(7, name);
        QByteArray info(1100, '\xAA');
        std::memcpy(info.data(), &totalSize, sizeof totalSize);
        const QByteArray before = info;
        QCOMPARE(lineGetCallInfo(7, info.data()), result);
        QCOMPARE(field(info, LINECALLINFO_dwTotalSize), totalSize);
        QCOMPARE(field(info, LINECALLINFO_dwNeededSize), neededSize);
        QCOMPARE(field(info, LINECALLINFO_dwUsedSize), usedSize);
        const std::uint32_t written = result == 0 ? usedSize : neededSize == 0xAAAAAAAA ? 4 : 8;
        QCOMPARE(info.mid(written), before.mid(written));
        if (result != 0)
            return;
        QCOMPARE(field(info, LINECALLINFO_hLine), open.line);
        QCOMPARE(field(info, LINECALLINFO_dwMediaMode), LINEMEDIAMODE_DATAMODEM);
        QCOMPARE(field(info, LINECALLINFO_dwAppNameSize), std::uint32_t(readName.isEmpty() ? 0 : readName.size() + 1));
        if (readName.isEmpty()) {
            QCOMPARE(field(info, LINECALLINFO_dwAppNameOffset), 0u);
        } else {
            const std::uint32_t offset = field(info, LINECALLINFO_dwAppNameOffset);
            QCOMPARE(offset, LINECALLINFO_FixedSize);
            QCOMPARE(QByteArray(info.constData() + offset), readName);
        }
    }

    void callInfoRefuses() {
        OpenLine open;
        QByteArray info(1024, '\0');
        const std::uint32_t size = 1024;
        std::memcpy(info.data(), &size, sizeof size);
        QCOMPARE(lineGetCallInfo(7, info.data()), LINEERR_INVALCALLHANDLE);
        QCOMPARE(lineGetCallInfo(0, info.data()), LINEERR_INVALCALLHANDLE);
        m_line->callState(7, LINECALLSTATE_CONNECTED);
        QCOMPARE(lineGetCallInfo(7, nullptr), LINEERR_INVALPOINTER);
        QCOMPARE(lineGetCallInfo(7, info.data()), 0);
        m_line->setCallsUnknown(true);
        QCOMPARE(lineGetCallInfo(7, info.data()), LINEERR_INVALCALLHANDLE);
        m_line->setCallsUnknown(false);
        QCOMPARE(lineDeallocateCall(7), 0);
        QCOMPARE(lineGetCallInfo(7, info.data()), LINEERR_INVALCALLHANDLE);
    }

    void everyCallIsLogged() {
        {
            OpenLine open;
            m_line->callState(7, LINECALLSTATE_CONNECTED);
            QByteArray info(1024, '\0');
            lineGetCallInfo(7, info.data());
            lineDeallocateCall(7);
        }
        lineShutdown(12345);
        QCOMPARE(m_line->log(),
                 QStringList({"lineInitialize", "lineNegotiateAPIVersion", "lineOpen", "lineGetCallInfo 7",
                              "lineDeallocateCall 7", "lineClose", "lineShutdown", "lineShutdown"}));
        QCOMPARE(m_line->count("lineShutdown"), 2);
    }

    void theKernelProviderIsTheDefault() {
        setLineProvider(nullptr);
        QVERIFY(dynamic_cast<ScriptedLineProvider*>(currentLineProvider()) == nullptr);
        // The routing socket opens without privileges.
        OpenLine open;
        QCOMPARE(open.result, 0);
        QVERIFY(open.line != 0);
    }

    void linkTracker_data() {
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("calls");

        const QString ppp = QStringLiteral("ppp*");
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
        QTest::newRow("a connected link that stops running only stays connected")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 ppp0 up-carrier", "new 3 ppp0 connected"}
            << "a ppp0 connected";
        QTest::newRow("a proceeding link that is deleted")
            << ppp << QStringList{"new 3 ppp0 down", "del 3"} << "a ppp0 proceeding, a ppp0 idle";
        QTest::newRow("a proceeding link that was up and is set down")
            << ppp << QStringList{"new 3 ppp0 down", "new 3 ppp0 up-running", "new 3 ppp0 down"}
            << "a ppp0 proceeding, a ppp0 idle";
        QTest::newRow("a proceeding link that stays down keeps proceeding")
            << ppp << QStringList{"new 3 ppp0 down", "new 3 ppp0 down-multicast"} << "a ppp0 proceeding";
        QTest::newRow("a link that reconnects is a new call")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 ppp0 up", "new 3 ppp0 connected"}
            << "a ppp0 connected, a ppp0 idle, b ppp0 connected";
        QTest::newRow("a link set up again after failing proceeds as a new call")
            << ppp << QStringList{"new 3 ppp0 up", "new 3 ppp0 down", "new 3 ppp0 down", "new 3 ppp0 up"}
            << "a ppp0 proceeding, a ppp0 idle, b ppp0 proceeding";
        QTest::newRow("two links are two calls")
            << ppp << QStringList{"new 3 ppp0 down", "new 4 ppp1 connected", "new 3 ppp0 connected", "del 4"}
            << "a ppp0 proceeding, b ppp1 connected, a ppp0 connected, b ppp1 idle";
        QTest::newRow("links of other names are ignored")
            << ppp << QStringList{"new 4 tun5 connected", "new 5 eth0 down", "del 4", "del 5"} << "";
        QTest::newRow("a rename ends the call and starts another")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 ppp9 connected"}
            << "a ppp0 connected, a ppp0 idle, b ppp9 connected";
        QTest::newRow("a rename away from the patterns ends the call")
            << ppp << QStringList{"new 3 ppp0 connected", "new 3 tun5 connected", "new 3 tun5 down"}
            << "a ppp0 connected, a ppp0 idle";
        QTest::newRow("a rename into the patterns starts a call")
            << ppp << QStringList{"new 3 tun5 connected", "new 3 ppp0 connected"} << "a ppp0 connected";
        QTest::newRow("a nameless update of a known link")
            << ppp << QStringList{"new 3 ppp0 down", "new 3 - connected"} << "a ppp0 proceeding, a ppp0 connected";
        QTest::newRow("a nameless update of an unknown link is ignored")
            << ppp << QStringList{"new 3 - connected"} << "";
        QTest::newRow("an unknown link deleted") << ppp << QStringList{"del 9"} << "";
        QTest::newRow("a detached call says nothing more")
            << ppp << QStringList{"new 3 ppp0 connected", "detach a", "new 3 ppp0 connected", "new 3 ppp0 up", "del 3"}
            << "a ppp0 connected";
        QTest::newRow("a link detached while connected and connected again is a new call")
            << ppp << QStringList{"new 3 ppp0 connected", "detach a", "new 3 ppp0 up", "new 3 ppp0 connected"}
            << "a ppp0 connected, b ppp0 connected";
        QTest::newRow("a resync drops the links the dump no longer lists")
            << ppp << QStringList{"new 3 ppp0 connected", "new 4 ppp1 down", "resync", "new 4 ppp1 down", "end resync"}
            << "a ppp0 connected, b ppp1 proceeding, a ppp0 idle";
        QTest::newRow("a resync keeps a link changed while it runs")
            << ppp << QStringList{"new 3 ppp0 connected", "resync", "new 3 ppp0 connected", "end resync"}
            << "a ppp0 connected";
        QTest::newRow("a resync finds what was missed")
            << ppp
            << QStringList{"new 3 ppp0 connected", "resync", "new 3 ppp0 up", "new 5 ppp1 connected", "end resync"}
            << "a ppp0 connected, a ppp0 idle, b ppp1 connected";
        QTest::newRow("patterns from the settings file")
            << "ppp*, wwan?" << QStringList{"new 5 wwan0 connected", "new 6 wwan10 connected", "new 3 ppp0 down"}
            << "a wwan0 connected, b ppp0 proceeding";
    }

    void linkTracker() {
        QFETCH(QString, patterns);
        QFETCH(QStringList, steps);
        QFETCH(QString, calls);
        LinkTracker tracker{LinePatterns(LinePatterns::parseValue(patterns.toLatin1()))};
        CallLog log;
        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            if (words[0] == "new" || words[0] == "del") {
                log.add(tracker.update(linkMessage(words)));
            } else if (words[0] == "resync") {
                tracker.beginResync();
            } else if (words[0] == "end") {
                log.add(tracker.endResync());
            } else if (words[0] == "detach") {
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

    // The dumps read after the socket lost changes: only a whole one ends the links it left out.
    void linkFeed_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("calls");

        const QStringList twoLinks{"new 3 ppp0 connected", "new 4 ppp1 connected"};
        QTest::newRow("a whole dump ends the links it left out")
            << twoLinks + QStringList{"dump", "listed 4 ppp1 connected", "done"}
            << "a ppp0 connected, b ppp1 connected, a ppp0 idle";
        QTest::newRow("a dump marked interrupted at its end ends nothing and is read again")
            << twoLinks + QStringList{"dump", "listed 4 ppp1 connected", "done interrupted",
                                      "dump", "listed 3 ppp0 connected", "listed 4 ppp1 connected",
                                      "done"}
            << "a ppp0 connected, b ppp1 connected, dump now";
        QTest::newRow("a dump interrupted on the way ends nothing and is read again")
            << twoLinks +
                   QStringList{"dump", "listed 4 ppp1 connected interrupted", "done", "dump", "listed 4 ppp1 connected",
                               "done"}
            << "a ppp0 connected, b ppp1 connected, dump now, a ppp0 idle";
        QTest::newRow("a dump that ends in an error is asked for again")
            << twoLinks + QStringList{"dump", "error", "dump", "listed 3 ppp0 connected", "done"}
            << "a ppp0 connected, b ppp1 connected, dump later, b ppp1 idle";
        QTest::newRow("changes lost while a dump is read ask for another one")
            << twoLinks + QStringList{"dump", "dump", "listed 3 ppp0 connected", "listed 4 ppp1 connected", "done"}
            << "a ppp0 connected, b ppp1 connected, dump now";
        QTest::newRow("the end of a dump that was lost")
            << twoLinks + QStringList{"dump", "lost", "done"} << "a ppp0 connected, b ppp1 connected";
    }

    void linkFeed() {
        QFETCH(QStringList, steps);
        QFETCH(QString, calls);
        LinkFeed feed;
        CallLog log;
        std::uint32_t sequence = 0; // of the last dump asked for
        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            LinkFeed::Result result;
            if (words[0] == "new" || words[0] == "del") {
                result = feed.handle(linkMessage(words));
            } else if (words[0] == "listed") {
                result = feed.handle(linkMessage(words, sequence));
            } else if (words[0] == "dump") {
                if (const std::uint32_t next = feed.startDump())
                    sequence = next;
            } else if (words[0] == "lost") {
                feed.dumpLost();
            } else {
                LinkMessage end;
                end.type = words[0] == "error" ? LinkMessage::Type::Error : LinkMessage::Type::Done;
                end.sequence = sequence;
                end.error = words[0] == "error" ? -EBUSY : 0;
                end.dumpInterrupted = words.endsWith(QStringLiteral("interrupted"));
                result = feed.handle(end);
            }
            log.add(result.events);
            if (QTest::currentTestFailed())
                return;
            if (result.next != LinkFeed::Next::Nothing)
                log.seen << (result.next == LinkFeed::Next::DumpNow ? "dump now" : "dump later");
        }
        QCOMPARE(log.seen.join(QStringLiteral(", ")), calls);
    }

    void callHandlesAreNeverReused() {
        std::set<std::uint32_t> handles;
        for (int i = 0; i < 3; ++i) {
            LinkTracker tracker;
            LinkMessage message;
            message.type = LinkMessage::Type::NewLink;
            message.ifindex = 3;
            message.name = "ppp0";
            const auto events = tracker.update(message);
            QCOMPARE(events.size(), std::size_t(1));
            QVERIFY(handles.insert(events[0].call).second);
        }
    }

    void linePatternsFile_data() {
        // null: no file; "<dir>": a folder in its place; "<fifo>": a named pipe that offers a file
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("patterns");
        QTest::newRow("no file") << QByteArray() << "ppp*";
        QTest::newRow("a folder in its place") << QByteArray("<dir>") << "ppp*";
        QTest::newRow("a named pipe in its place") << QByteArray("<fifo>") << "ppp*";
        QTest::newRow("more than 64 KiB") << QByteArray("[Line]\nPatterns=wwan*\n" + QByteArray(65536, ';')) << "ppp*";
        QTest::newRow("a mobile modem too") << QByteArray("[Line]\nPatterns=ppp*,wwan*\n") << "ppp*,wwan*";
        QTest::newRow("blanks and CR LF") << QByteArray("[Line]\r\n  Patterns = ppp* ,  wwan* \r\n") << "ppp*,wwan*";
        QTest::newRow("comments, other sections, any case")
            << QByteArray("[Other]\nPatterns=eth*\n; wwan for the stick\n# note\n[line]\npatterns=wwan*\n") << "wwan*";
        QTest::newRow("the last Patterns line counts") << QByteArray("[Line]\nPatterns=a*\nPatterns=b*\n") << "b*";
        QTest::newRow("an empty value") << QByteArray("[Line]\nPatterns=\n") << "ppp*";
        QTest::newRow("unusable patterns are left out")
            << QByteArray("[Line]\nPatterns=a b, x/y, ,ppp[0-3]\n") << "ppp[0-3]";
        QTest::newRow("no usable pattern") << QByteArray("[Line]\nPatterns=a b, x/y\n") << "ppp*";
        QTest::newRow("a key outside the section") << QByteArray("Patterns=wwan*\n") << "ppp*";
        QTest::newRow("binary noise") << QByteArray("\x00\xff[Line\x01]=\n\x7f", 9) << "ppp*";
    }

    void linePatternsFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, patterns);
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        const QString file = env.settingsDir() + QStringLiteral("/telephony.ini");
        const QByteArray path = QFile::encodeName(file);
        std::thread writer;
        if (content == "<dir>") {
            QDir().mkpath(file);
        } else if (content == "<fifo>") {
            // A writer that waits for a reader: reading the pipe at all would find patterns in it,
            // and with no writer a blocking open would never return.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
            std::signal(SIGPIPE, SIG_IGN);
            writer = std::thread([path] {
                const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
                if (fd < 0)
                    return;
                const QByteArray text = "[Line]\nPatterns=wwan*\n";
                [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
                ::close(fd);
            });
        } else if (!content.isNull()) {
            TestEnv::write(file, content);
        }
        const QString loaded = QString::fromLatin1(LinePatterns::load().patterns().join(','));
        if (writer.joinable()) {
            // Lets the writer go if it is still waiting for a reader.
            const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            writer.join();
            ::close(reader);
        }
        QCOMPARE(loaded, patterns);
    }

    void linePatternsMatch_data() {
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("ppp0") << "ppp*" << QByteArray("ppp0") << true;
        QTest::newRow("ppp alone") << "ppp*" << QByteArray("ppp") << true;
        QTest::newRow("tun5") << "ppp*" << QByteArray("tun5") << false;
        QTest::newRow("a name that only contains ppp") << "ppp*" << QByteArray("xppp0") << false;
        QTest::newRow("a range") << "ppp[0-3]" << QByteArray("ppp4") << false;
        QTest::newRow("one of several") << "ppp*,wwan?" << QByteArray("wwan0") << true;
    }

    void linePatternsMatch() {
        QFETCH(QString, patterns);
        QFETCH(QByteArray, name);
        QFETCH(bool, matches);
        QCOMPARE(LinePatterns(LinePatterns::parseValue(patterns.toLatin1())).matches(name), matches);
    }
};

QTEST_GUILESS_MAIN(tst_Tapi)
#include "tst_Tapi.moc"
