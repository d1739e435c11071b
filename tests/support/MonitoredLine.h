// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A line opened to monitor its calls as the program opens it, and the call states it is told,
// for the tests of the line providers against real links.

#include "platform/line/Ras.h"
#include "platform/line/Tapi.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>
#include <vector>

namespace monitoredline {

struct CallState {
    std::uint32_t call;
    std::uint32_t state;
};

// Every call state the open lines were told, in order; a test clears it before each case.
extern std::vector<CallState> states;
// The calls whose information record the open lines were told changed (LINE_CALLINFO), in order;
// cleared with `states`.
extern std::vector<std::uint32_t> infoChanged;
// Runs inside the callback, as the monitor's own work does.
extern std::function<void(const CallState&)> onState;

// The line callback that fills `states`.
void record(std::uint32_t hDevice, std::uint32_t dwMsg, std::uint32_t, std::uint32_t dwParam1, std::uint32_t,
            std::uint32_t);

// The first line of `telephony`, opened for monitoring with record() as its callback; closed
// and shut down when it goes. `result` is the first call that failed (0: open).
struct OpenLine {
    platform::tapi::Telephony& telephony;
    platform::tapi::HLINEAPP app = 0;
    platform::tapi::HLINE line = 0;
    std::int32_t result = -1;
    std::uint32_t devices = 0;

    explicit OpenLine(platform::tapi::Telephony& layer);
    ~OpenLine();
    OpenLine(const OpenLine&) = delete;
    OpenLine& operator=(const OpenLine&) = delete;
};

// The names of the dial-up connections `ras` tells, at most four; {"error N"} when it fails.
QList<QByteArray> connectionNames(platform::ras::Ras& ras);

} // namespace monitoredline
