// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/RoutingSocket.h"

#include <QDeadlineTimer>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::netlink {

namespace {

// Dump datagrams are at most 32 KiB; the buffer grows only for a datagram that does not fit.
constexpr qsizetype InitialBuffer = 64 * 1024;
// Doubling from 64 KiB reaches this limit in four steps; from then on a larger datagram is still
// reported as Overrun, without further growth.
constexpr qsizetype LargestBuffer = 1024 * 1024;

} // namespace

RoutingSocket::~RoutingSocket() {
    close();
}

bool RoutingSocket::open(bool listen, int receiveQueue) {
    // Reopening drops the old descriptor and what was queued on it, while m_buffer keeps any size
    // it has grown to.
    close();
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    // The result is not checked because the size is a preference: if it is refused, the socket
    // opens with the default queue.
    if (receiveQueue > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveQueue, sizeof receiveQueue);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = listen ? RTMGRP_LINK : 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Closing may overwrite errno, and the caller is promised the reason bind failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    // Set only after bind succeeded, so isOpen() is not true for a half-prepared socket.
    m_fd = fd;
    if (m_buffer.isEmpty())
        m_buffer.resize(InitialBuffer);
    return true;
}

void RoutingSocket::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool RoutingSocket::requestLinkDump(std::uint32_t sequence) {
    return send(linkDumpRequest(sequence));
}

bool RoutingSocket::requestLink(std::uint32_t sequence, int ifindex) {
    return send(linkRequest(sequence, ifindex));
}

bool RoutingSocket::send(const QByteArray& request) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(m_fd, request.constData(), size_t(request.size()), 0, reinterpret_cast<const sockaddr*>(&kernel),
                    sizeof kernel) >= 0;
}

// Each read removes a whole datagram, even one longer than the array, as the excess is discarded.
// ENOBUFS reports an earlier overflow and EINTR an interruption, so neither means the queue is
// empty; other errors, EAGAIN among them, end the loop.
void RoutingSocket::discardQueued() {
    char discard[4096];
    for (;;) {
        if (::recv(m_fd, discard, sizeof discard, MSG_DONTWAIT) < 0 && errno != ENOBUFS && errno != EINTR)
            break;
    }
}

RoutingSocket::Received RoutingSocket::receive() {
    using Status = Received::Status;
    Received result;
    for (;;) {
        // Sender and header are built anew on each pass because recvmsg writes into them,
        // including the address length.
        sockaddr_nl sender{};
        iovec part{m_buffer.data(), size_t(m_buffer.size())};
        msghdr header{};
        header.msg_name = &sender;
        header.msg_namelen = sizeof sender;
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(m_fd, &header, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            result.status = errno == EAGAIN || errno == EWOULDBLOCK ? Status::Nothing
                            : errno == ENOBUFS                      ? Status::Overrun
                                                                    : Status::Failed;
            return result;
        }
        // The cut-off rest of the datagram is lost, so this is reported like dropped messages. The
        // larger buffer helps the next datagram, not this one: the caller has to ask again.
        if (header.msg_flags & MSG_TRUNC) {
            m_buffer.resize(std::min(m_buffer.size() * 2, LargestBuffer));
            result.status = Status::Overrun;
            return result;
        }
        // Port 0 is the kernel. A datagram from another sender is consumed and the next one read,
        // so the caller does not see it.
        if (sender.nl_pid != 0)
            continue;
        result.status = Status::Messages;
        // Status is Messages even when nothing in the datagram was usable, so the list may be
        // empty.
        result.messages = parseMessages(QByteArrayView(m_buffer.constData(), received)).messages;
        return result;
    }
}

std::optional<std::vector<LinkMessage>> RoutingSocket::dumpLinks(int timeoutMs) {
    // A private socket without a subscription keeps this dump apart from the messages of a
    // listening socket.
    RoutingSocket socket;
    constexpr std::uint32_t sequence = 1;
    if (!socket.open(false) || !socket.requestLinkDump(sequence))
        return std::nullopt;
    // The kernel answers at once; the deadline only guards against an answer that never ends.
    const QDeadlineTimer deadline(timeoutMs);
    std::vector<LinkMessage> links;
    for (;;) {
        Received received = socket.receive();
        switch (received.status) {
        case Received::Status::Messages:
            for (LinkMessage& message : received.messages) {
                // Answers carry the sequence of their request; anything else is not part of this
                // dump.
                if (message.sequence != sequence)
                    continue;
                // A dump may span several datagrams, and this message is what marks the list as
                // complete.
                if (message.type == LinkMessage::Type::Done)
                    return links;
                if (message.type == LinkMessage::Type::Error)
                    return std::nullopt;
                if (message.type == LinkMessage::Type::NewLink)
                    links.push_back(std::move(message));
            }
            break;
        case Received::Status::Nothing: {
            pollfd ready{socket.descriptor(), POLLIN, 0};
            // Waits for no longer than the time left. Once the deadline has passed the wait is 0
            // ms, so poll returns 0 and the dump is given up; an interrupted wait goes back to
            // receive().
            const int polled = ::poll(&ready, 1, int(deadline.remainingTime()));
            if (polled == 0 || (polled < 0 && errno != EINTR))
                return std::nullopt;
            break;
        }
        // Part of the list may be lost, and a partial list would look like links that had gone, so
        // no list is returned.
        case Received::Status::Overrun:
        case Received::Status::Failed:
            return std::nullopt;
        }
    }
}

} // namespace platform::netlink
