// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/Netlink.h"

#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace platform::netlink {

// Turns datagrams from the kernel's routing socket into LinkMessage values and builds the
// RTM_GETLINK requests that prompt such answers. parseMessages() walks the message headers and
// hands the attributes of link messages to readLinkAttributes(), which fills in name, state and
// counters. A bad header ends the walk, while a bad body costs only its own message. Structures
// are copied out of the buffer, so it needs no particular alignment.
static_assert(LinkTypePpp == ARPHRD_PPP);

namespace {

// Rounds up to the 4-byte netlink boundary: 16 stays 16, 17 becomes 20. Routing attributes use the
// same boundary, so this serves both headers and attributes.
constexpr std::size_t align(std::size_t length) {
    return (length + NLMSG_ALIGNTO - 1) & ~std::size_t(NLMSG_ALIGNTO - 1);
}

// Does no bounds check: the caller must have made sure that sizeof(T) bytes are there at the
// offset.
template <typename T> T readAt(const char* data, std::size_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

// The first four counters of both records, packets before bytes, in either width.
template <typename Counter> LinkCounters readCounters(const char* payload) {
    LinkCounters counters;
    // Offsets follow from the counter width: 0, 8, 16 and 24 for the 64-bit record, 0, 4, 8 and 12
    // for the 32-bit one. The caller has checked that four counters are present.
    counters.rxPackets = readAt<Counter>(payload, 0);
    counters.txPackets = readAt<Counter>(payload, sizeof(Counter));
    counters.rxBytes = readAt<Counter>(payload, 2 * sizeof(Counter));
    counters.txBytes = readAt<Counter>(payload, 3 * sizeof(Counter));
    counters.wide = sizeof(Counter) == 8;
    return counters;
}

// Reads the attributes of a link message; false when one of them is malformed.
bool readLinkAttributes(const char* data, std::size_t length, LinkMessage& link) {
    std::size_t offset = 0;
    bool wideCounters = false;
    // offset is capped at length below, so this unsigned subtraction cannot wrap. A tail too short
    // for an attribute header is ignored, not treated as malformed.
    while (length - offset >= sizeof(rtattr)) {
        const auto attribute = readAt<rtattr>(data, offset);
        // A length below the header size would wrap payloadLength, and a length of 0 would keep
        // the loop on the same attribute for ever.
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > length - offset)
            return false;
        const char* payload = data + offset + sizeof(rtattr);
        const std::size_t payloadLength = attribute.rta_len - sizeof(rtattr);
        // The top bits of the type are flags (nested, byte order) and must be masked off before
        // comparing.
        switch (attribute.rta_type & NLA_TYPE_MASK) {
        case IFLA_IFNAME: {
            // The terminator is looked for within the payload only. "ppp0" with its null takes 5
            // bytes and gives a length of 4; an empty name or one over 15 characters makes the
            // message malformed.
            const void* end = std::memchr(payload, '\0', payloadLength);
            if (!end)
                return false;
            const auto nameLength = static_cast<const char*>(end) - payload;
            if (nameLength == 0 || nameLength > MaxNameLength)
                return false;
            link.name = QByteArray(payload, nameLength);
            break;
        }
        case IFLA_OPERSTATE:
            if (payloadLength < 1)
                return false;
            // Going through unsigned char keeps the value at 0 to 255, so it cannot be mistaken
            // for the -1 that means "not carried".
            link.operState = static_cast<unsigned char>(payload[0]);
            break;
        case IFLA_CARRIER_CHANGES: {
            if (payloadLength < sizeof(std::uint32_t))
                return false;
            std::uint32_t changes;
            std::memcpy(&changes, payload, sizeof changes);
            link.carrierChanges = changes;
            break;
        }
        // The records grew over the kernel's versions; only their first four counters are read.
        case IFLA_STATS64:
            if (payloadLength < 4 * sizeof(std::uint64_t))
                return false;
            link.counters = readCounters<std::uint64_t>(payload);
            wideCounters = true;
            break;
        case IFLA_STATS:
            if (payloadLength < 4 * sizeof(std::uint32_t))
                return false;
            // The 64-bit record wins wherever it comes in the message.
            if (!wideCounters)
                link.counters = readCounters<std::uint32_t>(payload);
            break;
        default:
            break;
        }
        // The last attribute may come without its padding.
        offset += std::min(align(attribute.rta_len), length - offset);
    }
    return true;
}

} // namespace

