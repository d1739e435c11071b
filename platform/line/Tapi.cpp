// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/Tapi.h"

#include "platform/line/KernelLineProvider.h"
#include "platform/line/LineProvider.h"
#include "platform/line/LinkNames.h"

#include <QCoreApplication>
#include <QObject>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <set>

namespace platform::tapi {

namespace {

// Offers a watch-only telephone line in the style of TAPI on top of a LineProvider. Calls are
// expected in the order lineInitialize, lineOpen, queries about calls, lineClose, lineShutdown,
// and handles are checked against the state kept in Layer. Provider events take the other
// direction: post() queues them to a mailbox object, and deliver() hands them to the callback from
// the event loop. A generation number, moved on at each open and close, separates current events
// from stale ones. When the application object ends, the remaining layers are taken down.
std::uint32_t nextHandle(std::uint32_t& last) {
    // 0 means "no handle" in every check, so when the 32-bit count wraps from 0xFFFFFFFF to 0 it
    // moves on to 1.
    if (++last == 0)
        ++last;
    return last;
}

// Copies bytes, so the caller's record needs no alignment. The caller must have checked that the
// field lies inside the record.
template <typename T> void store(void* record, std::uint32_t offset, T value) {
    std::memcpy(static_cast<char*>(record) + offset, &value, sizeof value);
}

bool supported(std::uint32_t version) {
    return version >= LowestApiVersion && version <= HighestApiVersion;
}

} // namespace

// The state behind one Telephony. A line is open only while an application is initialised:
// lineOpen() demands the application's handle, and shutdownApp() closes the line before giving
// that handle up.
struct Telephony::Layer {
    explicit Layer(std::unique_ptr<LineProvider> lineProvider) : provider(std::move(lineProvider)) {
        live().insert(this);
    }
    ~Layer() {
        // Leaves the set first, so that tearDownAll() cannot meet a layer that is being destroyed.
        live().erase(this);
        tearDown();
    }

    std::unique_ptr<LineProvider> provider;
    // Receives the queued deliveries; lives on the UI thread while an application is initialised.
    QObject* mailbox = nullptr;
    HLINEAPP app = 0;
    LineMessageSink callback;
    HLINE line = 0;
    // The value given to lineOpen(), handed back unchanged in each message.
    std::uint32_t callbackInstance = 0;
    // Moves on at every lineClose and lineShutdown, so what was queued before is dropped.
    std::uint64_t generation = 0;
    // These survive closing, so a reopened line gets a new handle: after 1 is closed the next is
    // 2, and a caller still holding 1 is refused.
    HLINEAPP lastApp = 0;
    HLINE lastLine = 0;

    // The layers that exist, for the application object's end; the callback has no context.
    static std::set<Layer*>& live() {
        static std::set<Layer*> layers;
        return layers;
    }
    static bool& tearDownAdded() {
        static bool added = false;
        return added;
    }
    // The application object goes before its event dispatcher; take the lines down while both exist.
    static void tearDownAll() {
        // Qt runs a post routine once for each registration. Clearing the flag lets
        // lineInitialize() register it again for a later application object in the same process.
        tearDownAdded() = false;
        for (Layer* layer : live())
            layer->tearDown();
    }

    void dropQueued() {
        // Removing posted events clears what is already queued; the new generation also stops what
        // the provider may still post under the old number.
        ++generation;
        if (mailbox)
            QCoreApplication::removePostedEvents(mailbox, QEvent::MetaCall);
    }

    void closeLine() {
        if (line == 0)
            return;
        // The handle and the generation change before the provider closes, so whatever it reports
        // while closing is refused by post().
        line = 0;
        callbackInstance = 0;
        dropQueued();
        provider->close();
    }

    void shutdownApp() {
        if (app == 0)
            return;
        closeLine();
        app = 0;
        callback = nullptr;
        dropQueued();
        // closeLine() does nothing when no line is open, so the provider is closed here in either
        // case. With a line open close() therefore runs twice, and the provider has to accept
        // that.
        provider->close();
    }

    void tearDown() {
        shutdownApp();
        // The mailbox outlives lineShutdown() and is deleted only here. Its pending deliveries go
        // with it, which matters because they hold a bare pointer to this layer.
        delete mailbox;
        mailbox = nullptr;
    }

