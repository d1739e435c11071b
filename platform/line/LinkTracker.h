// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns link updates of the routing socket into the call states of line device 0. A link whose
// name matches the line's patterns is a call: PROCEEDING from when it appears or is set up
// until it is up, running and with its carrier, CONNECTED once it is, IDLE when it goes down or
// away. A link that is there but not connected when the line opens is idle, with no call.
//
// A link the network manager counts as part of the line follows the manager's word instead of
// the patterns: proceeding while it activates, connected once it is activated and the kernel has
// it up with its carrier, idle when the manager deactivates it or stops counting it. A call it
// leaves connected when it stops running is watched through the kernel until its link goes.

#include "platform/line/LinePatterns.h"
#include "platform/line/Netlink.h"
#include "platform/line/Tapi.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace platform::tapi {

class LinkTracker {
public:
    struct CallEvent {
        std::uint32_t call;
        std::uint32_t state; // LINECALLSTATE_*
        QByteArray interfaceName;
        bool newCall;
        int ifindex = 0;
        // CONNECTED: zero once the counters at the connection are known (none until a reading
        // comes); IDLE after CONNECTED: what the call carried, up to the message that ended it.
        std::optional<LINECALLCOUNTERS> counters;
    };
    struct ConnectedLink {
        int ifindex;
        QByteArray name;
        std::uint16_t type = 0; // ARPHRD_*
    };
    using Events = std::vector<CallEvent>;
    // What the network manager says of a link it counts.
    enum class Managed { Proceeding, Connected };
    using ManagedLinks = std::map<QByteArray, Managed>; // by interface name
    // Why the manager's picture changed: its own word ends a call; a new setting ends only what
    // the patterns do not name; a manager that let go of a link (it stopped, or dropped its
    // device, as it does of every device when it stops) leaves its connected call to the kernel.
    enum class Change { ManagerSaid, SettingChanged, ManagerGone };

    explicit LinkTracker(LinePatterns patterns = {});

    // Where a link message comes from: a change heard while the line is open, or the list of the
    // links that were there when it opened.
    enum class Origin { Change, AtStart };

    // A NewLink or DelLink message; other types change nothing.
    Events update(const netlink::LinkMessage& message, Origin origin = Origin::Change);

    // The line's patterns changed: a link that no longer matches ends its call, and a connected
    // link that now matches is a call connected from now on.
    Events setPatterns(LinePatterns patterns);

    // The links the network manager counts now, whole.
    Events setManaged(ManagedLinks links, Change change);
    // Whether the link's call follows the network manager, or is kept for it by the kernel.
    bool isManaged(int ifindex) const;
    // The managed or kept links whose calls are connected, whatever their names.
    std::vector<ConnectedLink> managedConnected() const;

    // A full dump is read after the socket lost messages: links it no longer lists are gone.
    void beginResync();
    Events endResync();

    // The application let go of the call: the link is still followed but its call says nothing more.
    void detach(std::uint32_t call);
    // The interface a live call runs on; empty for an unknown or detached call.
    QByteArray interfaceOf(std::uint32_t call) const;
    // What a connected call has carried up to its link's last reading; none for another call or
    // before the first reading.
    std::optional<LINECALLCOUNTERS> countersOf(std::uint32_t call) const;
    // The link of a live call; 0 for an unknown or detached call.
    int ifindexOf(std::uint32_t call) const;
    // The kernel's type of a link (ARPHRD_*); none for a link it does not follow.
    std::optional<std::uint16_t> typeOf(int ifindex) const;
    // Every link that is up, running and with its carrier, whatever its name, by ifindex.
    std::vector<ConnectedLink> connectedLinks() const;

    // Handles are never reused in the process, across trackers.
    static std::uint32_t newCallHandle();

private:
    enum class CallState { None, Proceeding, Connected };
    struct Link {
        QByteArray name;
        bool matches = false;
        std::uint32_t flags = 0;
        std::uint16_t type = 0;
        CallState state = CallState::None;
        std::uint32_t call = 0; // 0 once detached
        bool sawUp = false;     // a proceeding link that was up and goes down has failed
        bool stale = false;
        std::optional<Managed> managed; // what the network manager says, while it counts the link
        bool held = false;              // connected when the manager went: the kernel ends it
        bool quiet = false;             // ended by the manager while still up: no call until it is down
        bool lostCarrier = false;       // its managed call ended with the carrier: no new proceeding
        // While connected: the last reading of the link's counters and what the call carried up
        // to it, summed reading by reading so that a narrow counter may wrap between two.
        std::optional<netlink::LinkCounters> reading;
        std::optional<LINECALLCOUNTERS> carried;
    };

    static std::uint32_t lineState(CallState state);
    Events removeLink(std::map<int, Link>::iterator it);
    void startCall(int ifindex, Link& link, CallState state, Events& events);
    void setState(int ifindex, Link& link, CallState state, Events& events);
    void steer(int ifindex, Link& link, const std::optional<netlink::LinkCounters>& counters, Events& events);
    void release(int ifindex, Link& link, Change change, Events& events);
    static void startCounting(Link& link, const std::optional<netlink::LinkCounters>& counters);
    static void count(Link& link, const std::optional<netlink::LinkCounters>& counters);

    LinePatterns m_patterns;
    std::map<int, Link> m_links; // by ifindex, so a dump and its reconciling keep one order
    ManagedLinks m_managed;
};

} // namespace platform::tapi
