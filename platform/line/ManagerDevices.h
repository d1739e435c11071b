// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the network manager says of its devices and their active connections, and which of them
// make part of the line, as a pure function of that picture.

#include "platform/line/LinePatterns.h"
#include "platform/line/LinkTracker.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>

namespace platform::tapi::manager {

// The manager's own numbers for a device's state, its metered guess and its kind.
constexpr std::uint32_t DeviceStatePrepare = 40;
constexpr std::uint32_t DeviceStateActivated = 100;
constexpr std::uint32_t DeviceStateDeactivating = 110;
constexpr std::uint32_t MeteredYes = 1;
constexpr std::uint32_t MeteredGuessYes = 3;
constexpr std::uint32_t DeviceTypeLoopback = 32;
constexpr std::uint32_t ActiveActivating = 1;
constexpr std::uint32_t ActiveActivated = 2;
constexpr std::uint32_t ActiveDeactivating = 3;

struct Device {
    QByteArray interfaceName;
    QByteArray ipInterface; // the link its traffic goes over (a modem's ppp0), when it has one
    std::uint32_t state = 0;
    std::uint32_t metered = 0;
    std::uint32_t type = 0;
    QString activeConnection; // its object path; empty or "/" for none
};

struct ActiveConnection {
    QByteArray id; // the connection's name as the manager shows it
    std::uint32_t state = 0;
};

struct LineLink {
    LinkTracker::Managed phase;
    QByteArray name;    // without control and format characters
    QString activation; // the active connection's object path; empty while there is none
};
using LineLinks = std::map<QByteArray, LineLink>; // by the interface its traffic goes over

// The devices that are links of the line under `choice`, by object path of device and of
// active connection: a metered one (yes or guess-yes) or, with All, any but the loopback,
// proceeding from its preparation, connected once activated with its connection's name known.
LineLinks lineLinks(const std::map<QString, Device>& devices, const std::map<QString, ActiveConnection>& actives,
                    LinePatterns::Manager choice);

} // namespace platform::tapi::manager
