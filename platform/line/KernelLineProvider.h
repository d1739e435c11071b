// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Line device 0 made of the system's point-to-point links: a routing socket subscribed to link
// changes, read when the event loop sees it readable (no polling, no thread, no privileges). A
// socket that fails is replaced every few seconds until a new one listens; the calls live on,
// and the new socket's dump ends those whose links went away meanwhile.

#include "platform/line/LineProvider.h"
#include "platform/line/LinkFeed.h"

#include <QTimer>

#include <map>
#include <memory>

class QSocketNotifier;

namespace platform::tapi {

class KernelLineProvider final : public LineProvider {
public:
    // The socket's receive queue in bytes; the kernel caps it. Tests make it small to see overruns.
    explicit KernelLineProvider(int receiveQueue = 1024 * 1024);
    ~KernelLineProvider() override;
    KernelLineProvider(const KernelLineProvider&) = delete;
    KernelLineProvider& operator=(const KernelLineProvider&) = delete;

    std::uint32_t deviceCount() override;
    bool open(Sink sink) override;
    void close() override;
    QByteArray applicationName(std::uint32_t call) override;
    bool hasCall(std::uint32_t call) override;
    void deallocate(std::uint32_t call) override;

    // How often the socket lost changes and the links were read afresh.
    int resyncs() const { return m_resyncs; }

private:
    struct Call {
        QByteArray interfaceName;
        QByteArray applicationName;
        bool named = false;
    };

    bool openSocket();
    bool listen();
    void readSocket();
    void requestDump();
    void handle(const netlink::LinkMessage& message);
    void deliver(const LinkTracker::Events& events);
    void loseSocket();
    void retry();

    int m_receiveQueue;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Sink m_sink;
    LinkFeed m_feed;
    std::map<std::uint32_t, Call> m_calls;
    QByteArray m_buffer;
    // Asks for a dump that failed, or opens a socket that broke, again.
    QTimer m_retry;
    int m_resyncs = 0;
};

} // namespace platform::tapi
