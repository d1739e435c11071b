// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Link messages of the kernel's routing socket, read from a byte span. Every length is checked
// before it is used, so a truncated or malformed message is rejected and nothing past the span
// is ever read.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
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

constexpr int MaxNameLength = 15;
constexpr std::uint16_t LinkTypePpp = 512; // ARPHRD_PPP // IFNAMSIZ less its terminating null

// A link's traffic counters as the kernel counts them since the link was made. Wide counters
// are 64 bits; a kernel that sends only the 32-bit record gives narrow ones, which wrap.
struct LinkCounters {
    std::uint64_t rxPackets = 0;
    std::uint64_t txPackets = 0;
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    bool wide = true;

    friend bool operator==(const LinkCounters&, const LinkCounters&) = default;
};

struct LinkMessage {
    enum class Type { NewLink, DelLink, Done, Error };
    Type type = Type::Done;
    std::uint32_t sequence = 0;
    std::uint32_t portId = 0; // the sender's port; 0 for the kernel
    int ifindex = 0;
    std::uint32_t flags = 0;
    std::uint16_t linkType = 0; // ARPHRD_*: LinkTypePpp for pppd's units
    QByteArray name;            // empty when the message carries no name
    int operState = -1;         // IF_OPER_* when the message carries it
    int error = 0;              // Error: the negative errno, 0 for an acknowledgement
    bool dumpInterrupted = false;
    // Changes and answers about one link carry them; dumps are asked for without.
    std::optional<LinkCounters> counters;
    // How often the link's carrier came and went since it was made, where the kernel tells.
    std::optional<std::uint32_t> carrierChanges;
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
// A request for one link, with its counters; the kernel answers with one NewLink (or an Error).
QByteArray linkRequest(std::uint32_t sequence, int ifindex);

} // namespace platform::netlink
