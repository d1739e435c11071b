// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/Ras.h"

#include "platform/line/LinePatterns.h"
#include "platform/line/LinkNames.h"
#include "platform/line/RoutingSocket.h"
#include "platform/line/Tapi.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace platform::ras {

namespace {

// Without an open line the kernel is asked: the line's connected links, by ifindex.
std::map<int, QByteArray> connectedLinks() {
    // Keyed by ifindex, so iterating gives ascending index order whatever order the dump used; a
    // second message for the same index replaces the first.
    std::map<int, QByteArray> links;
    const auto dump = netlink::RoutingSocket::dumpLinks();
    // A dump that fails yields the same empty map as a system with no matching link; callers
    // cannot tell the two apart.
    if (!dump)
        return links;
    const tapi::LinePatterns patterns = tapi::LinePatterns::load();
    for (const netlink::LinkMessage& message : *dump) {
        if (netlink::isConnected(message.flags) && !message.name.isEmpty() && patterns.matches(message.name))
            links[message.ifindex] = message.name;
    }
    return links;
}

// Copies a name into a fixed field: control characters dropped, cut at a character boundary so
// the field never ends in half a UTF-8 sequence, always null-terminated.
void copyName(char* field, std::size_t fieldSize, const QByteArray& name) {
    // The field must hold at least one byte, since the terminating null is written in every case.
    QByteArray text = links::withoutControlCharacters(name);
    if (text.size() > qsizetype(fieldSize - 1)) {
        qsizetype cut = qsizetype(fieldSize - 1);
        // Steps back while the first byte to be dropped is a UTF-8 continuation byte. With a
        // 257-byte field and a three-byte character at offsets 254 to 256, cut goes 256, 255, 254
        // and the whole character is left out.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.truncate(cut);
    }
    std::memcpy(field, text.constData(), size_t(text.size()));
    field[text.size()] = '\0';
}

} // namespace

Ras::Ras(std::shared_ptr<tapi::Telephony> telephony, Names names, QString systemRoot)
    : m_telephony(std::move(telephony)), m_names(std::move(names)), m_systemRoot(std::move(systemRoot)) {}

// Tries three sources in turn: the given names, the open line's table, then the kernel's links.
std::vector<Ras::Connection> Ras::connections() {
    std::vector<Connection> result;
    if (m_names) {
        // Handles here are just positions, 1, 2 and so on, so a connection's handle changes when
        // one before it disappears.
        std::uint32_t handle = 0;
        for (const QString& name : m_names())
            result.push_back({++handle, name.toUtf8(), {}});
        return result;
    }
    // An open line without connections gives an empty list, which is still an answer; only nullopt
    // leads on to the kernel.
    if (const auto open = m_telephony ? m_telephony->lineConnections() : std::nullopt) {
        for (const tapi::LineConnection& connection : *open)
            result.push_back({connection.handle, connection.entryName, connection.interfaceName});
        return result;
    }
    // The names are looked up once per connection, not at every query: the monitor asks every
    // few hundred milliseconds, and pppd names its link before bringing it up.
    std::map<int, Named> current;
    for (const auto& [index, name] : connectedLinks()) {
        const auto known = m_named.find(index);
        // The index alone is not enough: if it now belongs to a link of another name, the entry
        // name is looked up again.
        if (known != m_named.end() && known->second.interfaceName == name)
            current[index] = known->second;
        else
            current[index] = {name, links::entryName(name, m_systemRoot)};
        result.push_back({std::uint32_t(index), current[index].entryName, name});
    }
    // Replacing the whole map forgets links that are gone, so one that comes back is looked up
    // afresh.
    m_named = std::move(current);
    return result;
}

std::uint32_t Ras::RasEnumConnectionsA(RASCONNA* lprasconn, std::uint32_t* lpcb, std::uint32_t* lpcConnections) {
    if (!lpcb || !lpcConnections)
        return ERROR_INVALID_PARAMETER;
    if (!lprasconn && *lpcb != 0)
        return ERROR_INVALID_PARAMETER;
    // dwSize is read only when the buffer holds at least its four bytes; a smaller buffer counts
    // as room for no record.
    if (lprasconn && *lpcb >= sizeof lprasconn->dwSize) {
        std::uint32_t size;
        std::memcpy(&size, lprasconn, sizeof size);
        if (size != sizeof(RASCONNA))
            return ERROR_INVALID_SIZE;
    }
    const std::vector<Connection> found = connections();
    // Whole records only: 1000 bytes hold two of 412. With three connections found, two are
    // filled, *lpcb becomes 1236 and the result is 603.
    const std::size_t room = lprasconn ? *lpcb / sizeof(RASCONNA) : 0;
    const std::size_t filled = std::min(room, found.size());
    for (std::size_t i = 0; i < filled; ++i) {
        RASCONNA record;
        // Clears the unused ends of the text fields and the struct's one byte of tail padding,
        // since the record is copied out whole.
        std::memset(&record, 0, sizeof record);
        record.dwSize = sizeof(RASCONNA);
        record.hrasconn = found[i].handle;
        copyName(record.szEntryName, sizeof record.szEntryName, found[i].entryName);
        copyName(record.szDeviceType, sizeof record.szDeviceType, QByteArrayLiteral("modem"));
        copyName(record.szDeviceName, sizeof record.szDeviceName, found[i].deviceName);
        std::memcpy(lprasconn + i, &record, sizeof record);
    }
    *lpcConnections = std::uint32_t(found.size());
    if (filled < found.size()) {
        *lpcb = std::uint32_t(found.size() * sizeof(RASCONNA));
        return ERROR_BUFFER_TOO_SMALL;
    }
    return 0;
}

} // namespace platform::ras
