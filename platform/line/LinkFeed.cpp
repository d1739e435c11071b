// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/LinkFeed.h"

namespace platform::tapi {

// Sorts link messages by whether their sequence is that of the dump being read, and passes link
// changes to the tracker. startDump has the tracker mark its links stale, handle lets the messages
// that follow refresh them, and the dump's Done message either reconciles the rest or asks for
// another dump.
LinkFeed::LinkFeed(LinePatterns patterns) : m_tracker(std::move(patterns)) {}

std::uint32_t LinkFeed::startDump() {
    if (m_dumping) {
        m_dumpAgain = true;
        return 0;
    }
    // Zero is skipped on wrap, since startDump returns 0 for "no request": after 0xFFFFFFFF comes
    // 1.
    if (++m_sequence == 0)
        ++m_sequence;
    m_dumpSequence = m_sequence;
    m_dumping = true;
    m_dumpAgain = false;
    m_interrupted = false;
    m_tracker.beginResync();
    return m_dumpSequence;
}

std::uint32_t LinkFeed::requestSequence() {
    if (++m_sequence == 0)
        ++m_sequence;
    return m_sequence;
}

void LinkFeed::dumpLost() {
    m_dumping = false;
}

LinkFeed::Result LinkFeed::handle(const netlink::LinkMessage& message) {
    using Type = netlink::LinkMessage::Type;
    Result result;
    const bool ofDump = m_dumping && message.sequence == m_dumpSequence;
    // Links changed while the kernel was dumping them: the dump may have left out one that is
    // still there, and reconciling with it would end a connection that goes on.
    if (ofDump && message.dumpInterrupted)
        m_interrupted = true;
    switch (message.type) {
    case Type::NewLink:
    case Type::DelLink:
        // A change heard during the first dump has another sequence, so it stays a Change and can
        // start a PROCEEDING call.
        result.events = m_tracker.update(message, ofDump && !m_started ? LinkTracker::Origin::AtStart
                                                                       : LinkTracker::Origin::Change);
        break;
    case Type::Done:
        if (ofDump) {
            m_dumping = false;
            if (!m_interrupted) {
                result.events = m_tracker.endResync();
                m_started = true;
            }
            if (m_interrupted || m_dumpAgain)
                result.next = Next::DumpNow;
        }
        break;
    case Type::Error:
        if (ofDump && message.error != 0) {
            m_dumping = false;
            result.next = Next::DumpLater;
        }
        break;
    }
    return result;
}

} // namespace platform::tapi
