// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/KernelLineProvider.h"

#include "platform/line/LinkNames.h"
#include "platform/line/Tapi.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <utility>

namespace platform::tapi {

namespace {

// Datagrams read per wake-up, so a flood of link changes cannot starve the event loop.
constexpr int ReadsPerWakeUp = 64;
// A dump the kernel could not send is asked for again soon; a broken socket is reopened at a
// slower pace, so a lasting fault costs little.
constexpr int DumpRetryDelay = 200; // ms
constexpr int ReopenDelay = 3000;   // ms
// A running call's counters are asked for at most this often, and only when someone reads them.
constexpr qint64 CountersAge = 10000; // ms
// How long a reading for this moment waits for the kernel, which answers at once unless the
// machine is in trouble.
constexpr int CurrentCountersWait = 250; // ms

// Whether pppd could run the link, as the kernel's type of it says.
links::LinkKind kindOf(std::optional<std::uint16_t> type) {
    if (!type)
        return links::LinkKind::Unknown;
    return *type == netlink::LinkTypePpp ? links::LinkKind::Ppp : links::LinkKind::Other;
}

} // namespace

KernelLineProvider::KernelLineProvider(QString systemRoot, int receiveQueue)
    : m_systemRoot(std::move(systemRoot)), m_receiveQueue(receiveQueue) {
    m_retry.setSingleShot(true);
    QObject::connect(&m_retry, &QTimer::timeout, &m_retry, [this] { retry(); });
}

KernelLineProvider::~KernelLineProvider() {
    close();
}

bool KernelLineProvider::openSocket() {
    return m_socket.isOpen() || m_socket.open(true, m_receiveQueue);
}

bool KernelLineProvider::listen() {
    if (!openSocket())
        return false;
    // Changes queued since the socket was opened are covered by the dump that follows.
    m_socket.discardQueued();
    m_notifier = std::make_unique<QSocketNotifier>(m_socket.descriptor(), QSocketNotifier::Read);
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
    m_patterns = std::make_unique<WatchedLinePatterns>();
    // The calls follow the settings file as the names do: a link it no longer names ends its call,
    // and a connected link it names now is timed from now on.
    m_patterns->setOnChange([this] {
        const LinePatterns& patterns = m_patterns->current();
        deliver(m_feed.tracker().setPatterns(patterns));
        followManager(patterns.manager());
    });
    m_feed = LinkFeed(m_patterns->current());
    m_calls.clear();
    m_otherLinks.clear();
    requestDump();
    followManager(m_patterns->current().manager());
    return true;
}

void KernelLineProvider::followManager(LinePatterns::Manager choice) {
    if (choice == LinePatterns::Manager::Off) {
        if (m_manager) {
            m_manager.reset();
            managerChanged({}, LinkTracker::Change::SettingChanged);
        }
        return;
    }
    if (m_manager)
        m_manager->setChoice(choice);
    else
        m_manager =
            std::make_unique<ManagerWatch>(choice, [this](const manager::LineLinks& links, LinkTracker::Change change) {
                managerChanged(links, change);
            });
}

void KernelLineProvider::managerChanged(const manager::LineLinks& links, LinkTracker::Change change) {
    LinkTracker& tracker = m_feed.tracker();
    // A connection the manager ends now counts its bytes up to this moment: its link may stay up
    // and quiet, with no message of the kernel's to end it.
    const LinePatterns* patterns = m_patterns ? &m_patterns->current() : nullptr;
    for (const LinkTracker::ConnectedLink& link : tracker.managedConnected()) {
        const auto now = links.find(link.name);
        const bool ends = change == LinkTracker::Change::ManagerSaid
                              ? now == links.end()
                              : change == LinkTracker::Change::SettingChanged && now == links.end() &&
                                    !(patterns && patterns->matches(link.name));
        if (!ends)
            continue;
        // Asked on the socket that hears the link, its earlier messages taken first and in order.
        if (!m_socket.isOpen())
            continue;
        const std::uint32_t sequence = m_feed.requestSequence();
        if (m_socket.requestLink(sequence, link.ifindex))
            awaitAnswer(sequence, CurrentCountersWait);
    }
    m_managerLinks = links;
    LinkTracker::ManagedLinks phases;
    for (const auto& [name, link] : links)
        phases[name] = link.phase;
    deliver(tracker.setManaged(std::move(phases), change));
    // A link a pattern named first (NetworkManager's ppp0 is up before the manager says so) is
    // one call, named by the manager from the moment it claims it.
    // The application hears of it for a call it holds connected, so that its running connection
    // takes the new name too.
    for (auto& [handle, call] : m_calls) {
        const QByteArray managed = managerName(call.interfaceName);
        if (!call.named || managed.isEmpty() || !tracker.isManaged(call.ifindex) || tracker.ifindexOf(handle) == 0)
            continue;
        const bool renamed = call.applicationName != managed || call.entryName != managed;
        call.applicationName = call.entryName = managed;
        if (renamed && call.toldConnected && m_sink)
            m_sink({LINE_CALLINFO, handle, LINECALLINFOSTATE_OTHER});
    }
}

QByteArray KernelLineProvider::managerName(const QByteArray& interfaceName) const {
    const auto it = m_managerLinks.find(interfaceName);
    return it == m_managerLinks.end() ? QByteArray() : it->second.name;
}

void KernelLineProvider::close() {
    m_retry.stop();
    m_notifier.reset();
    m_socket.close();
    m_sink = nullptr;
    m_feed = LinkFeed();
    m_patterns.reset();
    m_manager.reset();
    m_managerLinks.clear();
    m_calls.clear();
    m_otherLinks.clear();
}

void KernelLineProvider::name(Call& call) {
    call.named = true;
    if (const QByteArray managed = managerName(call.interfaceName);
        !managed.isEmpty() && m_feed.tracker().isManaged(call.ifindex)) {
        call.applicationName = call.entryName = managed;
        return;
    }
    links::LinkNames names =
        links::namesOf(call.interfaceName, m_systemRoot, kindOf(m_feed.tracker().typeOf(call.ifindex)));
    call.applicationName = std::move(names.applicationName);
    call.entryName = std::move(names.entryName);
    // A link no pppd started is told by its connection's name.
    if (call.applicationName.isEmpty())
        call.applicationName = call.entryName;
}

QByteArray KernelLineProvider::applicationName(std::uint32_t call) {
    const auto it = m_calls.find(call);
    if (it == m_calls.end())
        return {};
    if (!it->second.named)
        name(it->second);
    return it->second.applicationName;
}

QByteArray KernelLineProvider::interfaceName(std::uint32_t call) {
    const auto it = m_calls.find(call);
    return it == m_calls.end() ? QByteArray() : it->second.interfaceName;
}

QString KernelLineProvider::activation(std::uint32_t call) {
    const auto it = m_calls.find(call);
    if (it == m_calls.end())
        return {};
    const auto link = m_managerLinks.find(it->second.interfaceName);
    return link == m_managerLinks.end() ? QString() : link->second.activation;
}

bool KernelLineProvider::hasCall(std::uint32_t call) {
    return call != 0 && m_calls.count(call) != 0;
}

void KernelLineProvider::deallocate(std::uint32_t call) {
    m_calls.erase(call);
    m_feed.tracker().detach(call);
}

void KernelLineProvider::delivering(const Event& event) {
    if (event.message != LINE_CALLSTATE)
        return;
    const auto it = m_calls.find(event.call);
    if (it != m_calls.end())
        it->second.toldConnected = event.param1 == LINECALLSTATE_CONNECTED;
}

std::optional<std::vector<LineProvider::Connection>> KernelLineProvider::connections() {
    if (!m_patterns)
        return std::nullopt;
    // The names follow the settings file as it is now, not only as it was when the line opened.
    const LinePatterns& patterns = m_patterns->current();
    std::map<int, Connection> found;
    std::map<int, OtherLink> otherLinks;
    const LinkTracker& tracker = m_feed.tracker();
    for (const LinkTracker::ConnectedLink& link : tracker.managedConnected()) {
        QByteArray entryName = managerName(link.name);
        for (const auto& [handle, call] : m_calls) {
            if (call.ifindex == link.ifindex && call.interfaceName == link.name && call.named)
                entryName = call.entryName;
        }
        found[link.ifindex] = {std::uint32_t(link.ifindex), entryName.isEmpty() ? link.name : entryName, link.name};
    }
    for (const LinkTracker::ConnectedLink& link : tracker.connectedLinks()) {
        if (!patterns.matches(link.name) || tracker.isManaged(link.ifindex))
            continue;
        QByteArray entryName;
        for (const auto& [handle, call] : m_calls) {
            if (call.ifindex == link.ifindex && call.interfaceName == link.name && call.named)
                entryName = call.entryName;
        }
        if (entryName.isEmpty()) {
            const auto known = m_otherLinks.find(link.ifindex);
            OtherLink other = known != m_otherLinks.end() && known->second.interfaceName == link.name
                                  ? known->second
                                  : OtherLink{link.name, links::entryName(link.name, m_systemRoot, kindOf(link.type))};
            entryName = other.entryName;
            otherLinks[link.ifindex] = std::move(other);
        }
        found[link.ifindex] = {std::uint32_t(link.ifindex), entryName, link.name};
    }
    m_otherLinks = std::move(otherLinks);
    // A call the application still holds connected keeps its name after its link is gone.
    for (const auto& [handle, call] : m_calls) {
        if (call.toldConnected && found.count(call.ifindex) == 0)
            found[call.ifindex] = {std::uint32_t(call.ifindex), call.entryName, call.interfaceName};
    }
    std::vector<Connection> result;
    for (auto& [index, connection] : found)
        result.push_back(std::move(connection));
    return result;
}

std::optional<LINECALLCOUNTERS> KernelLineProvider::callCounters(std::uint32_t handle) {
    const auto it = m_calls.find(handle);
    if (it == m_calls.end())
        return std::nullopt;
    Call& call = it->second;
    const LinkTracker& tracker = m_feed.tracker();
    if (tracker.ifindexOf(handle) == 0)
        return call.lastCounters;
    // The answer comes through the socket and serves the next reading.
    if (!call.countersAsked.isValid() || call.countersAsked.hasExpired(CountersAge))
        requestCounters(call);
    return tracker.countersOf(handle);
}

std::optional<LINECALLCOUNTERS> KernelLineProvider::currentCallCounters(std::uint32_t handle) {
    const auto it = m_calls.find(handle);
    if (it == m_calls.end())
        return std::nullopt;
    const int ifindex = m_feed.tracker().ifindexOf(handle);
    if (ifindex == 0)
        return it->second.lastCounters;
    if (m_socket.isOpen()) {
        // Asked on the socket that hears the link's changes, and every message before the answer
        // taken in order: a reading from elsewhere could come before an older one is read, and a
        // counter that goes back counts as reset.
        it->second.countersAsked.start();
        const std::uint32_t sequence = m_feed.requestSequence();
        if (m_socket.requestLink(sequence, ifindex))
            awaitAnswer(sequence, CurrentCountersWait);
        else
            qWarning("Cannot ask the kernel for the counters of a link: %s", std::strerror(errno));
    }
    // The answer may have ended the call meanwhile: then what the message that ended it said.
    const auto now = m_calls.find(handle);
    if (now == m_calls.end())
        return std::nullopt;
    if (m_feed.tracker().ifindexOf(handle) == 0)
        return now->second.lastCounters;
    return m_feed.tracker().countersOf(handle);
}

void KernelLineProvider::awaitAnswer(std::uint32_t sequence, int waitMs) {
    using Status = netlink::RoutingSocket::Received::Status;
    const QDeadlineTimer deadline(waitMs);
    while (m_socket.isOpen()) {
        const netlink::RoutingSocket::Received received = m_socket.receive();
        switch (received.status) {
        case Status::Nothing: {
            pollfd ready{m_socket.descriptor(), POLLIN, 0};
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                return;
            const int polled = ::poll(&ready, 1, int(left));
            if (polled == 0 || (polled < 0 && errno != EINTR))
                return;
            break;
        }
        case Status::Overrun:
            // The answer may be among what the kernel dropped: the whole picture is read again.
            ++m_resyncs;
            requestDump();
            return;
        case Status::Failed:
            qWarning("Cannot read link changes: %s", std::strerror(errno));
            loseSocket();
            return;
        case Status::Messages: {
            bool answered = false;
            for (const netlink::LinkMessage& message : received.messages) {
                answered = answered || message.sequence == sequence;
                handle(message);
                if (!m_socket.isOpen())
                    return;
            }
            if (answered)
                return;
            break;
        }
        }
    }
}

void KernelLineProvider::requestCounters(Call& call) {
    call.countersAsked.start();
    if (!m_socket.isOpen())
        return;
    if (!m_socket.requestLink(m_feed.requestSequence(), call.ifindex))
        qWarning("Cannot ask the kernel for the counters of a link: %s", std::strerror(errno));
}

void KernelLineProvider::requestDump() {
    const std::uint32_t sequence = m_feed.startDump();
    if (sequence == 0)
        return;
    if (!m_socket.requestLinkDump(sequence)) {
        qWarning("Cannot ask the kernel for its links: %s", std::strerror(errno));
        m_feed.dumpLost();
        m_retry.start(DumpRetryDelay);
    }
}

void KernelLineProvider::readSocket() {
    using Status = netlink::RoutingSocket::Received::Status;
    for (int reads = 0; reads < ReadsPerWakeUp && m_socket.isOpen(); ++reads) {
        const netlink::RoutingSocket::Received received = m_socket.receive();
        switch (received.status) {
        case Status::Nothing:
            return;
        case Status::Overrun:
            // The kernel dropped changes: read the whole picture again.
            ++m_resyncs;
            requestDump();
            break;
        case Status::Failed:
            qWarning("Cannot read link changes: %s", std::strerror(errno));
            loseSocket();
            return;
        case Status::Messages:
            for (const netlink::LinkMessage& message : received.messages) {
                handle(message);
                if (!m_socket.isOpen())
                    return;
            }
            break;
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
        if (event.newCall) {
            call.interfaceName = event.interfaceName;
            call.ifindex = event.ifindex;
        }
        // pppd and its parent are easiest found while the link is up.
        if (event.state == LINECALLSTATE_CONNECTED) {
            name(call);
            // Listed without its counters (a link connected when the line opened): one request
            // gives the reading it counts from.
            if (!event.counters)
                requestCounters(call);
        }
        if (event.state == LINECALLSTATE_IDLE)
            call.lastCounters = event.counters;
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
    m_socket.close();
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
