// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/line/LinkTracker.h"

#include <cstdint>

namespace platform::tapi {

// What the provider makes of the routing socket's messages, without the socket: link changes go
// to the tracker, and a dump asked for after changes were lost reconciles it only once the
// kernel has sent it whole. The first dump lists the links that were there when the line opened.
class LinkFeed {
public:
    enum class Next { Nothing, DumpNow, DumpLater };
    struct Result {
        LinkTracker::Events events;
        Next next = Next::Nothing;
    };

    explicit LinkFeed(LinePatterns patterns = {});

    // Changes were lost: the sequence to send a link dump request with, or 0 while a dump is
    // being read (another one is asked for when it ends).
    std::uint32_t startDump();
    // The sequence of a request about one link; never that of a dump.
    std::uint32_t requestSequence();
    // The request was not sent, or the socket it went out on is gone: no answer will come.
    void dumpLost();
    Result handle(const netlink::LinkMessage& message);
    LinkTracker& tracker() { return m_tracker; }

private:
    LinkTracker m_tracker;
    std::uint32_t m_sequence = 0;
    std::uint32_t m_dumpSequence = 0;
    bool m_dumping = false;
    bool m_dumpAgain = false;
    bool m_interrupted = false;
    bool m_started = false; // a whole dump was read
};

} // namespace platform::tapi
