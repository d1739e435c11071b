// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/KernelLineProvider.h"
#include "platform/line/Tapi.h"
#include "support/ScriptedLineProvider.h"

#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace platform::tapi;

namespace {

// The six callback arguments in their order. The defaulted comparison lets a test check the whole
// sequence of deliveries at once.
struct Delivery {
    std::uint32_t device, message, instance, param1, param2, param3;
    bool operator==(const Delivery&) const = default;
};

// The callback is a plain function without a pointer to a test object, so what it records has to
// be global. init() empties these before each test; otherwise a test would see the deliveries of
// the one before.
std::vector<Delivery> delivered;
// Set while a test is inside one of the telephony calls, to catch a callback made from there.
bool insideCall = false;
bool calledInside = false;
// Lets a test act from within the callback. The functions set here capture the test's local
// variables, so init() resets it before the next test can receive anything.
std::function<void(const Delivery&)> onDelivery;

void record(std::uint32_t hDevice, std::uint32_t dwMsg, std::uint32_t dwCallbackInstance, std::uint32_t dwParam1,
            std::uint32_t dwParam2, std::uint32_t dwParam3) {
    // A delivery made while a test is still inside a call is merely noted here and checked later,
    // so that the test itself reports the failure.
    if (insideCall)
        calledInside = true;
    const Delivery d{hDevice, dwMsg, dwCallbackInstance, dwParam1, dwParam2, dwParam3};
    // Stored before the hook runs, so a delivery still counts when the hook shuts the line down.
    // The hook gets the local copy and not an element of the vector.
    delivered.push_back(d);
    if (onDelivery)
        onDelivery(d);
}

// Marks the time during which no callback may arrive. The result is kept in a variable so that the
// flag can be cleared after the call, which means the function has to return something: callers
// with nothing to return give 0.
template <typename F> auto inCall(F&& f) {
    insideCall = true;
    auto result = f();
    insideCall = false;
    return result;
}

// The monitor's start-up: initialise, negotiate, open.
struct OpenLine {
    // Holds the layer by reference, so the layer must outlive this object unless both handles have
    // been set to 0 first.
    Telephony& telephony;
    HLINEAPP app = 0;
    HLINE line = 0;
    std::int32_t result = -1;

    explicit OpenLine(Telephony& layer, std::uint32_t callbackInstance = 0) : telephony(layer) {
        std::uint32_t devices = 0;
        // The result is that of the first step that fails, and the later steps are then skipped. A
        // test checks just this one value to know that the line is open.
        result = telephony.lineInitialize(&app, nullptr, record, nullptr, &devices);
        if (result != 0)
            return;
        std::uint32_t version = 0;
        LINEEXTENSIONID extension;
        result = telephony.lineNegotiateAPIVersion(app, 0, 0x00010000, 0x10000000, &version, &extension);
        // Opening is run through inCall to catch a provider that would report its calls to the
        // application before lineOpen has returned.
        if (result == 0)
            result = inCall([&] {
                return telephony.lineOpen(app, 0, &line, version, 0, callbackInstance, LINECALLPRIVILEGE_MONITOR,
                                          LINEMEDIAMODE_DATAMODEM, nullptr);
            });
    }
    // The line is closed before the application that owns it. A handle of 0 is skipped, so a test
    // that closes something itself has to set the handle to 0 to avoid a second call on a dead
    // one.
    ~OpenLine() {
        if (line)
            telephony.lineClose(line);
        if (app)
            telephony.lineShutdown(app);
    }
};

// Reads a number from the record by its byte offset. The copy makes it independent of how the
// bytes are aligned.
std::uint32_t field(const QByteArray& record, std::uint32_t offset) {
    std::uint32_t value;
    std::memcpy(&value, record.constData() + offset, sizeof value);
    return value;
}

} // namespace

class tst_Tapi : public QObject {
    Q_OBJECT

    std::shared_ptr<Telephony> m_tapi;
    // Points to the provider inside the layer that m_tapi holds, so the two are replaced together
    // in newLayer(). It must not be used for an earlier layer.
    ScriptedLineProvider* m_line = nullptr;

    void newLayer() {
        const ScriptedLine scripted = scriptedLine();
        m_tapi = scripted.telephony;
        m_line = scripted.provider;
    }

private Q_SLOTS:
    // Qt Test calls this before each data row as well as before each plain test, so every row
    // starts with a layer that has no application, no line and no calls.
    void init() {
        newLayer();
        delivered.clear();
        calledInside = false;
        onDelivery = nullptr;
    }