    void deliver(std::uint64_t deliveryGeneration, const LineProvider::Event& event) {
        // Checked again on delivery, since the line may have been closed after the event was
        // queued.
        if (deliveryGeneration != generation || !callback)
            return;
        // The device field holds the line's handle for LINE_CLOSE and the call's handle for any
        // other message.
        LineMessage message{event.message == LINE_CLOSE ? line : event.call,
                            event.message,
                            callbackInstance,
                            event.param1,
                            event.param2,
                            event.param3,
                            std::nullopt};
        // The provider keeps what an ended call carried until it is let go: it goes with the message.
        if (event.message == LINE_CALLSTATE && event.param1 == LINECALLSTATE_IDLE && event.call != 0 &&
            provider->hasCall(event.call))
            message.counters = provider->callCounters(event.call);
        // Comes after the counters are read and before the receiver runs, so the message is
        // complete whatever the provider does on this notice.
        provider->delivering(event);
        try {
            // A copy: the receiver may shut the application down, which lets go of the sink.
            const LineMessageSink receiver = callback;
            receiver(message);
        } catch (...) {
            // The callback is meant to catch its own errors; this only keeps them out of the event loop.
            qCritical("The line callback raised an error; it was dropped.");
        }
    }

    void post(std::uint64_t postGeneration, const LineProvider::Event& event) {
        if (postGeneration != generation || !mailbox)
            return;
        // Queued even when posted from the mailbox's own thread, so the callback does not run
        // inside the provider's code. The event is captured by value, as the provider's object may
        // be gone by then.
        QMetaObject::invokeMethod(
            mailbox, [this, postGeneration, event] { deliver(postGeneration, event); }, Qt::QueuedConnection);
    }
};

// A null provider selects the kernel's links.
Telephony::Telephony(std::unique_ptr<LineProvider> provider)
    : m_layer(std::make_unique<Layer>(provider ? std::move(provider) : std::make_unique<KernelLineProvider>())) {}

// Defined here because destroying the unique_ptr needs the complete Layer type.
Telephony::~Telephony() = default;

std::shared_ptr<Telephony> systemTelephony(const QString& systemRoot) {
    return std::make_shared<Telephony>(std::make_unique<KernelLineProvider>(systemRoot));
}

LineProvider& Telephony::provider() {
    return *m_layer->provider;
}

// An empty result also covers a closed line and an unknown call; callActivation() answers the same
// way.
QByteArray Telephony::callInterface(HCALL hCall) {
    if (m_layer->line == 0 || hCall == 0 || !m_layer->provider->hasCall(hCall))
        return {};
    return m_layer->provider->interfaceName(hCall);
}

QString Telephony::callActivation(HCALL hCall) {
    if (m_layer->line == 0 || hCall == 0 || !m_layer->provider->hasCall(hCall))
        return {};
    return m_layer->provider->activation(hCall);
}

// No value means that no line is open; an empty list means that it is open without connections.
// Callers need the difference to decide whether to ask elsewhere.
std::optional<std::vector<LineConnection>> Telephony::lineConnections() {
    if (m_layer->line == 0)
        return std::nullopt;
    return m_layer->provider->connections();
}

std::int32_t Telephony::lineInitialize(HLINEAPP* lphLineApp, void* /*hInstance*/, LINECALLBACK lpfnCallback,
                                       const char* /*lpszAppName*/, std::uint32_t* lpdwNumDevs) {
    LineMessageSink sink;
    // A null callback leaves the sink empty, and the overload below then reports
    // LINEERR_INVALPOINTER. The plain callback has no parameter for the message's counters, so
    // they are not passed on.
    if (lpfnCallback)
        sink = [lpfnCallback](const LineMessage& m) {
            lpfnCallback(m.device, m.message, m.callbackInstance, m.param1, m.param2, m.param3);
        };
    return lineInitialize(lphLineApp, std::move(sink), lpdwNumDevs);
}

std::int32_t Telephony::lineInitialize(HLINEAPP* lphLineApp, LineMessageSink sink, std::uint32_t* lpdwNumDevs) {
    Layer& l = *m_layer;
    l.provider->record(QStringLiteral("lineInitialize"));
    if (!lphLineApp || !sink || !lpdwNumDevs)
        return LINEERR_INVALPOINTER;
    // One application at a time: a second call fails until lineShutdown(). An application object
    // is required because deliveries depend on its event loop.
    if (l.app != 0 || !QCoreApplication::instance())
        return LINEERR_OPERATIONFAILED;
    // Belongs to the calling thread, which is therefore where the callback will run. It is reused
    // after a shutdown.
    if (!l.mailbox)
        l.mailbox = new QObject;
    if (!Layer::tearDownAdded()) {
        qAddPostRoutine(Layer::tearDownAll);
        Layer::tearDownAdded() = true;
    }
    l.app = nextHandle(l.lastApp);
    l.callback = std::move(sink);
    ++l.generation;
    *lphLineApp = l.app;
    *lpdwNumDevs = l.provider->deviceCount();
    return 0;
}

std::int32_t Telephony::lineNegotiateAPIVersion(HLINEAPP hLineApp, std::uint32_t dwDeviceID,
                                                std::uint32_t dwAPILowVersion, std::uint32_t dwAPIHighVersion,
                                                std::uint32_t* lpdwAPIVersion, LINEEXTENSIONID* lpExtensionID) {
    const Layer& l = *m_layer;
    l.provider->record(QStringLiteral("lineNegotiateAPIVersion"));
    if (hLineApp == 0 || hLineApp != l.app)
        return LINEERR_INVALAPPHANDLE;
    if (dwDeviceID >= l.provider->deviceCount())
        return LINEERR_BADDEVICEID;
    if (!lpdwAPIVersion || !lpExtensionID)
        return LINEERR_INVALPOINTER;
    // Refused only when the two ranges do not overlap. Otherwise the answer is the caller's
    // highest version, cut to the highest one supported.
    if (dwAPILowVersion > dwAPIHighVersion || dwAPIHighVersion < LowestApiVersion ||
        dwAPILowVersion > HighestApiVersion)
        return LINEERR_INCOMPATIBLEAPIVERSION;
    *lpdwAPIVersion = std::min(dwAPIHighVersion, HighestApiVersion);
    // No extensions are offered, hence the zeroed id; lineOpen() accordingly refuses any extension
    // version but 0.
    std::memset(lpExtensionID, 0, sizeof *lpExtensionID);
    return 0;
}

std::int32_t Telephony::lineOpen(HLINEAPP hLineApp, std::uint32_t dwDeviceID, HLINE* lphLine,
                                 std::uint32_t dwAPIVersion, std::uint32_t dwExtVersion,
                                 std::uint32_t dwCallbackInstance, std::uint32_t dwPrivileges,
                                 std::uint32_t /*dwMediaModes*/, const void* /*lpCallParams*/) {
    Layer& l = *m_layer;
    l.provider->record(QStringLiteral("lineOpen"));
    if (hLineApp == 0 || hLineApp != l.app)
        return LINEERR_INVALAPPHANDLE;
    if (dwDeviceID >= l.provider->deviceCount())
        return LINEERR_BADDEVICEID;
    if (!lphLine)
        return LINEERR_INVALPOINTER;
    if (!supported(dwAPIVersion))
        return LINEERR_INCOMPATIBLEAPIVERSION;
    if (dwExtVersion != 0)
        return LINEERR_INCOMPATIBLEEXTVERSION;
    // Only watching is offered: nothing here can place, answer or drop a call.
    if (dwPrivileges != LINECALLPRIVILEGE_MONITOR || l.line != 0)
        return LINEERR_OPERATIONFAILED;
    // Fixed before the provider opens, because it may report events from inside open(). These are
    // queued under this number and reach the callback after the line handle and callback instance
    // are set.
    const std::uint64_t generation = ++l.generation;
    Layer* layer = m_layer.get();
    if (!l.provider->open([layer, generation](const LineProvider::Event& event) { layer->post(generation, event); }))
        return LINEERR_OPERATIONFAILED;
    l.line = nextHandle(l.lastLine);
    l.callbackInstance = dwCallbackInstance;
    *lphLine = l.line;
    return 0;
}

std::int32_t Telephony::lineGetCallInfo(HCALL hCall, void* lpCallInfo) {
    const Layer& l = *m_layer;
    l.provider->record(QStringLiteral("lineGetCallInfo %1").arg(hCall));
    if (!lpCallInfo)
        return LINEERR_INVALPOINTER;
    if (l.line == 0 || hCall == 0 || !l.provider->hasCall(hCall))
        return LINEERR_INVALCALLHANDLE;

    // The caller states the size of its buffer in the first field; every later write is bounded by
    // it.
    std::uint32_t totalSize;
    std::memcpy(&totalSize, lpCallInfo, sizeof totalSize);
    QByteArray name = links::withoutControlCharacters(l.provider->applicationName(hCall));
    // The size includes the terminating null, which QByteArray keeps after its data: a name of 6
    // characters takes 7 bytes, and no name takes 0.
    const std::uint32_t nameSize = name.isEmpty() ? 0 : std::uint32_t(name.size()) + 1;
    const std::uint32_t neededSize = LINECALLINFO_FixedSize + nameSize;
    if (totalSize < LINECALLINFO_FixedSize) {
        // Even a record that is too small learns the size to allocate, provided that it reaches
        // past the dwNeededSize field.
        if (totalSize >= LINECALLINFO_dwNeededSize + sizeof neededSize)
            store(lpCallInfo, LINECALLINFO_dwNeededSize, neededSize);
        return LINEERR_STRUCTURETOOSMALL;
    }
    // Clears the fixed part except the caller's dwTotalSize, so fields not stored below read as 0,
    // including the name's size and offset when it is left out.
    std::memset(static_cast<char*>(lpCallInfo) + sizeof totalSize, 0, LINECALLINFO_FixedSize - sizeof totalSize);
    store(lpCallInfo, LINECALLINFO_dwNeededSize, neededSize);
    store(lpCallInfo, LINECALLINFO_hLine, l.line);
    store(lpCallInfo, LINECALLINFO_dwLineDeviceID, std::uint32_t(0));
    store(lpCallInfo, LINECALLINFO_dwMediaMode, LINEMEDIAMODE_DATAMODEM);
    store(lpCallInfo, LINECALLINFO_dwCallID, hCall);
    std::uint32_t usedSize = LINECALLINFO_FixedSize;
    // A name that does not fit is left out; dwNeededSize tells the caller how much it takes.
    if (nameSize != 0 && nameSize <= totalSize - LINECALLINFO_FixedSize) {
        std::memcpy(static_cast<char*>(lpCallInfo) + usedSize, name.constData(), nameSize);
        store(lpCallInfo, LINECALLINFO_dwAppNameSize, nameSize);
        store(lpCallInfo, LINECALLINFO_dwAppNameOffset, usedSize);
        usedSize += nameSize;
    }
    store(lpCallInfo, LINECALLINFO_dwUsedSize, usedSize);
    return 0;
}

std::int32_t Telephony::lineGetCallCounters(HCALL hCall, LINECALLCOUNTERS* lpCounters) {
    return getCallCounters(hCall, lpCounters, false);
}

std::int32_t Telephony::lineGetCallCountersNow(HCALL hCall, LINECALLCOUNTERS* lpCounters) {
    return getCallCounters(hCall, lpCounters, true);
}

// The flag chooses between the counters the provider holds and its current ones. On failure the
// caller's record is left untouched.
std::int32_t Telephony::getCallCounters(HCALL hCall, LINECALLCOUNTERS* lpCounters, bool now) {
    Layer& l = *m_layer;
    if (!lpCounters)
        return LINEERR_INVALPOINTER;
    if (l.line == 0 || hCall == 0 || !l.provider->hasCall(hCall))
        return LINEERR_INVALCALLHANDLE;
    const std::optional<LINECALLCOUNTERS> counters =
        now ? l.provider->currentCallCounters(hCall) : l.provider->callCounters(hCall);
    if (!counters)
        return LINEERR_OPERATIONFAILED;
    *lpCounters = *counters;
    return 0;
}

std::int32_t Telephony::lineDeallocateCall(HCALL hCall) {
    Layer& l = *m_layer;
    l.provider->record(QStringLiteral("lineDeallocateCall %1").arg(hCall));
    // Calls can be released only while the line is open; afterwards their handles are refused.
    if (l.line == 0 || hCall == 0 || !l.provider->hasCall(hCall))
        return LINEERR_INVALCALLHANDLE;
    l.provider->deallocate(hCall);
    return 0;
}

std::int32_t Telephony::lineClose(HLINE hLine) {
    Layer& l = *m_layer;
    l.provider->record(QStringLiteral("lineClose"));
    // The test for 0 is needed because l.line is itself 0 while closed, and 0 would otherwise
    // match.
    if (hLine == 0 || hLine != l.line)
        return LINEERR_INVALLINEHANDLE;
    l.closeLine();
    return 0;
}

std::int32_t Telephony::lineShutdown(HLINEAPP hLineApp) {
    Layer& l = *m_layer;
    l.provider->record(QStringLiteral("lineShutdown"));
    if (hLineApp == 0 || hLineApp != l.app)
        return LINEERR_INVALAPPHANDLE;
    // Closes a line that is still open and drops queued messages, so the callback gets nothing
    // more after this returns.
    l.shutdownApp();
    return 0;
}

} // namespace platform::tapi
