// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Line device 0 made of the system's point-to-point links: a routing socket subscribed to link
// changes, read when the event loop sees it readable (no polling, no thread, no privileges). A
// socket that fails is replaced every few seconds until a new one listens; the calls live on,
// and the new socket's dump ends those whose links went away meanwhile. The link table it keeps
// answers for the dial-up connections, so asking for them costs no socket and no file read.
// Beside the links its patterns name, the network manager's connections are links of the line
// (ManagerWatch, as the settings file chooses): their calls follow the manager's signals, bear
// their connections' names, and count their links' bytes as the kernel counts them.

#include "platform/line/LineProvider.h"
#include "platform/line/LinkFeed.h"
#include "platform/line/ManagerWatch.h"
#include "platform/line/RoutingSocket.h"
#include "platform/line/WatchedLinePatterns.h"

#include <QElapsedTimer>
#include <QTimer>

#include <map>
#include <memory>

class QSocketNotifier;

namespace platform::tapi {

class KernelLineProvider final : public LineProvider {
public:
    // The socket's receive queue in bytes; the kernel caps it. Tests make it small to see overruns.
    static constexpr int DefaultReceiveQueue = 1024 * 1024;
    // pppd's files are looked for under `systemRoot` (empty: the machine's own /run and /proc).
    explicit KernelLineProvider(QString systemRoot = {}, int receiveQueue = DefaultReceiveQueue);
    ~KernelLineProvider() override;
    KernelLineProvider(const KernelLineProvider&) = delete;
    KernelLineProvider& operator=(const KernelLineProvider&) = delete;

    std::uint32_t deviceCount() override;
    bool open(Sink sink) override;
    void close() override;
    QByteArray applicationName(std::uint32_t call) override;
    QByteArray interfaceName(std::uint32_t call) override;
    QString activation(std::uint32_t call) override;
    bool hasCall(std::uint32_t call) override;
    void deallocate(std::uint32_t call) override;
    void delivering(const Event& event) override;
    std::optional<std::vector<Connection>> connections() override;
    std::optional<LINECALLCOUNTERS> callCounters(std::uint32_t call) override;
    std::optional<LINECALLCOUNTERS> currentCallCounters(std::uint32_t call) override;

    // How often the socket lost changes and the links were read afresh.
    int resyncs() const { return m_resyncs; }

private:
    // Named while its link is up: pppd and its pid files may be gone soon after.
    struct Call {
        int ifindex = 0;
        QByteArray interfaceName;
        QByteArray applicationName;
        QByteArray entryName;
        bool named = false;
        bool toldConnected = false; // the application's last word on it was "connected"
        // Once it has ended: what it carried, from the message that ended it.
        std::optional<LINECALLCOUNTERS> lastCounters;
        QElapsedTimer countersAsked; // when its link's counters were last asked for
    };
    // The entry name of a connected link that is no call (the patterns changed since the line
    // opened), looked up once per connection.
    struct OtherLink {
        QByteArray interfaceName;
        QByteArray entryName;
    };

    void name(Call& call);
    bool openSocket();
    bool listen();
    void readSocket();
    // Reads the socket until the kernel has answered the request `sequence` or `waitMs` passed.
    void awaitAnswer(std::uint32_t sequence, int waitMs);
    void requestDump();
    void requestCounters(Call& call);
    void handle(const netlink::LinkMessage& message);
    void deliver(const LinkTracker::Events& events);
    void loseSocket();
    void retry();
    // Starts, changes or stops following the network manager as the settings file says.
    void followManager(LinePatterns::Manager choice);
    void managerChanged(const manager::LineLinks& links, LinkTracker::Change change);
    QByteArray managerName(const QByteArray& interfaceName) const;

    QString m_systemRoot;
    int m_receiveQueue;
    netlink::RoutingSocket m_socket;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Sink m_sink;
    LinkFeed m_feed;
    std::unique_ptr<WatchedLinePatterns> m_patterns;
    std::map<std::uint32_t, Call> m_calls;
    std::map<int, OtherLink> m_otherLinks;
    std::unique_ptr<ManagerWatch> m_manager;
    manager::LineLinks m_managerLinks;
    // Asks for a dump that failed, or opens a socket that broke, again.
    QTimer m_retry;
    int m_resyncs = 0;
};

} // namespace platform::tapi
