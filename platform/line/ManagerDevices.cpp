// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/ManagerDevices.h"

#include "platform/line/LinkNames.h"

namespace platform::tapi::manager {

namespace {

// Works out which of the manager's devices are links of the line and how far each has come.
// lineLinks() passes each device through counts() and a state range, finds its active connection
// by object path, and draws phase and name from the two. The result is built anew on each call,
// with no state kept.
bool counts(const Device& device, LinePatterns::Manager choice) {
    switch (choice) {
    case LinePatterns::Manager::Off:
        return false;
    case LinePatterns::Manager::All:
        return device.type != DeviceTypeLoopback && device.interfaceName != "lo";
    case LinePatterns::Manager::Metered:
        return device.metered == MeteredYes || device.metered == MeteredGuessYes;
    }
    return false;
}

} // namespace

LineLinks lineLinks(const std::map<QString, Device>& devices, const std::map<QString, ActiveConnection>& actives,
                    LinePatterns::Manager choice) {
    LineLinks links;
    for (const auto& [path, device] : devices) {
        // Runs from preparation up to, but not including, deactivating: state 100 passes, 110 does
        // not.
        if (!counts(device, choice) || device.state < DeviceStatePrepare || device.state >= DeviceStateDeactivating)
            continue;
        const QByteArray link = device.ipInterface.isEmpty() ? device.interfaceName : device.ipInterface;
        if (link.isEmpty())
            continue;
        const auto active = actives.find(device.activeConnection);
        // The connection may already be deactivating while the device's own state still passes.
        if (active != actives.end() && active->second.state >= ActiveDeactivating)
            continue;
        const bool named = active != actives.end() && !active->second.id.isEmpty();
        const bool activated = device.state == DeviceStateActivated ||
                               (active != actives.end() && active->second.state == ActiveActivated);
        LineLink line{named && activated ? LinkTracker::Managed::Connected : LinkTracker::Managed::Proceeding,
                      named ? links::withoutControlCharacters(active->second.id) : QByteArray(),
                      active != actives.end() ? active->first : QString()};
        // Two devices over one interface share the key, and the one with the later object path
        // wins.
        links[link] = std::move(line);
    }
    return links;
}

} // namespace platform::tapi::manager
