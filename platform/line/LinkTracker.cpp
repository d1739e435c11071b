// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/LinkTracker.h"

#include "platform/line/Tapi.h"

namespace platform::tapi {

using netlink::LinkMessage;

// Holds a record for each link it is told of and turns kernel messages, pattern changes and the
// manager's list into call events handed back to the caller. Only startCall() and setState()
// change a link's call state. A managed link is decided by steer(), a held or quiet one by its
// kernel flags, the others by the patterns. After lost messages the order is beginResync(),
// update() for each dumped link, endResync(). A call's counters start in startCounting(), grow in
// count() and are cleared by setState() when it ends.
LinkTracker::LinkTracker(LinePatterns patterns) : m_patterns(std::move(patterns)) {}

std::uint32_t LinkTracker::lineState(CallState state) {
    switch (state) {
    case CallState::Proceeding:
        return LINECALLSTATE_PROCEEDING;
    case CallState::Connected:
        return LINECALLSTATE_CONNECTED;
    case CallState::None:
        break;
    }
    return LINECALLSTATE_IDLE;
}

std::uint32_t LinkTracker::newCallHandle() {
    static std::uint32_t last = 0;
    // Zero stands for no call in Link::call, so the counter steps over it when it wraps:
    // 4294967295 is followed by 1.
    if (++last == 0)
        ++last;
    return last;
}

namespace {

// The difference of two readings of one counter; a narrow one has wrapped where it went back.
std::uint64_t advance(std::uint64_t from, std::uint64_t to, bool wide) {
    // Unsigned 32-bit subtraction is right across one wrap between readings: from 4294967290 to 10
    // gives 16. A wide counter going from 5000 to 300 gives 300.
    if (!wide)
        return std::uint32_t(std::uint32_t(to) - std::uint32_t(from));
    // A wide counter does not wrap; one that went back was reset, and counts from nothing.
    return to >= from ? to - from : to;
}

} // namespace

// Sets reading and carried together, which count() relies on when it dereferences carried. Traffic
// before this reading is left out; without a reading both stay empty and the event carries no
// counters.
void LinkTracker::startCounting(Link& link, const std::optional<netlink::LinkCounters>& counters) {
    link.reading = counters;
    link.carried.reset();
    if (counters)
        link.carried = LINECALLCOUNTERS{};
}

void LinkTracker::count(Link& link, const std::optional<netlink::LinkCounters>& counters) {
    // A message without counters keeps the last reading, so the next one that has them covers the
    // whole gap.
    if (link.state != CallState::Connected || !counters)
        return;
    if (!link.reading) {
        // The connection came without counters (a dump lists links without them): it counts from here.
        startCounting(link, counters);
        return;
    }
    const netlink::LinkCounters& last = *link.reading;
    const bool wide = last.wide && counters->wide;
    LINECALLCOUNTERS& carried = *link.carried;
    carried.bytesReceived += advance(last.rxBytes, counters->rxBytes, wide);
    carried.bytesSent += advance(last.txBytes, counters->txBytes, wide);
    carried.packetsReceived += advance(last.rxPackets, counters->rxPackets, wide);
    carried.packetsSent += advance(last.txPackets, counters->txPackets, wide);
    // last refers to link.reading itself, so the reading may be replaced only after the four sums.
    link.reading = counters;
}

// Expects a link without a call, since the handle is overwritten. The event goes out with empty
// counters, and a caller starting a connected call fills them through events.back() at once.
void LinkTracker::startCall(int ifindex, Link& link, CallState state, Events& events) {
    link.call = newCallHandle();
    link.state = state;
    events.push_back({link.call, lineState(state), link.name, true, ifindex, {}});
}

void LinkTracker::setState(int ifindex, Link& link, CallState state, Events& events) {
    const bool wasConnected = link.state == CallState::Connected;
    link.state = state;
    // A detached call changes state in silence, so callers must not assume an event was added.
    if (link.call != 0)
        events.push_back({link.call, lineState(state), link.name, false, ifindex,
                          wasConnected && state == CallState::None ? link.carried : std::nullopt});
    // Cleared only after the event has copied the totals. From here the handle finds no link, so
    // whoever receives the IDLE event has to take the name and ifindex from the event.
    if (state == CallState::None) {
        link.call = 0;
        link.reading.reset();
        link.carried.reset();
    }
}

LinkTracker::Events LinkTracker::update(const LinkMessage& message, Origin origin) {
    Events events;
    if (message.ifindex <= 0)
        return events;
    auto it = m_links.find(message.ifindex);
    if (message.type != LinkMessage::Type::NewLink && message.type != LinkMessage::Type::DelLink)
        return events;
    // The message that ends a connection carries its last counters.
    if (it != m_links.end())
        count(it->second, message.counters);
    if (message.type == LinkMessage::Type::DelLink) {
        if (it != m_links.end())
            events = removeLink(it);
        return events;
    }

    // A rename is the old link going away and a new one appearing.
    if (it != m_links.end() && !message.name.isEmpty() && message.name != it->second.name) {
        // The IDLE event comes first and later events are appended, so the old name's call ends
        // before the new name's begins. Patterns and manager list are then looked up again for the
        // new name.
        events = removeLink(it);
        it = m_links.end();
    }
    const bool firstSeen = it == m_links.end();
    if (firstSeen) {
        if (message.name.isEmpty())
            return events; // nothing to match a nameless link against
        Link link;
        link.name = message.name;
        link.matches = m_patterns.matches(message.name);
        // The manager may list an interface before the kernel reports it; its word was kept by
        // name for this moment.
        if (const auto managed = m_managed.find(message.name); managed != m_managed.end())
            link.managed = managed->second;
        it = m_links.emplace(message.ifindex, std::move(link)).first;
    }
    Link& link = it->second;
    link.stale = false;
    const std::uint32_t oldFlags = link.flags;
    link.flags = message.flags;
    link.type = message.linkType;
    const bool connected = netlink::isConnected(message.flags);
    const bool up = (message.flags & netlink::FlagUp) != 0;
    const bool lowerUp = (message.flags & netlink::FlagLowerUp) != 0;
    if (link.managed) {
        steer(message.ifindex, link, message.counters, events);
        return events;
    }
    if (link.held) {
        if (link.state == CallState::Connected && (!up || !lowerUp))
            setState(message.ifindex, link, CallState::None, events);
        link.held = link.state != CallState::None;
        return events;
    }
    if (link.quiet) {
        // The manager ended its call; the patterns name it again only once it has been down.
        link.quiet = connected;
        return events;
    }
    // Name, flags and type are already stored, so setPatterns() can turn this link into a call
    // later without a new message.
    if (!link.matches)
        return events;

    switch (link.state) {
    case CallState::None:
        if (connected) {
            startCounting(link, message.counters);
            startCall(message.ifindex, link, CallState::Connected, events);
            events.back().counters = link.carried;
        } else if (firstSeen && origin == Origin::AtStart) {
            // Already there and not connected when the line opened: an idle modem, no call.
        } else if (firstSeen || (up && !(oldFlags & netlink::FlagUp))) {
            startCall(message.ifindex, link, CallState::Proceeding, events);
            // A link may appear before it is set up. Appearing down leaves sawUp false, so another
            // message with it down keeps the call proceeding; once a message has shown it up, the
            // next down one ends the call.
            link.sawUp = up;
        }
        break;
    case CallState::Proceeding:
        if (connected) {
            startCounting(link, message.counters);
            setState(message.ifindex, link, CallState::Connected, events);
            // After detach() setState() pushes nothing, and back() on an empty list is undefined.
            if (link.call != 0)
                events.back().counters = link.carried;
        } else if (up)
            link.sawUp = true;
        else if (link.sawUp)
            setState(message.ifindex, link, CallState::None, events);
        break;
    case CallState::Connected:
        // isConnected() is not used here: a call survives losing only the running flag, and ends
        // when the link goes down or loses its carrier.
        if (!up || !lowerUp)
            setState(message.ifindex, link, CallState::None, events);
        break;
    }
    return events;
}

LinkTracker::Events LinkTracker::setPatterns(LinePatterns patterns) {
    m_patterns = std::move(patterns);
    Events events;
    for (auto& [ifindex, link] : m_links) {
        const bool matches = m_patterns.matches(link.name);
        if (matches == link.matches)
            continue;
        link.matches = matches;
        // The manager's word, or the kernel's for a call it left, decides these.
        if (link.managed || link.held || link.quiet)
            continue;
        if (!matches) {
            if (link.state != CallState::None)
                setState(ifindex, link, CallState::None, events);
        } else if (netlink::isConnected(link.flags)) {
            // Not followed while it was no call: it counts from its next reading.
            startCounting(link, std::nullopt);
            startCall(ifindex, link, CallState::Connected, events);
            events.back().counters = link.carried;
        }
    }
    return events;
}

// Works from link.flags, so update() must store the new flags first; setManaged() calls it with
// the flags of the last message and no counters.
void LinkTracker::steer(int ifindex, Link& link, const std::optional<netlink::LinkCounters>& counters, Events& events) {
    const bool kernelConnected = netlink::isConnected(link.flags);
    const bool carrier = (link.flags & netlink::FlagUp) && (link.flags & netlink::FlagLowerUp);
    const bool activated = *link.managed == Managed::Connected && kernelConnected;
    switch (link.state) {
    case CallState::None:
        if (activated) {
            link.lostCarrier = false;
            startCounting(link, counters);
            startCall(ifindex, link, CallState::Connected, events);
            events.back().counters = link.carried;
        } else if (!link.lostCarrier) {
            // Without the lostCarrier test, the next message after a carrier loss would open a new
            // PROCEEDING call for a link the manager still lists.
            startCall(ifindex, link, CallState::Proceeding, events);
        }
        break;
    case CallState::Proceeding:
        if (activated) {
            startCounting(link, counters);
            setState(ifindex, link, CallState::Connected, events);
            // When setManaged() calls, events may already hold those of other links, so back()
            // belongs to this call only if it was pushed.
            if (link.call != 0)
                events.back().counters = link.carried;
        }
        break;
    case CallState::Connected:
        // Still up for the manager, but the kernel has lost the link's carrier: the connection ended.
        if (!carrier) {
            setState(ifindex, link, CallState::None, events);
            link.lostCarrier = true;
        }
        break;
    }
}

// Takes a link out of the manager's hands. managed is cleared first, so later messages go by held,
// quiet or the patterns.
void LinkTracker::release(int ifindex, Link& link, Change change, Events& events) {
    link.managed.reset();
    link.lostCarrier = false;
    if (link.state == CallState::None)
        return;
    switch (change) {
    case Change::ManagerSaid:
        // Deactivated: the connection ends now, whatever the kernel still shows of the link.
        setState(ifindex, link, CallState::None, events);
        // Without quiet, a matching link that is still connected would become a new CONNECTED call
        // at its next message.
        link.quiet = netlink::isConnected(link.flags);
        break;
    case Change::SettingChanged:
        if (!link.matches)
            setState(ifindex, link, CallState::None, events);
        break;
    case Change::ManagerGone:
        if (link.matches)
            break;
        // For a link no pattern names, the kernel's flags can still end a connected call, but
        // nothing is left to complete a proceeding one.
        if (link.state == CallState::Connected)
            link.held = true;
        else
            setState(ifindex, link, CallState::None, events);
        break;
    }
}

LinkTracker::Events LinkTracker::setManaged(ManagedLinks links, Change change) {
    m_managed = std::move(links);
    Events events;
    for (auto& [ifindex, link] : m_links) {
        const auto found = m_managed.find(link.name);
        if (found == m_managed.end()) {
            if (link.managed)
                release(ifindex, link, change, events);
            continue;
        }
        // A link not managed before also differs, its managed being empty. A changed phase lets a
        // link that lost its carrier start a call again; the same phase repeated does not.
        if (link.managed != found->second)
            link.lostCarrier = false;
        link.managed = found->second;
        link.held = false;
        link.quiet = false;
        steer(ifindex, link, std::nullopt, events);
    }
    return events;
}

bool LinkTracker::isManaged(int ifindex) const {
    const auto it = m_links.find(ifindex);
    return it != m_links.end() && (it->second.managed || it->second.held);
}

std::vector<LinkTracker::ConnectedLink> LinkTracker::managedConnected() const {
    std::vector<ConnectedLink> links;
    for (const auto& [index, link] : m_links) {
        if (link.state == CallState::Connected && (link.managed || link.held))
            links.push_back({index, link.name, link.type});
    }
    return links;
}

LinkTracker::Events LinkTracker::removeLink(std::map<int, Link>::iterator it) {
    Events events;
    if (it->second.state != CallState::None)
        setState(it->first, it->second, CallState::None, events);
    // The IDLE event is built from the record, so erasing comes last. The caller's iterator is
    // invalid afterwards.
    m_links.erase(it);
    return events;
}

void LinkTracker::beginResync() {
    for (auto& [index, link] : m_links)
        link.stale = true;
}

LinkTracker::Events LinkTracker::endResync() {
    Events events;
    for (auto it = m_links.begin(); it != m_links.end();) {
        // Taken first, because removeLink() erases the entry; iterators to other map entries stay
        // valid.
        auto next = std::next(it);
        if (it->second.stale) {
            const Events gone = removeLink(it);
            events.insert(events.end(), gone.begin(), gone.end());
        }
        it = next;
    }
    return events;
}

void LinkTracker::detach(std::uint32_t call) {
    if (call == 0)
        return;
    // Only the handle goes: state and counters run on, and a later call on the same link gets a
    // new handle and is reported again.
    for (auto& [index, link] : m_links) {
        if (link.call == call)
            link.call = 0;
    }
}

QByteArray LinkTracker::interfaceOf(std::uint32_t call) const {
    // Links without a call all hold 0, so searching for it would find one of them.
    if (call == 0)
        return {};
    for (const auto& [index, link] : m_links) {
        if (link.call == call)
            return link.name;
    }
    return {};
}

std::optional<LINECALLCOUNTERS> LinkTracker::countersOf(std::uint32_t call) const {
    if (call == 0)
        return std::nullopt;
    for (const auto& [index, link] : m_links) {
        if (link.call == call)
            return link.state == CallState::Connected ? link.carried : std::nullopt;
    }
    return std::nullopt;
}

int LinkTracker::ifindexOf(std::uint32_t call) const {
    if (call == 0)
        return 0;
    for (const auto& [index, link] : m_links) {
        if (link.call == call)
            return index;
    }
    return 0;
}

std::optional<std::uint16_t> LinkTracker::typeOf(int ifindex) const {
    const auto it = m_links.find(ifindex);
    return it != m_links.end() ? std::optional(it->second.type) : std::nullopt;
}

std::vector<LinkTracker::ConnectedLink> LinkTracker::connectedLinks() const {
    std::vector<ConnectedLink> links;
    for (const auto& [index, link] : m_links) {
        // Tests the last flags and not the call state, so links without a call are listed too.
        if (netlink::isConnected(link.flags))
            links.push_back({index, link.name, link.type});
    }
    return links;
}

} // namespace platform::tapi
