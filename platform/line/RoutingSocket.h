// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The kernel's routing socket, for the links: opened to listen to their changes or only to ask,
// a request for a dump of all links, and datagrams received without waiting and parsed. Only
// the kernel's own datagrams are taken; anything else on the socket could be forged.

#include "platform/line/Netlink.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::netlink {

class RoutingSocket {
public:
    RoutingSocket() = default;
    ~RoutingSocket();
    RoutingSocket(const RoutingSocket&) = delete;
    RoutingSocket& operator=(const RoutingSocket&) = delete;

    // Opens the socket, subscribed to link changes when `listen` is set, with a receive queue
    // of `receiveQueue` bytes where it is not 0 (the kernel caps it). False, with errno set,
    // when it cannot be opened.
    bool open(bool listen, int receiveQueue = 0);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

    // False, with errno set, when the request could not be sent.
    bool requestLinkDump(std::uint32_t sequence);
    // Asks for one link with its counters; false, with errno set, when it could not be sent.
    bool requestLink(std::uint32_t sequence, int ifindex);
    // Drops whatever the kernel queued so far.
    void discardQueued();

    struct Received {
        enum class Status {
            Messages, // one datagram, parsed
            Nothing,  // nothing is queued
            Overrun,  // the kernel dropped messages, or one did not fit (the buffer has grown)
            Failed,   // the socket is unusable; errno says why
        };
        Status status = Status::Nothing;
        std::vector<LinkMessage> messages;
    };
    // One datagram of the kernel's, without waiting.
    Received receive();

    // The links as a dump lists them, through a socket of its own; none when the kernel cannot
    // be asked or does not finish its answer within `timeoutMs`.
    static std::optional<std::vector<LinkMessage>> dumpLinks(int timeoutMs = 1000);

private:
    bool send(const QByteArray& request);

    int m_fd = -1;
    QByteArray m_buffer;
};

} // namespace platform::netlink
