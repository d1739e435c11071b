// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KernelLineProvider.h"

#include "platform/LinkNames.h"
#include "platform/Tapi.h"

#include <QSocketNotifier>
#include <QtDebug>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::tapi {

namespace {

// Turns the kernel's link messages into call events for a sink. open() empties the socket,
// installs the notifier and asks for a dump of the links; from then on readSocket() parses each
// datagram, handle() feeds m_tracker, and deliver() passes the resulting events on. Another dump
// is requested after changes were lost, with m_dumping and m_dumpAgain keeping two from running at
// once. A read error that cannot be retried goes to fail(), which closes everything and reports
// LINE_CLOSE.
constexpr qsizetype InitialBuffer = 64 * 1024;
// Ceiling for the doubling after a truncated read, reached from the initial size in four steps.
constexpr qsizetype LargestBuffer = 1024 * 1024;
// Datagrams read per wake-up, so a flood of link changes cannot starve the event loop.
constexpr int ReadsPerWakeUp = 64;

} // namespace

KernelLineProvider::KernelLineProvider(int receiveQueue) : m_receiveQueue(receiveQueue) {}

KernelLineProvider::~KernelLineProvider() {
    close();
}

bool KernelLineProvider::openSocket() {
    if (m_fd >= 0)
        return true;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    // A larger queue makes overruns rarer; the kernel caps it without complaint.
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &m_receiveQueue, sizeof m_receiveQueue);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Subscribes to link changes; without the group only replies to our own requests would arrive.
    address.nl_groups = RTMGRP_LINK;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // Stored only once bind has succeeded, so after a failure m_fd is still negative and the next
    // call starts afresh.
    m_fd = fd;
    return true;
}

// Opening the socket is the test for the device. It stays open, and open() then reuses it.
std::uint32_t KernelLineProvider::deviceCount() {
    return openSocket() ? 1 : 0;
}

bool KernelLineProvider::open(Sink sink) {
    if (!openSocket())
        return false;
    // Changes queued since the socket was opened are covered by the dump that follows.
    char discard[4096];
    // An overrun or an interrupted call does not mean the queue is empty, so reading goes on; any
    // other error, such as EAGAIN, ends the loop.
    for (;;) {
        if (::recv(m_fd, discard, sizeof discard, MSG_DONTWAIT) < 0 && errno != ENOBUFS && errno != EINTR)
            break;
    }
    m_sink = std::move(sink);
    m_tracker = LinkTracker(LinePatterns::load());
    m_calls.clear();
    m_buffer.resize(InitialBuffer);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readSocket(); });
    m_dumping = false;
    m_dumpAgain = false;
    requestDump();
    return true;
}

void KernelLineProvider::close() {
    // The notifier goes first, so that it never watches a closed descriptor.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_sink = nullptr;
    m_tracker = LinkTracker();
    m_calls.clear();
    m_dumping = false;
    m_dumpAgain = false;
}

QByteArray KernelLineProvider::applicationName(std::uint32_t call) {
    const auto it = m_calls.find(call);
    if (it == m_calls.end())
        return {};
    // Looked up once and then remembered, even when the answer is empty.
    if (!it->second.named) {
        it->second.applicationName = links::applicationName(it->second.interfaceName);
        it->second.named = true;
    }
    return it->second.applicationName;
}

bool KernelLineProvider::hasCall(std::uint32_t call) {
    return call != 0 && m_calls.count(call) != 0;
}

void KernelLineProvider::deallocate(std::uint32_t call) {
    m_calls.erase(call);
    m_tracker.detach(call);
}

void KernelLineProvider::requestDump() {
    // A request made during a dump is only noted; handle() starts it when the running one ends.
    if (m_dumping) {
        m_dumpAgain = true;
        return;
    }
    // Zero is stepped over when the counter wraps.
    if (++m_sequence == 0)
        ++m_sequence;
    const QByteArray request = netlink::linkDumpRequest(m_sequence);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_fd, request.constData(), size_t(request.size()), 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        qWarning("Cannot ask the kernel for its links: %s", std::strerror(errno));
        return;
    }
    m_dumpSequence = m_sequence;
    m_dumping = true;
    m_dumpAgain = false;
    m_tracker.beginResync();
}

void KernelLineProvider::readSocket() {
    // Datagrams left over at the limit keep the socket readable, so the notifier fires again.
    for (int reads = 0; reads < ReadsPerWakeUp && m_fd >= 0; ++reads) {
        sockaddr_nl sender{};
        iovec part{m_buffer.data(), size_t(m_buffer.size())};
        msghdr header{};
        header.msg_name = &sender;
        header.msg_namelen = sizeof sender;
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(m_fd, &header, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EINTR)
                continue;
            if (errno == ENOBUFS) {
                // The kernel dropped changes: read the whole picture again.
                ++m_resyncs;
                requestDump();
                continue;
            }
            qWarning("Cannot read link changes: %s", std::strerror(errno));
            fail();
            return;
        }
        // The end of the datagram is gone, so its changes cannot be trusted to be complete:
        // enlarge the buffer and ask for the links anew.
        if (header.msg_flags & MSG_TRUNC) {
            ++m_resyncs;
            m_buffer.resize(std::min(m_buffer.size() * 2, LargestBuffer));
            requestDump();
            continue;
        }
        // Only the kernel speaks on this socket; anything else could be forged.
        if (sender.nl_pid != 0)
            continue;
        const netlink::ParseResult result = netlink::parseMessages(QByteArrayView(m_buffer.constData(), received));
        for (const netlink::LinkMessage& message : result.messages) {
            // The sink may call close() while an event is delivered, hence the look at m_fd after
            // each message.
            handle(message);
            if (m_fd < 0)
                return;
        }
    }
}

void KernelLineProvider::handle(const netlink::LinkMessage& message) {
    using Type = netlink::LinkMessage::Type;
    // Matching the sequence number tells replies to the current dump from changes the kernel
    // reports unasked.
    const bool ofDump = m_dumping && message.sequence == m_dumpSequence;
    switch (message.type) {
    case Type::NewLink:
    case Type::DelLink:
        if (ofDump && message.dumpInterrupted)
            m_dumpAgain = true;
        deliver(m_tracker.update(message));
        break;
    case Type::Done:
        if (ofDump) {
            // Cleared before requestDump(), which would otherwise just set m_dumpAgain again.
            m_dumping = false;
            deliver(m_tracker.endResync());
            if (m_dumpAgain)
                requestDump();
        }
        break;
    case Type::Error:
        // In netlink an error message with code 0 is an acknowledgement, not a failure.
        if (ofDump && message.error != 0) {
            m_dumping = false;
            if (m_dumpAgain)
                requestDump();
        }
        break;
    }
}

void KernelLineProvider::deliver(const LinkTracker::Events& events) {
    for (const LinkTracker::CallEvent& event : events) {
        Call& call = m_calls[event.call];
        if (event.newCall)
            call.interfaceName = event.interfaceName;
        // pppd and its parent are easiest found while the link is up.
        if (event.state == LINECALLSTATE_CONNECTED) {
            call.applicationName = links::applicationName(call.interfaceName);
            call.named = true;
        }
        if (m_sink)
            m_sink({LINE_CALLSTATE, event.call, event.state, 0, event.newCall ? LINECALLPRIVILEGE_MONITOR : 0});
    }
}

void KernelLineProvider::fail() {
    // Copied because close() clears m_sink; the sink is called last and finds the provider already
    // closed.
    Sink sink = m_sink;
    close();
    if (sink)
        sink({LINE_CLOSE, 0, 0});
}

} // namespace platform::tapi
