// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Telephony line calls in the form the monitor uses, with their constants and result codes.
// Behind them sits a line provider: the kernel provider (rtnetlink) in the program, a scripted
// one in tests. Callbacks are always delivered on the UI thread through the Qt event loop, never
// from inside one of these calls.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::tapi {

using HLINEAPP = std::uint32_t;
using HLINE = std::uint32_t;
using HCALL = std::uint32_t;

using LINECALLBACK = void (*)(std::uint32_t hDevice, std::uint32_t dwMsg, std::uint32_t dwCallbackInstance,
                              std::uint32_t dwParam1, std::uint32_t dwParam2, std::uint32_t dwParam3);

struct LINEEXTENSIONID {
    std::uint32_t dwExtensionID0;
    std::uint32_t dwExtensionID1;
    std::uint32_t dwExtensionID2;
    std::uint32_t dwExtensionID3;
};
static_assert(sizeof(LINEEXTENSIONID) == 16);

// Messages and call states. LINE_CALLINFO says that a call's information record changed: its
// param1 says what (LINECALLINFOSTATE_OTHER: its application and entry names).
constexpr std::uint32_t LINE_CALLINFO = 1;
constexpr std::uint32_t LINE_CALLSTATE = 2;
constexpr std::uint32_t LINE_CLOSE = 3;
constexpr std::uint32_t LINECALLSTATE_IDLE = 0x1;
constexpr std::uint32_t LINECALLSTATE_OFFERING = 0x2;
constexpr std::uint32_t LINECALLSTATE_DIALTONE = 0x8;
constexpr std::uint32_t LINECALLSTATE_DIALING = 0x10;
constexpr std::uint32_t LINECALLSTATE_RINGBACK = 0x20;
constexpr std::uint32_t LINECALLSTATE_BUSY = 0x40;
constexpr std::uint32_t LINECALLSTATE_CONNECTED = 0x100;
constexpr std::uint32_t LINECALLSTATE_PROCEEDING = 0x200;
constexpr std::uint32_t LINECALLSTATE_ONHOLD = 0x400;
constexpr std::uint32_t LINECALLSTATE_DISCONNECTED = 0x4000;

constexpr std::uint32_t LINECALLINFOSTATE_OTHER = 0x1;

constexpr std::uint32_t LINECALLPRIVILEGE_MONITOR = 0x2;
constexpr std::uint32_t LINEMEDIAMODE_DATAMODEM = 0x10;

// Result codes (negative = error).
constexpr std::int32_t LINEERR_BADDEVICEID = static_cast<std::int32_t>(0x80000002);
constexpr std::int32_t LINEERR_INCOMPATIBLEAPIVERSION = static_cast<std::int32_t>(0x8000000C);
constexpr std::int32_t LINEERR_INCOMPATIBLEEXTVERSION = static_cast<std::int32_t>(0x8000000D);
constexpr std::int32_t LINEERR_INVALAPPHANDLE = static_cast<std::int32_t>(0x80000015);
constexpr std::int32_t LINEERR_INVALCALLHANDLE = static_cast<std::int32_t>(0x80000018);
constexpr std::int32_t LINEERR_INVALLINEHANDLE = static_cast<std::int32_t>(0x8000002B);
constexpr std::int32_t LINEERR_INVALPOINTER = static_cast<std::int32_t>(0x80000035);
constexpr std::int32_t LINEERR_NODEVICE = static_cast<std::int32_t>(0x80000042);
constexpr std::int32_t LINEERR_NOMEM = static_cast<std::int32_t>(0x80000044);
constexpr std::int32_t LINEERR_OPERATIONFAILED = static_cast<std::int32_t>(0x80000048);
constexpr std::int32_t LINEERR_STRUCTURETOOSMALL = static_cast<std::int32_t>(0x8000004D);
constexpr std::int32_t LINEERR_INIFILECORRUPT = static_cast<std::int32_t>(0x8000000E);

// LINECALLINFO: the fields the monitor reads, at their fixed byte offsets.
constexpr std::uint32_t LINECALLINFO_dwTotalSize = 0;
constexpr std::uint32_t LINECALLINFO_dwNeededSize = 4;
constexpr std::uint32_t LINECALLINFO_dwUsedSize = 8;
constexpr std::uint32_t LINECALLINFO_hLine = 12;
constexpr std::uint32_t LINECALLINFO_dwLineDeviceID = 16;
constexpr std::uint32_t LINECALLINFO_dwMediaMode = 32;
constexpr std::uint32_t LINECALLINFO_dwCallID = 40;
constexpr std::uint32_t LINECALLINFO_dwAppNameSize = 208;
constexpr std::uint32_t LINECALLINFO_dwAppNameOffset = 212;
constexpr std::uint32_t LINECALLINFO_FixedSize = 296;

// What a call has carried since it connected, by the kernel's counters of its link: what came in
// is received, what went out is sent.
struct LINECALLCOUNTERS {
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t packetsReceived = 0;
    std::uint64_t packetsSent = 0;

    friend bool operator==(const LINECALLCOUNTERS&, const LINECALLCOUNTERS&) = default;
};

