// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/Ras.h"

#include "platform/line/LinePatterns.h"
#include "platform/line/LinkNames.h"
#include "platform/line/Netlink.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace platform::ras {

namespace {

struct Connection {
    std::uint32_t handle;
    QByteArray entryName;
    QByteArray deviceName;
};

std::function<QStringList()>& connectionSource() {
    static std::function<QStringList()> source;
    return source;
}

// The interface names of the line's connected links, by ifindex; empty when the kernel cannot be asked.
std::map<int, QByteArray> connectedLinks() {
    std::map<int, QByteArray> links;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return links;
    constexpr std::uint32_t sequence = 1;
    const QByteArray request = netlink::linkDumpRequest(sequence);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, request.constData(), size_t(request.size()), 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        ::close(fd);
        return links;
    }
    const tapi::LinePatterns patterns = tapi::LinePatterns::load();
    // The kernel answers at once; the deadline only guards against a reply that never ends.
    const QDeadlineTimer deadline(1000);
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    bool done = false;
    while (!done) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            break;
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t received = ::recvfrom(fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT | MSG_TRUNC,
                                            reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (received < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (received < 0 || received > buffer.size()) {
            links.clear();
            break;
        }
        if (sender.nl_pid != 0)
            continue;
        for (const netlink::LinkMessage& message :
             netlink::parseMessages(QByteArrayView(buffer.constData(), received)).messages) {
            if (message.sequence != sequence)
                continue;
            if (message.type == netlink::LinkMessage::Type::Done || message.type == netlink::LinkMessage::Type::Error) {
                done = true;
                break;
            }
            if (message.type == netlink::LinkMessage::Type::NewLink && netlink::isConnected(message.flags) &&
                !message.name.isEmpty() && patterns.matches(message.name))
                links[message.ifindex] = message.name;
        }
    }
    ::close(fd);
    return links;
}

std::vector<Connection> connections() {
    std::vector<Connection> result;
    if (const auto& source = connectionSource()) {
        std::uint32_t handle = 0;
        for (const QString& name : source())
            result.push_back({++handle, name.toUtf8(), {}});
        return result;
    }
    // The names are looked up once per connection, not at every query: the monitor asks every
    // few hundred milliseconds, and pppd names its link before bringing it up.
    struct Named {
        QByteArray interfaceName;
        QByteArray entryName;
        QString root;
    };
    static std::map<int, Named> names;
    std::map<int, Named> current;
    for (const auto& [index, name] : connectedLinks()) {
        const auto known = names.find(index);
        if (known != names.end() && known->second.interfaceName == name && known->second.root == links::systemRoot())
            current[index] = known->second;
        else
            current[index] = {name, links::entryName(name), links::systemRoot()};
        result.push_back({std::uint32_t(index), current[index].entryName, name});
    }
    names = std::move(current);
    return result;
}

// Copies a name into a fixed field: control characters dropped, cut at a character boundary so
// the field never ends in half a UTF-8 sequence, always null-terminated.
void copyName(char* field, std::size_t fieldSize, const QByteArray& name) {
    QByteArray text = links::withoutControlCharacters(name);
    if (text.size() > qsizetype(fieldSize - 1)) {
        qsizetype cut = qsizetype(fieldSize - 1);
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.truncate(cut);
    }
    std::memcpy(field, text.constData(), size_t(text.size()));
    field[text.size()] = '\0';
}

} // namespace

std::uint32_t RasEnumConnectionsA(RASCONNA* lprasconn, std::uint32_t* lpcb, std::uint32_t* lpcConnections) {
    if (!lpcb || !lpcConnections)
        return ERROR_INVALID_PARAMETER;
    if (!lprasconn && *lpcb != 0)
        return ERROR_INVALID_PARAMETER;
    if (lprasconn && *lpcb >= sizeof lprasconn->dwSize) {
        std::uint32_t size;
        std::memcpy(&size, lprasconn, sizeof size);
        if (size != sizeof(RASCONNA))
            return ERROR_INVALID_SIZE;
    }
    const std::vector<Connection> found = connections();
    const std::size_t room = lprasconn ? *lpcb / sizeof(RASCONNA) : 0;
    const std::size_t filled = std::min(room, found.size());
    for (std::size_t i = 0; i < filled; ++i) {
        RASCONNA record;
        std::memset(&record, 0, sizeof record);
        record.dwSize = sizeof(RASCONNA);
        record.hrasconn = found[i].handle;
        copyName(record.szEntryName, sizeof record.szEntryName, found[i].entryName);
        copyName(record.szDeviceType, sizeof record.szDeviceType, QByteArrayLiteral("modem"));
        copyName(record.szDeviceName, sizeof record.szDeviceName, found[i].deviceName);
        std::memcpy(lprasconn + i, &record, sizeof record);
    }
    *lpcConnections = std::uint32_t(found.size());
    if (filled < found.size()) {
        *lpcb = std::uint32_t(found.size() * sizeof(RASCONNA));
        return ERROR_BUFFER_TOO_SMALL;
    }
    return 0;
}

void setConnectionSource(std::function<QStringList()> source) {
    connectionSource() = std::move(source);
}

} // namespace platform::ras
