// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Line device 0 made of the system's point-to-point links: a routing socket subscribed to link
// changes, read when the event loop sees it readable (no polling, no thread, no privileges).

#include "platform/LineProvider.h"
#include "platform/LinkTracker.h"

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
    void readSocket();
    void requestDump();
    void handle(const netlink::LinkMessage& message);
    void deliver(const LinkTracker::Events& events);
    void fail();

    int m_receiveQueue;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Sink m_sink;
    LinkTracker m_tracker;
    std::map<std::uint32_t, Call> m_calls;
    QByteArray m_buffer;
    std::uint32_t m_sequence = 0;
    std::uint32_t m_dumpSequence = 0;
    bool m_dumping = false;
    bool m_dumpAgain = false;
    int m_resyncs = 0;
};

} // namespace platform::tapi