    // Runs whatever is still queued when a test ends, also after a failed one, so that it cannot
    // show up among the deliveries of the next test.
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
        // Neither row expects 99, so the value shows whether the count was written, which matters
        // for the row with no devices.
        std::uint32_t count = 99;
        QCOMPARE(m_tapi->lineInitialize(&app, nullptr, record, nullptr, &count), 0);
        QVERIFY(app != 0);
        QCOMPARE(count, devices);
        QCOMPARE(m_tapi->lineShutdown(app), 0);
        // The handle is dead after the first shutdown; using it again is an error and not silently
        // accepted.
        QCOMPARE(m_tapi->lineShutdown(app), LINEERR_INVALAPPHANDLE);
    }

    // The application handle, the callback and the device count are all required. The second
    // argument and the application name are null in the calls that succeed, so they may be left
    // out.
    void initializeRefuses() {
        HLINEAPP app = 0;
        std::uint32_t count = 0;
        QCOMPARE(m_tapi->lineInitialize(nullptr, nullptr, record, nullptr, &count), LINEERR_INVALPOINTER);
        QCOMPARE(m_tapi->lineInitialize(&app, nullptr, nullptr, nullptr, &count), LINEERR_INVALPOINTER);
        QCOMPARE(m_tapi->lineInitialize(&app, nullptr, record, nullptr, nullptr), LINEERR_INVALPOINTER);

        // Succeeds right after three refusals, which shows that a refused call leaves no
        // half-initialised application behind.
        QCOMPARE(m_tapi->lineInitialize(&app, nullptr, record, nullptr, &count), 0);
        HLINEAPP second = 0;
        // One layer serves one application at a time. The second gets in after the first has shut
        // down, and with a different handle, so that an old handle cannot act on the new
        // application.
        QCOMPARE(m_tapi->lineInitialize(&second, nullptr, record, nullptr, &count), LINEERR_OPERATIONFAILED);
        QCOMPARE(m_tapi->lineShutdown(app), 0);
        QCOMPARE(m_tapi->lineInitialize(&second, nullptr, record, nullptr, &count), 0);
        QVERIFY(second != 0 && second != app);
        QCOMPARE(m_tapi->lineShutdown(second), 0);
    }

    void negotiation_data() {
        QTest::addColumn<std::uint32_t>("devices");
        QTest::addColumn<std::uint32_t>("device");
        QTest::addColumn<std::uint32_t>("low");
        QTest::addColumn<std::uint32_t>("high");
        QTest::addColumn<std::int32_t>("result");
        QTest::addColumn<std::uint32_t>("version");
        // The high word of a version is the major number and the low word the minor one, so
        // 0x00010004 is 1.4. The answer is the highest supported version within the caller's
        // range, not the top of that range.
        QTest::newRow("the monitor's range gives 1.4") << 1u << 0u << 0x00010000u << 0x10000000u << 0 << 0x00010004u;
        QTest::newRow("exactly 1.3") << 1u << 0u << 0x00010003u << 0x00010003u << 0 << 0x00010003u;
        QTest::newRow("up to 1.4") << 1u << 0u << 0x00010000u << 0x00010004u << 0 << 0x00010004u;
        QTest::newRow("only newer versions")
            << 1u << 0u << 0x00020000u << 0x00030000u << LINEERR_INCOMPATIBLEAPIVERSION << 0u;
        QTest::newRow("only older versions")
            << 1u << 0u << 0x00010000u << 0x00010002u << LINEERR_INCOMPATIBLEAPIVERSION << 0u;
        // The lower bound is above the upper one. Each is a supported version by itself, but no
        // version lies between them.
        QTest::newRow("an empty range") << 1u << 0u << 0x00010004u << 0x00010003u << LINEERR_INCOMPATIBLEAPIVERSION
                                        << 0u;
        // Device numbers start at 0, so with one device number 1 is already outside.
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
        QCOMPARE(m_tapi->lineInitialize(&app, nullptr, record, nullptr, &count), 0);
        std::uint32_t negotiated = 0;
        LINEEXTENSIONID extension;
        // Filled with a pattern first, so that the zeros checked after a success must have been
        // written by the call. They say that there are no extensions.
        std::memset(&extension, 0xAA, sizeof extension);
        QCOMPARE(m_tapi->lineNegotiateAPIVersion(app, device, low, high, &negotiated, &extension), result);
        QCOMPARE(negotiated, version);
        if (result == 0)
            QCOMPARE(extension.dwExtensionID0 | extension.dwExtensionID1 | extension.dwExtensionID2 |
                         extension.dwExtensionID3,
                     0u);
        // The order of the checks shows in these two calls. A wrong application handle is reported
        // even with no devices; a missing device comes before the null pointer, and the null
        // pointer before an unsuitable version range.
        QCOMPARE(m_tapi->lineNegotiateAPIVersion(app + 1, 0, low, high, &negotiated, &extension),
                 LINEERR_INVALAPPHANDLE);
        QCOMPARE(m_tapi->lineNegotiateAPIVersion(app, 0, low, high, nullptr, &extension),
                 devices ? LINEERR_INVALPOINTER : LINEERR_BADDEVICEID);
        m_tapi->lineShutdown(app);
    }

    // Each row spoils one argument, or the provider, and leaves the rest valid, so the expected
    // code belongs to that one fault.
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
        QCOMPARE(m_tapi->lineInitialize(&app, nullptr, record, nullptr, &count), 0);
        HLINE line = 0;
        // A fault that matches none of the conditions would give a fully valid call. That is how
        // the "provider" row works: its fault lies in the provider, set above, and not in the
        // arguments.
        QCOMPARE(m_tapi->lineOpen(fault == "app" ? app + 1 : app, fault == "device" ? 1 : 0,
                                  fault == "pointer" ? nullptr : &line, fault == "version" ? 0x00020000 : 0x00010004,
                                  fault == "extension" ? 1 : 0, 0, fault == "owner" ? 0x4 : LINECALLPRIVILEGE_MONITOR,
                                  LINEMEDIAMODE_DATAMODEM, nullptr),
                 result);
        // After a refusal the handle is still 0 and the provider has nothing open, so there is
        // nothing for the caller to close. The application is unaffected and can be shut down
        // normally.
        QCOMPARE(line, 0u);
        QVERIFY(!m_line->isOpen());
        QCOMPARE(m_tapi->lineShutdown(app), 0);
    }

    void onlyOneLineOpens() {
        OpenLine open(*m_tapi);
        QCOMPARE(open.result, 0);
        QVERIFY(open.line != 0);
        HLINE second = 0;
        // Refused although the arguments are valid, because the first line is still open.
        QCOMPARE(m_tapi->lineOpen(open.app, 0, &second, 0x00010004, 0, 0, LINECALLPRIVILEGE_MONITOR, 0, nullptr),
                 LINEERR_OPERATIONFAILED);
        QCOMPARE(m_tapi->lineClose(open.line + 1), LINEERR_INVALLINEHANDLE);
        QCOMPARE(m_tapi->lineClose(open.line), 0);
        QCOMPARE(m_tapi->lineClose(open.line), LINEERR_INVALLINEHANDLE);
        // Tells the destructor of OpenLine that the line is already closed.
        open.line = 0;
    }

    void messagesArriveThroughTheEventLoopInOrder() {
        // The instance value is the application's own; it must come back unchanged in each
        // delivery.
        OpenLine open(*m_tapi, 0x55);
        QCOMPARE(open.result, 0);
        // Message, call handle and up to three parameters; those left out are 0. Besides call
        // states there is a LINE_CLOSE without a call and a message 12, which must be passed on
        // like the others.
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
        // Raising an event just queues it. The deliveries start when QTRY_COMPARE below lets the
        // event loop run.
        QVERIFY(delivered.empty());
        QTRY_COMPARE(delivered.size(), raised.size());
        QVERIFY(!calledInside);
        // The first argument is the call's handle, except for LINE_CLOSE, which concerns the line
        // and carries the line's handle. A call handle of 0 in a call state is passed on as 0 and
        // not replaced in that way.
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
        OpenLine open(*m_tapi);
        m_line->setApplicationName(7, "pon");
        std::int32_t infoResult = -1, deallocateResult = -1;
        // What a monitor does on such a message: it reads the call's details and then gives up the
        // handle, both before the callback returns. The layer must therefore be ready for calls
        // while it is delivering.
        onDelivery = [&](const Delivery& d) {
            QByteArray info(1024, '\0');
            const std::uint32_t size = 1024;
            std::memcpy(info.data(), &size, sizeof size);
            infoResult = m_tapi->lineGetCallInfo(d.device, info.data());
            deallocateResult = m_tapi->lineDeallocateCall(d.device);
        };
        // A call that has gone idle is still known until the application deallocates it; otherwise
        // the two calls in the callback would fail.
        m_line->callState(7, LINECALLSTATE_IDLE);
        QTRY_COMPARE(delivered.size(), std::size_t(1));
        QCOMPARE(infoResult, 0);
        QCOMPARE(deallocateResult, 0);
        QCOMPARE(m_tapi->lineDeallocateCall(7), LINEERR_INVALCALLHANDLE);
    }

    void nothingIsDeliveredAfter_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("lineClose") << "lineClose";
        QTest::newRow("lineShutdown") << "lineShutdown";
        QTest::newRow("the layer goes") << "layer";
        QTest::newRow("lineShutdown inside the callback") << "callback";
    }

    void nothingIsDeliveredAfter() {
        QFETCH(QString, step);
        auto open = std::make_unique<OpenLine>(*m_tapi);
        // Two messages are waiting when the step is taken. For the first three steps both must be
        // discarded; for the callback step the second one must be.
        m_line->callState(7, LINECALLSTATE_PROCEEDING);
        m_line->callState(7, LINECALLSTATE_CONNECTED);
        if (step == "lineClose") {
            QCOMPARE(m_tapi->lineClose(open->line), 0);
            open->line = 0;
        } else if (step == "lineShutdown") {
            QCOMPARE(m_tapi->lineShutdown(open->app), 0);
            open->app = open->line = 0;
        } else if (step == "layer") {
            // The handles are cleared before the layer is replaced, since the OpenLine object
            // still refers to the old one and its destructor would otherwise call into a destroyed
            // layer.
            open->app = open->line = 0;
            newLayer();
        } else {
            // Runs during the first delivery. The second message is already queued at that point
            // and must not follow, which gives the count of 1 below.
            onDelivery = [&](const Delivery&) {
                m_tapi->lineShutdown(open->app);
                open->app = open->line = 0;
            };
        }
        // Gives posted events and timers of zero length their turn, so that an empty list means
        // that nothing was sent and not that nothing had time to arrive.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(delivered.size(), std::size_t(step == "callback" ? 1 : 0));
        // The provider no longer has a line to raise anything on.
        m_line->callState(7, LINECALLSTATE_IDLE);
        QCoreApplication::processEvents();
        QCOMPARE(delivered.size(), std::size_t(step == "callback" ? 1 : 0));
    }

    // The fixed part takes 296 bytes and the name is stored behind it with a terminator: "pon"
    // adds 3 + 1, which makes 300.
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
        QTest::newRow("format characters are dropped")
            << 1024u << QByteArray("\xe2\x80\xaep\xe2\x80\x8bon") << 0 << 300u << 300u << QByteArray("pon");
        QTest::newRow("exactly room for the name")
            << 300u << QByteArray("pon") << 0 << 300u << 300u << QByteArray("pon");
        // The name is left out whole and not cut short. The call still succeeds: 296 bytes used
        // against 300 needed tell the caller that a larger buffer would bring more.
        QTest::newRow("one byte short of the name") << 299u << QByteArray("pon") << 0 << 300u << 296u << QByteArray();
        QTest::newRow("the fixed part only") << 296u << QByteArray("pon") << 0 << 300u << 296u << QByteArray();
        // Below 296 bytes the call fails but still reports the needed size as long as that field
        // fits, that is from 8 bytes on. With 7 bytes nothing is written at all.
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
        OpenLine open(*m_tapi);
        // Giving the provider a name for call 7 is enough to make the handle known; no message has
        // to be raised or delivered first.
        m_line->setApplicationName(7, name);
        // Longer than the largest size in the rows and filled with a pattern, so that writes past
        // the stated size are seen. The first field is the caller's statement of how much room
        // there is.
        QByteArray info(1100, '\xAA');
        std::memcpy(info.data(), &totalSize, sizeof totalSize);
        const QByteArray before = info;
        QCOMPARE(m_tapi->lineGetCallInfo(7, info.data()), result);
        QCOMPARE(field(info, LINECALLINFO_dwTotalSize), totalSize);
        QCOMPARE(field(info, LINECALLINFO_dwNeededSize), neededSize);
        QCOMPARE(field(info, LINECALLINFO_dwUsedSize), usedSize);
        // How far the call may have written: up to the used size on success, and otherwise just
        // the total and needed sizes, 8 bytes, or the caller's own 4. Everything behind that must
        // be as before, even inside the stated size.
        const std::uint32_t written = result == 0 ? usedSize : neededSize == 0xAAAAAAAA ? 4 : 8;
        QCOMPARE(info.mid(written), before.mid(written));
        if (result != 0)
            return;
        QCOMPARE(field(info, LINECALLINFO_hLine), open.line);
        QCOMPARE(field(info, LINECALLINFO_dwMediaMode), LINEMEDIAMODE_DATAMODEM);
        // The size counts the terminator, so "pon" gives 4. Without a name both the size and the
        // offset are 0, not an offset to an empty string.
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
        OpenLine open(*m_tapi);
        QByteArray info(1024, '\0');
        const std::uint32_t size = 1024;
        std::memcpy(info.data(), &size, sizeof size);
        QCOMPARE(m_tapi->lineGetCallInfo(7, info.data()), LINEERR_INVALCALLHANDLE);
        QCOMPARE(m_tapi->lineGetCallInfo(0, info.data()), LINEERR_INVALCALLHANDLE);
        // The call becomes known as soon as the provider reports it; the message itself is still
        // waiting, as no event loop has run here.
        m_line->callState(7, LINECALLSTATE_CONNECTED);
        QCOMPARE(m_tapi->lineGetCallInfo(7, nullptr), LINEERR_INVALPOINTER);
        QCOMPARE(m_tapi->lineGetCallInfo(7, info.data()), 0);
        // The layer knows the call but the provider no longer does, and the provider's answer
        // decides. The handle itself survives that, as the successful deallocation below shows.
        m_line->setCallsUnknown(true);
        QCOMPARE(m_tapi->lineGetCallInfo(7, info.data()), LINEERR_INVALCALLHANDLE);
        m_line->setCallsUnknown(false);
        QCOMPARE(m_tapi->lineDeallocateCall(7), 0);
        QCOMPARE(m_tapi->lineGetCallInfo(7, info.data()), LINEERR_INVALCALLHANDLE);
    }

    void callCountersComeFromTheProvider() {
        OpenLine open(*m_tapi);
        LINECALLCOUNTERS counters;
        QCOMPARE(m_tapi->lineGetCallCounters(7, &counters), LINEERR_INVALCALLHANDLE);
        m_line->callState(7, LINECALLSTATE_CONNECTED);
        // A known call with a null pointer is LINEERR_INVALPOINTER. For an unknown call the handle
        // is reported, as above.
        QCOMPARE(m_tapi->lineGetCallCounters(7, nullptr), LINEERR_INVALPOINTER);
        // The provider counts nothing for it: no reading.
        QCOMPARE(m_tapi->lineGetCallCounters(7, &counters), LINEERR_OPERATIONFAILED);
        m_line->setCounters(7, {1'240'000'000, 86'300'000, 900'000, 700'000});
        QCOMPARE(m_tapi->lineGetCallCounters(7, &counters), 0);
        // The extra parentheses keep the commas of the braces from being taken as separators
        // between the macro's arguments.
        QCOMPARE(counters, (LINECALLCOUNTERS{1'240'000'000, 86'300'000, 900'000, 700'000}));
        QCOMPARE(m_tapi->lineDeallocateCall(7), 0);
        QCOMPARE(m_tapi->lineGetCallCounters(7, &counters), LINEERR_INVALCALLHANDLE);
    }

    // A receiver of whole messages gets an ended call's counters with the idle message, and none
    // with the others; the C callback's arguments are the same.
    void theIdleMessageCarriesTheCallsCounters() {
        std::vector<LineMessage> messages;
        HLINEAPP app = 0;
        std::uint32_t devices = 0;
        // This form of lineInitialize takes a function object that receives a LineMessage, and it
        // may capture local state. There is no module handle or application name to pass.
        QCOMPARE(m_tapi->lineInitialize(
                     &app, [&](const LineMessage& m) { messages.push_back(m); }, &devices),
                 0);
        std::uint32_t version = 0;
        LINEEXTENSIONID extension;
        QCOMPARE(m_tapi->lineNegotiateAPIVersion(app, 0, 0x00010000, 0x10000000, &version, &extension), 0);
        HLINE line = 0;
        QCOMPARE(
            m_tapi->lineOpen(app, 0, &line, version, 0, 5, LINECALLPRIVILEGE_MONITOR, LINEMEDIAMODE_DATAMODEM, nullptr),
            0);
        m_line->callState(7, LINECALLSTATE_CONNECTED);
        // Set before the idle state is raised, because the message has to carry the final reading
        // along: by the time it is delivered the provider may have nothing left for the call.
        m_line->setCounters(7, {5'000, 700, 50, 7});
        m_line->callState(7, LINECALLSTATE_IDLE);
        m_line->callState(8, LINECALLSTATE_IDLE); // counted by nobody
        QTRY_COMPARE(messages.size(), std::size_t(3));
        QCOMPARE(messages[0].device, 7u);
        QCOMPARE(messages[0].callbackInstance, 5u);
        QCOMPARE(messages[0].param1, LINECALLSTATE_CONNECTED);
        QVERIFY(!messages[0].counters);
        QCOMPARE(messages[1].param1, LINECALLSTATE_IDLE);
        QCOMPARE(messages[1].counters, std::optional<LINECALLCOUNTERS>(LINECALLCOUNTERS{5'000, 700, 50, 7}));
        // Call 8 has no counters at the provider. Its idle message is still delivered, with the
        // field empty and not filled with zeros that would look like a reading.
        QVERIFY(!messages[2].counters);
        m_tapi->lineClose(line);
        m_tapi->lineShutdown(app);
    }

    void countersNeedAnOpenLine() {
        LINECALLCOUNTERS counters;
        // The provider has figures for call 7, but with no line open the layer knows no calls, so
        // the handle is refused.
        m_line->setCounters(7, {1, 2, 3, 4});
        QCOMPARE(m_tapi->lineGetCallCounters(7, &counters), LINEERR_INVALCALLHANDLE);
    }

    void everyCallIsLogged() {
        {
            // The inner block ends the life of the OpenLine object, so that its closing calls are
            // in the log before the next one.
            OpenLine open(*m_tapi);
            m_line->callState(7, LINECALLSTATE_CONNECTED);
            // The total size is 0, so lineGetCallInfo fails here. It is logged all the same, as is
            // the shutdown below with a handle that was not given out.
            QByteArray info(1024, '\0');
            m_tapi->lineGetCallInfo(7, info.data());
            m_tapi->lineDeallocateCall(7);
        }
        m_tapi->lineShutdown(12345);
        QCOMPARE(m_line->log(),
                 QStringList({"lineInitialize", "lineNegotiateAPIVersion", "lineOpen", "lineGetCallInfo 7",
                              "lineDeallocateCall 7", "lineClose", "lineShutdown", "lineShutdown"}));
        QCOMPARE(m_line->count("lineShutdown"), 2);
    }

    void theKernelProviderIsTheSystems_data() {
        QTest::addColumn<bool>("system");
        QTest::newRow("the system's layer") << true;
        QTest::newRow("a layer given no provider") << false;
    }

    void theKernelProviderIsTheSystems() {
        QFETCH(bool, system);
        // A null provider does not leave the layer without one: it falls back to the kernel's
        // provider, the same kind the system's layer has.
        const std::shared_ptr<Telephony> telephony =
            system ? systemTelephony() : std::make_shared<Telephony>(std::unique_ptr<LineProvider>());
        QVERIFY(dynamic_cast<KernelLineProvider*>(&telephony->provider()) != nullptr);
        // The routing socket opens without privileges.
        OpenLine open(*telephony);
        QCOMPARE(open.result, 0);
        QVERIFY(open.line != 0);
    }

    // Each layer has its own application, line and calls.
    void layersAreApart() {
        OpenLine scripted(*m_tapi);
        QCOMPARE(scripted.result, 0);
        // Both layers use the same record function, so the shared list would show a message that
        // came through the wrong layer as a second entry.
        const std::shared_ptr<Telephony> other = std::make_shared<Telephony>(std::make_unique<ScriptedLineProvider>());
        OpenLine second(*other);
        QCOMPARE(second.result, 0);
        m_line->callState(7, LINECALLSTATE_CONNECTED);
        QTRY_COMPARE(delivered.size(), std::size_t(1));
        QCOMPARE(delivered[0].device, 7u);
        // The call raised on the first layer is unknown to the second, although both could use the
        // number 7 for calls of their own.
        QCOMPARE(other->lineDeallocateCall(7), LINEERR_INVALCALLHANDLE);
        QCOMPARE(m_tapi->lineDeallocateCall(7), 0);
    }
};

// The deliveries need an event loop but no display, and the QCoreApplication created here provides
// it.
QTEST_GUILESS_MAIN(tst_Tapi)
#include "tst_Tapi.moc"
