// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Link messages of the kernel's routing socket, read from a byte span. Every length is checked
// before it is used, so a truncated or malformed message is rejected and nothing past the span
// is ever read.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

namespace platform::netlink {

// Interface flags that make a link "connected": administratively up, operationally running and
// with its carrier (lower layer) up.
constexpr std::uint32_t FlagUp = 0x1;
constexpr std::uint32_t FlagRunning = 0x40;
constexpr std::uint32_t FlagLowerUp = 0x10000;
constexpr std::uint32_t ConnectedFlags = FlagUp | FlagRunning | FlagLowerUp;
constexpr bool isConnected(std::uint32_t flags) {
    return (flags & ConnectedFlags) == ConnectedFlags;
}

constexpr int MaxNameLength = 15; // IFNAMSIZ less its terminating null

struct LinkMessage {
    enum class Type { NewLink, DelLink, Done, Error };
    Type type = Type::Done;
    std::uint32_t sequence = 0;
    std::uint32_t portId = 0; // the sender's port; 0 for the kernel
    int ifindex = 0;
    std::uint32_t flags = 0;
    QByteArray name;    // empty when the message carries no name
    int operState = -1; // IF_OPER_* when the message carries it
    int error = 0;      // Error: the negative errno, 0 for an acknowledgement
    bool dumpInterrupted = false;
};

struct ParseResult {
    std::vector<LinkMessage> messages;
    int rejected = 0; // messages dropped as truncated or malformed
};

// Parses every message of one datagram. Messages of other types are skipped; a message whose
// header length is wrong ends the parse (what follows cannot be framed).
ParseResult parseMessages(QByteArrayView data);

// A request for a dump of all links, without their statistics.
QByteArray linkDumpRequest(std::uint32_t sequence);

} // namespace platform::netlink