ParseResult parseMessages(QByteArrayView view) {
    ParseResult result;
    const char* data = view.data();
    const auto size = static_cast<std::size_t>(view.size());
    std::size_t offset = 0;
    while (offset < size) {
        // A remainder shorter than a header counts as one rejected message.
        if (size - offset < sizeof(nlmsghdr)) {
            ++result.rejected;
            break;
        }
        const auto header = readAt<nlmsghdr>(data, offset);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - offset) {
            ++result.rejected;
            break;
        }
        const char* payload = data + offset + sizeof(nlmsghdr);
        const std::size_t payloadLength = header.nlmsg_len - sizeof(nlmsghdr);
        // Moved on before the body is judged, so each "continue" below goes to the next message.
        // The cap covers a last message without padding: with 34 bytes left and a length of 34,
        // the aligned 36 is cut to 34.
        offset += std::min(align(header.nlmsg_len), size - offset);

        LinkMessage message;
        // Taken from the header for every type, so that answers can be matched to their request
        // and sender.
        message.sequence = header.nlmsg_seq;
        message.portId = header.nlmsg_pid;
        message.dumpInterrupted = (header.nlmsg_flags & NLM_F_DUMP_INTR) != 0;
        switch (header.nlmsg_type) {
        case RTM_NEWLINK:
        case RTM_DELLINK: {
            message.type = header.nlmsg_type == RTM_NEWLINK ? LinkMessage::Type::NewLink : LinkMessage::Type::DelLink;
            if (payloadLength < sizeof(ifinfomsg)) {
                ++result.rejected;
                continue;
            }
            const auto info = readAt<ifinfomsg>(payload, 0);
            message.ifindex = info.ifi_index;
            message.flags = info.ifi_flags;
            message.linkType = info.ifi_type;
            const std::size_t attributes = std::min(align(sizeof(ifinfomsg)), payloadLength);
            // Interface indexes start at 1. A message that fails here is dropped whole, including
            // the attributes already read.
            if (message.ifindex <= 0 ||
                !readLinkAttributes(payload + attributes, payloadLength - attributes, message)) {
                ++result.rejected;
                continue;
            }
            break;
        }
        case NLMSG_DONE:
            message.type = LinkMessage::Type::Done;
            break;
        case NLMSG_ERROR:
            message.type = LinkMessage::Type::Error;
            if (payloadLength < sizeof(int)) {
                ++result.rejected;
                continue;
            }
            // Only the code is read; the copy of the request that follows it is ignored.
            message.error = readAt<int>(payload, 0);
            break;
        default:
            // Other types are skipped without counting as rejected.
            continue;
        }
        result.messages.push_back(std::move(message));
    }
    return result;
}

QByteArray linkDumpRequest(std::uint32_t sequence) {
    struct {
        nlmsghdr header;
        ifinfomsg info;
        rtattr maskAttribute;
        std::uint32_t mask;
    } request{};
    // The struct is sent as it lies in memory, so it must have no padding: 16 + 16 + 4 + 4 = 40
    // bytes. Its empty initialiser zeroes the fields not set below.
    static_assert(sizeof request == NLMSG_LENGTH(sizeof(ifinfomsg)) + RTA_LENGTH(sizeof(std::uint32_t)));
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.info.ifi_family = AF_UNSPEC;
    request.maskAttribute.rta_len = RTA_LENGTH(sizeof(std::uint32_t));
    request.maskAttribute.rta_type = IFLA_EXT_MASK;
    request.mask = RTEXT_FILTER_SKIP_STATS;
    return QByteArray(reinterpret_cast<const char*>(&request), sizeof request);
}

QByteArray linkRequest(std::uint32_t sequence, int ifindex) {
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    static_assert(sizeof request == NLMSG_LENGTH(sizeof(ifinfomsg)));
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    // Without NLM_F_DUMP the kernel answers for the single link chosen by ifi_index. No filter
    // mask is sent, so the statistics stay in the answer.
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = sequence;
    request.info.ifi_family = AF_UNSPEC;
    request.info.ifi_index = ifindex;
    return QByteArray(reinterpret_cast<const char*>(&request), sizeof request);
}

} // namespace platform::netlink
