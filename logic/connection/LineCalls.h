// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which calls of the line are connected and which one of them is being timed. Several links can
// be up at once (a modem and a mobile stick): the timed connection ends when its own call ends,
// whatever the others reported meanwhile, and if another call is still connected then, a new
// connection is timed from that moment. So the time on line is the union of the calls' times,
// counted once.

#include <cstdint>
#include <vector>

namespace connection {

class LineCalls {
public:
    // What the accounting is to do after a report.
    enum class Step {
        Nothing,
        Start,        // a connection begins: time it
        End,          // the timed connection ended and no other call is connected
        EndThenStart, // the timed connection ended; another connected call is timed from now
    };

    // A call reached the connected state. Only the first of overlapping calls starts a connection;
    // a call connected again while it is timed keeps its time.
    Step connected(std::uint32_t call);
    // A call went idle (or went away).
    Step idle(std::uint32_t call);
    // A call is being set up: it proceeds until it connects or goes idle.
    void proceeding(std::uint32_t call);

    // What the line's status says: a connection while any call is connected, else a call being
    // set up while any proceeds, else the line watched. So the end of one link while another is
    // still being set up shows that one proceeding, not an idle line.
    enum class Status { Monitoring, Proceeding, Logging };
    Status status() const;

    // The call being timed; 0 when none is.
    std::uint32_t timed() const { return m_timed; }
    bool anyConnected() const { return !m_connected.empty(); }
    bool isConnected(std::uint32_t call) const;

private:
    // In the order they connected: the oldest one left takes over.
    std::vector<std::uint32_t> m_connected;
    std::vector<std::uint32_t> m_proceeding;
    std::uint32_t m_timed = 0;
};

} // namespace connection
