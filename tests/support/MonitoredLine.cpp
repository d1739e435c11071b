// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MonitoredLine.h"

#include <algorithm>

using namespace platform::tapi;
using namespace platform::ras;

namespace monitoredline {

// Opens a telephony line for monitoring and logs what its callback is told, and lists dial-up
// connection names. OpenLine registers record(), which appends to these vectors shared by all open
// lines.
std::vector<CallState> states;
std::vector<std::uint32_t> infoChanged;
std::function<void(const CallState&)> onState;

void record(std::uint32_t hDevice, std::uint32_t dwMsg, std::uint32_t, std::uint32_t dwParam1, std::uint32_t,
            std::uint32_t) {
    if (dwMsg == LINE_CALLINFO && dwParam1 == LINECALLINFOSTATE_OTHER)
        infoChanged.push_back(hDevice);
    if (dwMsg != LINE_CALLSTATE)
        return;
    states.push_back({hDevice, dwParam1});
    // The handler gets a reference into states, so it must copy the value before anything grows or
    // clears the vector.
    if (onState)
        onState(states.back());
}

OpenLine::OpenLine(Telephony& layer) : telephony(layer) {
    result = telephony.lineInitialize(&app, nullptr, record, nullptr, &devices);
    if (result != 0 || devices == 0)
        return;
    std::uint32_t version = 0;
    LINEEXTENSIONID extension;
    result = telephony.lineNegotiateAPIVersion(app, 0, 0x00010000, 0x10000000, &version, &extension);
    if (result == 0)
        result = telephony.lineOpen(app, 0, &line, version, 0, 0, LINECALLPRIVILEGE_MONITOR, LINEMEDIAMODE_DATAMODEM,
                                    nullptr);
}

OpenLine::~OpenLine() {
    telephony.lineClose(line);
    telephony.lineShutdown(app);
}

QList<QByteArray> connectionNames(Ras& ras) {
    RASCONNA buffer[4];
    buffer[0].dwSize = sizeof(RASCONNA);
    std::uint32_t size = sizeof buffer, count = 0;
    const std::uint32_t result = ras.RasEnumConnectionsA(buffer, &size, &count);
    // A too small buffer is accepted, and count may then exceed the array: 6 connections give 4
    // names.
    if (result != 0 && result != ERROR_BUFFER_TOO_SMALL)
        return {"error " + QByteArray::number(result)};
    QList<QByteArray> names;
    for (std::uint32_t i = 0; i < std::min(count, 4u); ++i)
        names << QByteArray(buffer[i].szEntryName);
    return names;
}

} // namespace monitoredline