// The versions answered by lineNegotiateAPIVersion: the call information record is the 1.4 one.
constexpr std::uint32_t LowestApiVersion = 0x00010003;
constexpr std::uint32_t HighestApiVersion = 0x00010004;

// A dial-up connection on the line: a handle, its entry name, its interface.
struct LineConnection {
    std::uint32_t handle;
    QByteArray entryName;
    QByteArray interfaceName;
};

// One message of the line as the layer delivers it: the callback's arguments and, for a call
// that went idle, what it carried, from the message that ended it (none where its provider does
// not count), so that its receiver need not ask the line again.
struct LineMessage {
    std::uint32_t device = 0;
    std::uint32_t message = 0;
    std::uint32_t callbackInstance = 0;
    std::uint32_t param1 = 0;
    std::uint32_t param2 = 0;
    std::uint32_t param3 = 0;
    std::optional<LINECALLCOUNTERS> counters;
};
using LineMessageSink = std::function<void(const LineMessage& message)>;

class LineProvider;

// The telephony layer: the calls above over one line provider, which it owns. One application
// at a time (a second lineInitialize fails with LINEERR_OPERATIONFAILED until lineShutdown), line
// device 0 only, one open line (LINEERR_OPERATIONFAILED for a second lineOpen), monitor privilege
// only. Messages reach the callback through the event loop, for the line and application they
// were raised for; none after lineClose or lineShutdown, nor once the layer is gone. When the
// application object goes, the line goes with it, while the event dispatcher still exists.
class Telephony {
public:
    // Over `provider`; over the kernel's links when it is null.
    explicit Telephony(std::unique_ptr<LineProvider> provider);
    ~Telephony();
    Telephony(const Telephony&) = delete;
    Telephony& operator=(const Telephony&) = delete;

    std::int32_t lineInitialize(HLINEAPP* lphLineApp, void* hInstance, LINECALLBACK lpfnCallback,
                                const char* lpszAppName, std::uint32_t* lpdwNumDevs);
    // The same with a receiver that gets each message whole, an ended call's counters with it.
    std::int32_t lineInitialize(HLINEAPP* lphLineApp, LineMessageSink sink, std::uint32_t* lpdwNumDevs);
    std::int32_t lineNegotiateAPIVersion(HLINEAPP hLineApp, std::uint32_t dwDeviceID, std::uint32_t dwAPILowVersion,
                                         std::uint32_t dwAPIHighVersion, std::uint32_t* lpdwAPIVersion,
                                         LINEEXTENSIONID* lpExtensionID);
    std::int32_t lineOpen(HLINEAPP hLineApp, std::uint32_t dwDeviceID, HLINE* lphLine, std::uint32_t dwAPIVersion,
                          std::uint32_t dwExtVersion, std::uint32_t dwCallbackInstance, std::uint32_t dwPrivileges,
                          std::uint32_t dwMediaModes, const void* lpCallParams);
    // lpCallInfo points at a LINECALLINFO record whose dwTotalSize the caller has set; nothing is
    // written past that size.
    std::int32_t lineGetCallInfo(HCALL hCall, void* lpCallInfo);
    // The counters of a connected call, or of an ended one until it is deallocated (read from the
    // message that ended it). A running call's answer is its link's last known reading; one older
    // than ten seconds makes the provider ask the kernel once, for the next answer. Nothing is
    // counted while nobody asks. LINEERR_OPERATIONFAILED while no reading is known (the call never
    // connected, or its provider does not count).
    std::int32_t lineGetCallCounters(HCALL hCall, LINECALLCOUNTERS* lpCounters);
    // The same, read for this moment: the provider asks the kernel now, whatever the age of its
    // last reading, and waits for the answer a quarter of a second at most (its last reading
    // then). For a reading written down as what was carried by now (the connection's journal);
    // not for a tick.
    std::int32_t lineGetCallCountersNow(HCALL hCall, LINECALLCOUNTERS* lpCounters);
    std::int32_t lineDeallocateCall(HCALL hCall);
    std::int32_t lineClose(HLINE hLine);
    std::int32_t lineShutdown(HLINEAPP hLineApp);

    // The interface a call of the open line runs on; empty when the provider does not tell.
    QByteArray callInterface(HCALL hCall);
    // The network manager's active connection a call of the open line runs over (its object
    // path); empty where the manager does not manage its link or the provider does not tell.
    QString callActivation(HCALL hCall);
    // The connections of the open line (see LineProvider::connections); none while no line is open.
    std::optional<std::vector<LineConnection>> lineConnections();
    // The provider behind the calls.
    LineProvider& provider();

private:
    std::int32_t getCallCounters(HCALL hCall, LINECALLCOUNTERS* lpCounters, bool now);

    struct Layer;
    std::unique_ptr<Layer> m_layer;
};

// The layer over the kernel's links, with pppd's files found under `systemRoot` (empty: the
// machine's own /run and /proc).
std::shared_ptr<Telephony> systemTelephony(const QString& systemRoot = {});

} // namespace platform::tapi
