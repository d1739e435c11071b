// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedLineProvider.h"

namespace platform::tapi {

ScriptedLine scriptedLine() {
    auto provider = std::make_unique<ScriptedLineProvider>();
    // Taken before the move empties `provider`. The layer owns the object, so this pointer must
    // not be used after the layer is gone.
    ScriptedLineProvider* raw = provider.get();
    return {std::make_shared<Telephony>(std::move(provider)), raw};
}

void ScriptedLineProvider::setApplicationName(std::uint32_t call, const QByteArray& name) {
    m_names[call] = name;
    // Naming a call also makes it known to hasCall(); for handle 0 only the name is kept.
    if (call != 0)
        m_calls.insert(call);
}

bool ScriptedLineProvider::open(Sink sink) {
    if (m_openFails)
        return false;
    m_sink = std::move(sink);
    return true;
}

void ScriptedLineProvider::raise(const Event& event) {
    // Noted before the sink runs, so its receiver already finds the call, and noted even when the
    // line is closed and the message dropped.
    if (event.message == LINE_CALLSTATE && event.call != 0)
        m_calls.insert(event.call);
    if (m_sink)
        m_sink(event);
}

QByteArray ScriptedLineProvider::applicationName(std::uint32_t call) {
    const auto it = m_names.find(call);
    return it == m_names.end() ? QByteArray() : it->second;
}

bool ScriptedLineProvider::hasCall(std::uint32_t call) {
    return !m_callsUnknown && m_calls.count(call) != 0;
}

std::optional<LINECALLCOUNTERS> ScriptedLineProvider::callCounters(std::uint32_t call) {
    const auto it = m_counters.find(call);
    return it == m_counters.end() ? std::nullopt : std::optional(it->second);
}

void ScriptedLineProvider::deallocate(std::uint32_t call) {
    // The name and counters stay, and a later LINE_CALLSTATE makes the handle known again.
    m_calls.erase(call);
}

} // namespace platform::tapi
