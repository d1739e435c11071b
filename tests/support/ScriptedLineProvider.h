// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A line provider a test drives by hand: it says how many devices there are, whether the line
// opens, which program made each call, and raises any message; the telephony layer delivers
// them through the event loop as it does the kernel's. Every telephony call made is logged.
// A test builds a telephony layer over it (scriptedLine) and keeps the provider to drive it.

#include "platform/line/LineProvider.h"
#include "platform/line/Tapi.h"

#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace platform::tapi {

class ScriptedLineProvider final : public LineProvider {
public:
    void setDeviceCount(std::uint32_t count) { m_deviceCount = count; }
    void setOpenFails(bool fails) { m_openFails = fails; }
    void setApplicationName(std::uint32_t call, const QByteArray& name);
    // What lineGetCallCounters answers for the call; none by default.
    void setCounters(std::uint32_t call, const LINECALLCOUNTERS& counters) { m_counters[call] = counters; }
    // What the open line answers for its connections; none by default, so the system is asked.
    void setConnections(std::vector<Connection> connections) { m_connections = std::move(connections); }
    // No call handle is known: lineGetCallInfo and lineDeallocateCall fail with LINEERR_INVALCALLHANDLE.
    void setCallsUnknown(bool unknown) { m_callsUnknown = unknown; }

    // Raises a message on the open line; dropped when the line is not open. For LINE_CLOSE the
    // telephony layer passes the line handle as hDevice.
    void raise(const Event& event);
    void callState(std::uint32_t call, std::uint32_t state) { raise({LINE_CALLSTATE, call, state}); }

    bool isOpen() const { return bool(m_sink); }
    // "lineInitialize", "lineOpen", "lineGetCallInfo 7", "lineDeallocateCall 7", "lineClose",
    // "lineShutdown" ..., in the order they were made, failed ones too.
    QStringList log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    int count(const QString& entry) const { return int(m_log.count(entry)); }

    std::uint32_t deviceCount() override { return m_deviceCount; }
    bool open(Sink sink) override;
    void close() override { m_sink = nullptr; }
    QByteArray applicationName(std::uint32_t call) override;
    bool hasCall(std::uint32_t call) override;
    void deallocate(std::uint32_t call) override;
    void record(const QString& entry) override { m_log.append(entry); }
    std::optional<LINECALLCOUNTERS> callCounters(std::uint32_t call) override;
    std::optional<std::vector<Connection>> connections() override { return m_connections; }

private:
    std::uint32_t m_deviceCount = 1;
    bool m_openFails = false;
    bool m_callsUnknown = false;
    Sink m_sink;
    std::map<std::uint32_t, QByteArray> m_names;
    std::map<std::uint32_t, LINECALLCOUNTERS> m_counters;
    std::optional<std::vector<Connection>> m_connections;
    std::set<std::uint32_t> m_calls;
    QStringList m_log;
};

// A telephony layer over a new scripted provider; the provider lives as long as the layer.
struct ScriptedLine {
    std::shared_ptr<Telephony> telephony;
    ScriptedLineProvider* provider;
};
ScriptedLine scriptedLine();

} // namespace platform::tapi
