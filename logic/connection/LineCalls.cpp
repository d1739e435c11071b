// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/connection/LineCalls.h"

#include <algorithm>

namespace connection {

// Tracks the line's calls in two lists without duplicates, those being set up and those connected,
// and picks the one to time. A call moves to the second list in connected() and leaves both in
// idle(). While m_connected has entries, m_timed is one of them; otherwise it is 0, which is why
// call 0 is turned away.
bool LineCalls::isConnected(std::uint32_t call) const {
    return std::find(m_connected.begin(), m_connected.end(), call) != m_connected.end();
}

namespace {

void forget(std::vector<std::uint32_t>& calls, std::uint32_t call) {
    calls.erase(std::remove(calls.begin(), calls.end(), call), calls.end());
}

} // namespace

void LineCalls::proceeding(std::uint32_t call) {
    if (call == 0 || isConnected(call) ||
        std::find(m_proceeding.begin(), m_proceeding.end(), call) != m_proceeding.end())
        return;
    m_proceeding.push_back(call);
}

LineCalls::Status LineCalls::status() const {
    if (!m_connected.empty())
        return Status::Logging;
    return m_proceeding.empty() ? Status::Monitoring : Status::Proceeding;
}

LineCalls::Step LineCalls::connected(std::uint32_t call) {
    if (call == 0)
        return Step::Nothing;
    forget(m_proceeding, call);
    if (!isConnected(call))
        m_connected.push_back(call);
    if (m_timed != 0)
        return Step::Nothing;
    m_timed = call;
    return Step::Start;
}

LineCalls::Step LineCalls::idle(std::uint32_t call) {
    forget(m_proceeding, call);
    const auto it = std::find(m_connected.begin(), m_connected.end(), call);
    if (it == m_connected.end())
        return Step::Nothing;
    m_connected.erase(it);
    if (call != m_timed)
        return Step::Nothing;
    if (m_connected.empty()) {
        m_timed = 0;
        return Step::End;
    }
    // With 5 and then 7 connected, idle(5) hands the timing to 7; had 7 gone first, the result
    // would be Nothing.
    m_timed = m_connected.front();
    return Step::EndThenStart;
}

} // namespace connection
