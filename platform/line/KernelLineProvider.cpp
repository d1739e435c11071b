// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/KernelLineProvider.h"

#include "platform/line/LinkNames.h"
#include "platform/line/Tapi.h"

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

constexpr qsizetype InitialBuffer = 64 * 1024;
constexpr qsizetype LargestBuffer = 1024 * 1024;
// Datagrams read per wake-up, so a flood of link changes cannot starve the event loop.
constexpr int ReadsPerWakeUp = 64;
// A dump the kernel could not send is asked for again soon; a broken socket is reopened at a
// slower pace, so a lasting fault costs little.
constexpr int DumpRetryDelay = 200; // ms
constexpr int ReopenDelay = 3000;   // ms

} // namespace

KernelLineProvider::KernelLineProvider(int receiveQueue) : m_receiveQueue(receiveQueue) {
    m_retry.setSingleShot(true);
    QObject::connect(&m_retry, &QTimer::timeout, &m_retry, [this] { retry(); });
}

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
    address.nl_groups = RTMGRP_LINK;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool KernelLineProvider::listen() {
    if (!openSocket())
        return false;
    // Changes queued since the socket was opened are covered by the dump that follows.
    char discard[4096];
    for (;;) {
        if (::recv(m_fd, discard, sizeof discard, MSG_DONTWAIT) < 0 && errno != ENOBUFS && errno != EINTR)
            break;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readSocket(); });
    return true;
}

std::uint32_t KernelLineProvider::deviceCount() {
    return openSocket() ? 1 : 0;
}

bool KernelLineProvider::open(Sink sink) {
    if (!listen())
        return false;
    m_sink = std::move(sink);
    m_feed = LinkFeed(LinePatterns::load());
    m_calls.clear();
    m_buffer.resize(InitialBuffer);
    requestDump();
    return true;
}

void KernelLineProvider::close() {
    m_retry.stop();
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_sink = nullptr;
    m_feed = LinkFeed();
    m_calls.clear();
}

QByteArray KernelLineProvider::applicationName(std::uint32_t call) {
    const auto it = m_calls.find(call);
    if (it == m_calls.end())
        return {};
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
    m_feed.tracker().detach(call);
}

void KernelLineProvider::requestDump() {
    const std::uint32_t sequence = m_feed.startDump();
    if (sequence == 0)
        return;
    const QByteArray request = netlink::linkDumpRequest(sequence);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_fd, request.constData(), size_t(request.size()), 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        qWarning("Cannot ask the kernel for its links: %s", std::strerror(errno));
        m_feed.dumpLost();
        m_retry.start(DumpRetryDelay);
    }
}

void KernelLineProvider::readSocket() {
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
            loseSocket();
            return;
        }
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
            handle(message);
            if (m_fd < 0)
                return;
        }
    }
}

void KernelLineProvider::handle(const netlink::LinkMessage& message) {
    const LinkFeed::Result result = m_feed.handle(message);
    deliver(result.events);
    if (result.next == LinkFeed::Next::DumpNow)
        requestDump();
    else if (result.next == LinkFeed::Next::DumpLater)
        m_retry.start(DumpRetryDelay);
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

// The calls are kept: once a new socket is listening, its dump ends those whose links went away
// meanwhile and finds the ones that came.
void KernelLineProvider::loseSocket() {
    // Called from the notifier's own signal: it is only disabled here, and replaced on reopening.
    if (m_notifier)
        m_notifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    m_feed.dumpLost();
    m_retry.start(ReopenDelay);
}

void KernelLineProvider::retry() {
    if ((!m_notifier || !m_notifier->isEnabled()) && !listen()) {
        m_retry.start(ReopenDelay);
        return;
    }
    requestDump();
}

} // namespace platform::tapi
