// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/LinkMark.h"

#include "platform/line/Netlink.h"
#include "platform/line/RoutingSocket.h"
#include "platform/storage/RegularFile.h"

#include <QDeadlineTimer>

#include <net/if.h>
#include <poll.h>

namespace platform::links {

namespace {

// The kernel's identity of this boot, which changes at every start of the machine.
QByteArray bootId() {
    const RegularFile file = readRegularFile(QStringLiteral("/proc/sys/kernel/random/boot_id"), 4096);
    // An unread id comes back empty and readLinkMark() then gives no mark. Two empty ids would
    // compare equal in sameLink() and make different boots look like one.
    return file.status == RegularFile::Status::Read ? file.data.trimmed() : QByteArray();
}

// The kernel's answer about one link, with its counters; none within a second.
std::optional<netlink::LinkMessage> askForLink(int ifindex) {
    netlink::RoutingSocket socket;
    // The socket is new and carries this single request, so a fixed number is enough to recognise
    // its answer.
    constexpr std::uint32_t sequence = 1;
    if (!socket.open(false) || !socket.requestLink(sequence, ifindex))
        return std::nullopt;
    // One deadline covers the whole exchange, so unrelated messages or interrupted waits cannot
    // stretch it.
    const QDeadlineTimer deadline(1000);
    for (;;) {
        netlink::RoutingSocket::Received received = socket.receive();
        switch (received.status) {
        case netlink::RoutingSocket::Received::Status::Messages:
            for (netlink::LinkMessage& message : received.messages) {
                if (message.sequence != sequence)
                    continue;
                if (message.type == netlink::LinkMessage::Type::NewLink && message.ifindex == ifindex)
                    return std::move(message);
                if (message.type == netlink::LinkMessage::Type::Error)
                    return std::nullopt;
            }
            break;
        case netlink::RoutingSocket::Received::Status::Nothing: {
            pollfd ready{socket.descriptor(), POLLIN, 0};
            // Reached only when nothing is queued. An interrupted wait goes round again with the
            // time that is left, and 0 means the time is up.
            const int polled = ::poll(&ready, 1, int(deadline.remainingTime()));
            if (polled == 0 || (polled < 0 && errno != EINTR))
                return std::nullopt;
            break;
        }
        // After an overrun the answer itself may be among the lost messages, so waiting on could
        // be in vain.
        case netlink::RoutingSocket::Received::Status::Overrun:
        case netlink::RoutingSocket::Received::Status::Failed:
            return std::nullopt;
        }
    }
}

} // namespace

std::optional<LinkMark> readLinkMark(const QString& name) {
    const QByteArray wanted = name.toUtf8();
    // The limit is compared with the UTF-8 bytes, not with the characters of the QString.
    if (wanted.isEmpty() || wanted.size() > netlink::MaxNameLength)
        return std::nullopt;
    const unsigned index = ::if_nametoindex(wanted.constData());
    if (index == 0)
        return std::nullopt;
    const std::optional<netlink::LinkMessage> link = askForLink(int(index));
    // The link may have been renamed or replaced between the index lookup and the answer, so its
    // name is compared again. Missing counters also mean no mark, as sameLink() could not tell a
    // restart without them.
    if (!link || link->name != wanted || !netlink::isConnected(link->flags) || !link->counters || !link->carrierChanges)
        return std::nullopt;
    const QByteArray boot = bootId();
    if (boot.isEmpty())
        return std::nullopt;
    return LinkMark{name, boot, link->ifindex, *link->carrierChanges, link->counters->rxBytes, link->counters->txBytes,
                    {}};
}

bool sameLink(const LinkMark& earlier, const LinkMark& now) {
    // The order of the arguments matters: from 5000 received bytes to 7000 is the same link, from
    // 7000 to 5000 is not. Equal counters pass, as an idle link moves nothing. An activation
    // missing on either side decides nothing.
    return earlier.bootId == now.bootId && earlier.name == now.name && earlier.index == now.index &&
           earlier.carrierChanges == now.carrierChanges && now.received >= earlier.received &&
           now.sent >= earlier.sent &&
           (earlier.activation.isEmpty() || now.activation.isEmpty() || earlier.activation == now.activation);
}

} // namespace platform::links
