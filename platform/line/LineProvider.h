// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What stands behind the telephony calls: a source of call-state changes on line device 0.

#include "platform/line/Tapi.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::tapi {

class LineProvider {
public:
    // One call-state change: the call handle (never 0 for calls the kernel provider makes up,
    // but a scripted provider may send any value) and the new LINECALLSTATE_* value.
    struct Event {
        std::uint32_t message; // LINE_CALLSTATE, LINE_CLOSE ...
        std::uint32_t call;
        std::uint32_t param1;
        std::uint32_t param2 = 0;
        std::uint32_t param3 = 0;
    };
    using Sink = std::function<void(const Event&)>;
    // A dial-up connection on the line: a handle, its entry name, its interface.
    using Connection = LineConnection;

    virtual ~LineProvider() = default;

    // Number of line devices; 0 when the provider cannot watch anything.
    virtual std::uint32_t deviceCount() = 0;
    // Start watching device 0 and hand every change to `sink` (on the UI thread; the telephony
    // layer queues each one and delivers it through the event loop). Returns false when the
    // device cannot be opened.
    virtual bool open(Sink sink) = 0;
    virtual void close() = 0;
    // The name of the program that started the call, empty when the system does not tell.
    virtual QByteArray applicationName(std::uint32_t call) = 0;
    // The interface the call runs on ("ppp0"), empty when the provider does not tell.
    virtual QByteArray interfaceName(std::uint32_t /*call*/) { return {}; }
    // The network manager's active connection the call's link carries (its object path), empty
    // where the manager does not manage the link or the provider does not follow the manager.
    virtual QString activation(std::uint32_t /*call*/) { return {}; }
    // False for a call handle the provider does not know.
    virtual bool hasCall(std::uint32_t call) = 0;
    virtual void deallocate(std::uint32_t call) = 0;
    // What a call carried (see lineGetCallCounters); none when the provider does not know.
    virtual std::optional<LINECALLCOUNTERS> callCounters(std::uint32_t /*call*/) { return std::nullopt; }
    // What a call has carried up to now (see lineGetCallCountersNow): a provider that can ask for a
    // reading asks and waits briefly for it; the others give their last one.
    virtual std::optional<LINECALLCOUNTERS> currentCallCounters(std::uint32_t call) { return callCounters(call); }
    // Told of every telephony call made ("lineShutdown", "lineDeallocateCall 7"), failed ones too.
    virtual void record(const QString& /*call*/) {}
    // Told of every message just before the application gets it.
    virtual void delivering(const Event& /*event*/) {}
    // The connections of the open line as the application knows them: a call it has been told
    // is connected counts until it is told otherwise. None when the provider keeps no link
    // table, and the system is to be asked instead.
    virtual std::optional<std::vector<Connection>> connections() { return std::nullopt; }
};

} // namespace platform::tapi
