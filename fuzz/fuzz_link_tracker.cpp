// SPDX-License-Identifier: GPL-3.0-or-later
// The link tracker driven by the messages the routing-socket parser reads from the input, as
// the line provider drives it: an error message starts a resynchronisation, a done message ends
// it, and an odd sequence number lets go of the call on the link; a sequence number whose second
// bit is set has the network manager claim the link (or, with its fourth, let go of every link,
// for one of its three reasons). The calls it reports must make
// sense: a new handle for each new call, no word about a call after it went idle or was let go,
// counters only for a call that connected.
#include "FuzzInput.h"
#include "platform/line/LinkTracker.h"
#include "platform/line/Tapi.h"

#include <map>

namespace {

enum class Seen { Live, Over };

void follow(std::map<std::uint32_t, Seen>& calls, const platform::tapi::LinkTracker& tracker,
            const platform::tapi::LinkTracker::Events& events) {
    for (const auto& event : events) {
        fuzz::check(event.call != 0, "a call without a handle");
        const auto known = calls.find(event.call);
        if (event.newCall) {
            fuzz::check(known == calls.end(), "a handle used twice");
            calls[event.call] = Seen::Live;
        } else {
            fuzz::check(known != calls.end() && known->second == Seen::Live, "a word about a call that is over");
        }
        if (event.counters) {
            fuzz::check(event.state == platform::tapi::LINECALLSTATE_IDLE ||
                            (event.state == platform::tapi::LINECALLSTATE_CONNECTED &&
                             *event.counters == platform::tapi::LINECALLCOUNTERS{}),
                        "counters a call could not have");
        }
        if (event.state == platform::tapi::LINECALLSTATE_CONNECTED)
            fuzz::check(tracker.countersOf(event.call).has_value() == event.counters.has_value(),
                        "a connected call that tells other counters than its event");
        if (event.state == platform::tapi::LINECALLSTATE_IDLE)
            calls[event.call] = Seen::Over;
        else
            fuzz::check(tracker.interfaceOf(event.call) == event.interfaceName, "a call on another link");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::netlink::LinkMessage;
    const auto parsed = platform::netlink::parseMessages(QByteArrayView(data, qsizetype(size)));
    platform::tapi::LinkTracker tracker(platform::tapi::LinePatterns({"ppp*", "wwan?"}));
    std::map<std::uint32_t, Seen> calls;
    bool resyncing = false;
    for (const LinkMessage& message : parsed.messages) {
        switch (message.type) {
        case LinkMessage::Type::Error:
            tracker.beginResync();
            resyncing = true;
            break;
        case LinkMessage::Type::Done:
            if (resyncing)
                follow(calls, tracker, tracker.endResync());
            resyncing = false;
            break;
        case LinkMessage::Type::NewLink:
        case LinkMessage::Type::DelLink: {
            const auto events = tracker.update(message);
            follow(calls, tracker, events);
            if (message.sequence % 2 == 1 && !events.empty()) {
                const std::uint32_t call = events.back().call;
                tracker.detach(call);
                calls[call] = Seen::Over;
            }
            if (message.sequence & 2) {
                using platform::tapi::LinkTracker;
                LinkTracker::ManagedLinks managed;
                if (!(message.sequence & 8) && !message.name.isEmpty())
                    managed[message.name] =
                        message.sequence & 4 ? LinkTracker::Managed::Connected : LinkTracker::Managed::Proceeding;
                const auto change = LinkTracker::Change((message.sequence >> 4) % 3);
                follow(calls, tracker, tracker.setManaged(std::move(managed), change));
            }
            break;
        }
        }
    }
    return 0;
}
