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

namespace platform::tapi {

namespace {

struct Layer {
    std::unique_ptr<LineProvider> provider;
    // Receives the queued deliveries; lives on the UI thread while an application is initialised.
    QObject* mailbox = nullptr;
    HLINEAPP app = 0;
    LINECALLBACK callback = nullptr;
    HLINE line = 0;
    std::uint32_t callbackInstance = 0;
    // Moves on at every lineClose and lineShutdown, so what was queued before is dropped.
    std::uint64_t generation = 0;
    HLINEAPP lastApp = 0;
    HLINE lastLine = 0;
};

Layer& layer() {
    static Layer instance;
    return instance;
}

LineProvider& provider() {
    Layer& l = layer();
    if (!l.provider)
        l.provider = std::make_unique<KernelLineProvider>();
    return *l.provider;
}

std::uint32_t nextHandle(std::uint32_t& last) {
    if (++last == 0)
        ++last;
    return last;
}

template <typename T> void store(void* record, std::uint32_t offset, T value) {
    std::memcpy(static_cast<char*>(record) + offset, &value, sizeof value);
}

bool supported(std::uint32_t version) {
    return version >= LowestApiVersion && version <= HighestApiVersion;
}

void dropQueued() {
    Layer& l = layer();
    ++l.generation;
    if (l.mailbox)
        QCoreApplication::removePostedEvents(l.mailbox, QEvent::MetaCall);
}

void closeLine() {
    Layer& l = layer();
    if (l.line == 0)
        return;
    l.line = 0;
    l.callbackInstance = 0;
    dropQueued();
    provider().close();
}

void shutdownApp() {
    Layer& l = layer();
    if (l.app == 0)
        return;
    closeLine();
    l.app = 0;
    l.callback = nullptr;
    dropQueued();
    provider().close();
}

// The application object goes before its event dispatcher; take the line down while both exist.
void tearDown() {
    Layer& l = layer();
    shutdownApp();
    delete l.mailbox;
    l.mailbox = nullptr;
    l.provider.reset();
}

void deliver(std::uint64_t generation, const LineProvider::Event& event) {
    const Layer& l = layer();
    if (generation != l.generation || !l.callback)
        return;
    const std::uint32_t device = event.message == LINE_CLOSE ? l.line : event.call;
    if (l.provider)
        l.provider->delivering(event);
    try {
        l.callback(device, event.message, l.callbackInstance, event.param1, event.param2, event.param3);
    } catch (...) {
        // The callback is meant to catch its own errors; this only keeps them out of the event loop.
        qCritical("The line callback raised an error; it was dropped.");
    }
}

void post(std::uint64_t generation, const LineProvider::Event& event) {
    const Layer& l = layer();
    if (generation != l.generation || !l.mailbox)
        return;
    QMetaObject::invokeMethod(
        l.mailbox, [generation, event] { deliver(generation, event); }, Qt::QueuedConnection);
}

} // namespace

void setLineProvider(std::unique_ptr<LineProvider> newProvider) {
    Layer& l = layer();
    shutdownApp();
    l.provider = std::move(newProvider);
}

LineProvider* currentLineProvider() {
    return &provider();
}

std::optional<std::vector<LineProvider::Connection>> lineConnections() {
    const Layer& l = layer();
    if (l.line == 0 || !l.provider)
        return std::nullopt;
    return l.provider->connections();
}

std::int32_t lineInitialize(HLINEAPP* lphLineApp, void* /*hInstance*/, LINECALLBACK lpfnCallback,
                            const char* /*lpszAppName*/, std::uint32_t* lpdwNumDevs) {
    Layer& l = layer();
    provider().record(QStringLiteral("lineInitialize"));
    if (!lphLineApp || !lpfnCallback || !lpdwNumDevs)
        return LINEERR_INVALPOINTER;
    if (l.app != 0 || !QCoreApplication::instance())
        return LINEERR_OPERATIONFAILED;
    if (!l.mailbox) {
        l.mailbox = new QObject;
        qAddPostRoutine(tearDown);
    }
    l.app = nextHandle(l.lastApp);
    l.callback = lpfnCallback;
    ++l.generation;
    *lphLineApp = l.app;
    *lpdwNumDevs = provider().deviceCount();
    return 0;
}

std::int32_t lineNegotiateAPIVersion(HLINEAPP hLineApp, std::uint32_t dwDeviceID, std::uint32_t dwAPILowVersion,
                                     std::uint32_t dwAPIHighVersion, std::uint32_t* lpdwAPIVersion,
                                     LINEEXTENSIONID* lpExtensionID) {
    const Layer& l = layer();
    provider().record(QStringLiteral("lineNegotiateAPIVersion"));
    if (hLineApp == 0 || hLineApp != l.app)
        return LINEERR_INVALAPPHANDLE;
    if (dwDeviceID >= provider().deviceCount())
        return LINEERR_BADDEVICEID;
    if (!lpdwAPIVersion || !lpExtensionID)
        return LINEERR_INVALPOINTER;
    if (dwAPILowVersion > dwAPIHighVersion || dwAPIHighVersion < LowestApiVersion ||
        dwAPILowVersion > HighestApiVersion)
        return LINEERR_INCOMPATIBLEAPIVERSION;
    *lpdwAPIVersion = std::min(dwAPIHighVersion, HighestApiVersion);
    std::memset(lpExtensionID, 0, sizeof *lpExtensionID);
    return 0;
}

std::int32_t lineOpen(HLINEAPP hLineApp, std::uint32_t dwDeviceID, HLINE* lphLine, std::uint32_t dwAPIVersion,
                      std::uint32_t dwExtVersion, std::uint32_t dwCallbackInstance, std::uint32_t dwPrivileges,
                      std::uint32_t /*dwMediaModes*/, const void* /*lpCallParams*/) {
    Layer& l = layer();
    provider().record(QStringLiteral("lineOpen"));
    if (hLineApp == 0 || hLineApp != l.app)
        return LINEERR_INVALAPPHANDLE;
    if (dwDeviceID >= provider().deviceCount())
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
    const std::uint64_t generation = ++l.generation;
    if (!provider().open([generation](const LineProvider::Event& event) { post(generation, event); }))
        return LINEERR_OPERATIONFAILED;
    l.line = nextHandle(l.lastLine);
    l.callbackInstance = dwCallbackInstance;
    *lphLine = l.line;
    return 0;
}

std::int32_t lineGetCallInfo(HCALL hCall, void* lpCallInfo) {
    const Layer& l = layer();
    provider().record(QStringLiteral("lineGetCallInfo %1").arg(hCall));
    if (!lpCallInfo)
        return LINEERR_INVALPOINTER;
    if (l.line == 0 || hCall == 0 || !provider().hasCall(hCall))
        return LINEERR_INVALCALLHANDLE;

    std::uint32_t totalSize;
    std::memcpy(&totalSize, lpCallInfo, sizeof totalSize);
    QByteArray name = links::withoutControlCharacters(provider().applicationName(hCall));
    const std::uint32_t nameSize = name.isEmpty() ? 0 : std::uint32_t(name.size()) + 1;
    const std::uint32_t neededSize = LINECALLINFO_FixedSize + nameSize;
    if (totalSize < LINECALLINFO_FixedSize) {
        if (totalSize >= LINECALLINFO_dwNeededSize + sizeof neededSize)
            store(lpCallInfo, LINECALLINFO_dwNeededSize, neededSize);
        return LINEERR_STRUCTURETOOSMALL;
    }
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

std::int32_t lineGetCallCounters(HCALL hCall, LINECALLCOUNTERS* lpCounters) {
    if (!lpCounters)
        return LINEERR_INVALPOINTER;
    if (layer().line == 0 || hCall == 0 || !provider().hasCall(hCall))
        return LINEERR_INVALCALLHANDLE;
    const std::optional<LINECALLCOUNTERS> counters = provider().callCounters(hCall);
    if (!counters)
        return LINEERR_OPERATIONFAILED;
    *lpCounters = *counters;
    return 0;
}

std::int32_t lineDeallocateCall(HCALL hCall) {
    provider().record(QStringLiteral("lineDeallocateCall %1").arg(hCall));
    if (layer().line == 0 || hCall == 0 || !provider().hasCall(hCall))
        return LINEERR_INVALCALLHANDLE;
    provider().deallocate(hCall);
    return 0;
}

std::int32_t lineClose(HLINE hLine) {
    provider().record(QStringLiteral("lineClose"));
    if (hLine == 0 || hLine != layer().line)
        return LINEERR_INVALLINEHANDLE;
    closeLine();
    return 0;
}

std::int32_t lineShutdown(HLINEAPP hLineApp) {
    provider().record(QStringLiteral("lineShutdown"));
    if (hLineApp == 0 || hLineApp != layer().app)
        return LINEERR_INVALAPPHANDLE;
    shutdownApp();
    return 0;
}

} // namespace platform::tapi
