// SPDX-License-Identifier: GPL-3.0-or-later
#include "TunLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <linux/if_tun.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Drives real Linux tun devices for tests, along with the namespaces that keep them off the
// machine's own network. A test enters a namespace first, then create() registers the device,
// setUp() raises it, and packets pass through the open file in m_fd. That descriptor, together
// with m_persistent and m_exists, decides whether closing the file is enough to end the link or a
// netlink request is needed. Failures come back as false with a reason built from errno, so the
// reason has to be taken before any cleanup call that could change errno.
QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// `why` may be null, as it is when the destructor calls remove().
void fail(QString* why, const QString& reason) {
    if (why)
        *why = reason;
}

// Deletes a link through the routing socket; reattaching to a persistent tun device to drop its
// persistence would bring its carrier back up first.
bool deleteLink(int index, QString* why) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        fail(why, systemError("socket(AF_NETLINK)"));
        return false;
    }
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_DELLINK;
    // The acknowledgement makes the kernel answer on success too; without it the recv() below
    // would wait for a reply that never comes.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    request.header.nlmsg_seq = 1;
    request.info.ifi_index = index;
    struct {
        nlmsghdr header;
        nlmsgerr error;
    } reply{};
    // Only the header and the error number have to arrive, as the rest of nlmsgerr is not used.
    bool ok = ::send(fd, &request, sizeof request, 0) == ssize_t(sizeof request) &&
              ::recv(fd, &reply, sizeof reply, 0) >= ssize_t(sizeof reply.header + sizeof(int));
    if (!ok)
        fail(why, systemError("RTM_DELLINK"));
    else if (reply.header.nlmsg_type == NLMSG_ERROR && reply.error.error != 0) {
        // Netlink reports errors as negative errno values, so -19 becomes 19 (ENODEV) for
        // systemError() to read.
        errno = -reply.error.error;
        fail(why, systemError("RTM_DELLINK"));
        ok = false;
    }
    ::close(fd);
    return ok;
}

// A namespace of its own for the calling thread, which only root may have.
bool enterNamespace(int kind, const char* call, const char* needsRoot, QString* why) {
    if (::geteuid() != 0) {
        fail(why, QString::fromLatin1(needsRoot));
        return false;
    }
    // Affects only the calling thread, which stays in the new namespace: nothing here keeps a way
    // back to the old one.
    if (::unshare(kind) != 0) {
        fail(why, systemError(call));
        return false;
    }
    return true;
}

} // namespace

bool TunLink::enterPrivateNetworkNamespace(QString* why) {
    return enterNamespace(CLONE_NEWNET, "unshare(CLONE_NEWNET)", "a private network namespace needs root", why);
}

bool TunLink::enterPrivateLinkNamespace(QString* why) {
    if (!enterNamespace(CLONE_NEWNET, "unshare(CLONE_NEWNET)",
                        "needs root for a private network namespace with tun links (CI runs as root)", why))
        return false;
    // Is there a tun device at all here?
    TunLink probe("probe0");
    // The probe is not persistent, so its device disappears with it on return.
    return probe.create(why);
}

bool TunLink::enterPrivateRunDirectory(QString* why) {
    if (!enterNamespace(CLONE_NEWNS, "unshare(CLONE_NEWNS)", "a private mount namespace needs root", why))
        return false;
    // Nothing mounted here may reach the machine's own mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        fail(why, systemError("mount(MS_PRIVATE)"));
        return false;
    }
    // The new namespace starts with a copy of the machine's mounts, so the real /run is still
    // visible until this covers it.
    if (::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
        fail(why, systemError("mount(tmpfs, /run)"));
        return false;
    }
    return true;
}

bool TunLink::disableIpv6(QString* why) {
    for (const char* path :
         {"/proc/sys/net/ipv6/conf/all/disable_ipv6", "/proc/sys/net/ipv6/conf/default/disable_ipv6"}) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            // Without IPv6 in the kernel there is nothing to switch off.
            if (errno == ENOENT)
                return true;
            fail(why, systemError(path));
            return false;
        }
        // The result is kept so that the descriptor is closed on both paths, after errno has been
        // turned into a reason.
        const bool ok = ::write(fd, "1\n", 2) == 2;
        if (!ok)
            fail(why, systemError(path));
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
}

std::unique_ptr<TunLink> TunLink::connected(QByteArray name, QString* why) {
    auto link = std::make_unique<TunLink>(std::move(name));
    // If either step fails, destroying `link` removes whatever had been made.
    if (!link->create(why) || !link->setUp(why))
        return nullptr;
    return link;
}

TunLink::TunLink(QByteArray name) : m_name(std::move(name)) {}

TunLink::~TunLink() {
    // Closing already ends a device that is not persistent and clears m_exists, so only a
    // persistent one is left for remove().
    closeCarrier();
    if (m_exists)
        remove(nullptr);
}

bool TunLink::create(QString* why, bool persistent) {
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fail(why, systemError("/dev/net/tun (the tun module may need loading: modprobe tun)"));
        return false;
    }
    ifreq request{};
    // IFF_TUN carries bare IP packets and IFF_NO_PI drops the four-byte prefix, so the lengths
    // read and written are exactly the packet's. sendPacket() relies on this when it compares
    // sizes.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    // The zeroed request and the limit keep the terminator in place. Names must fit in 15
    // characters, because ifindex() looks up the whole of m_name.
    std::strncpy(request.ifr_name, m_name.constData(), IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &request) != 0) {
        fail(why, systemError("TUNSETIFF"));
        ::close(fd);
        return false;
    }
    if (persistent && ::ioctl(fd, TUNSETPERSIST, 1) != 0) {
        fail(why, systemError("TUNSETPERSIST"));
        ::close(fd);
        return false;
    }
    // The fields change only once every step has succeeded, so after a failed first create() the
    // destructor has nothing to undo.
    m_fd = fd;
    m_persistent = persistent;
    m_exists = true;
    return true;
}

bool TunLink::setUp(QString* why) {
    // The socket is only a handle for the interface ioctls; nothing is sent through it.
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        fail(why, systemError("socket(AF_INET)"));
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, m_name.constData(), IFNAMSIZ - 1);
    // The current flags are read first so that adding IFF_UP leaves the others as they were.
    bool ok = ::ioctl(sock, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags |= IFF_UP;
        ok = ::ioctl(sock, SIOCSIFFLAGS, &request) == 0;
    }
    if (!ok)
        fail(why, systemError("SIOCSIFFLAGS"));
    ::close(sock);
    return ok;
}

void TunLink::closeCarrier() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    if (!m_persistent)
        m_exists = false;
}

bool TunLink::remove(QString* why) {
    if (!m_exists)
        return true;
    if (m_fd >= 0 && !m_persistent) {
        closeCarrier();
        return true;
    }
    // The file is closed only after the deletion, which keeps the carrier up until the link is
    // gone. On failure m_exists stays true, so the call can be repeated.
    if (!deleteLink(ifindex(), why))
        return false;
    closeCarrier();
    m_exists = false;
    return true;
}

bool TunLink::writePacket(const QByteArray& packet, QString* why) {
    if (m_fd < 0) {
        fail(why, QStringLiteral("the device's file is not open"));
        return false;
    }
    if (::write(m_fd, packet.constData(), size_t(packet.size())) != ssize_t(packet.size())) {
        fail(why, systemError("write(tun)"));
        return false;
    }
    return true;
}

bool TunLink::sendPacket(const QByteArray& packet, QString* why) {
    if (m_fd < 0) {
        fail(why, QStringLiteral("the device's file is not open"));
        return false;
    }
    // With SOCK_DGRAM the packet starts at its IP header and the kernel takes the link-level
    // details from `address`.
    const int sock = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (sock < 0) {
        fail(why, systemError("socket(AF_PACKET)"));
        return false;
    }
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_IP);
    address.sll_ifindex = ifindex();
    const bool sent = ::sendto(sock, packet.constData(), size_t(packet.size()), 0,
                               reinterpret_cast<const sockaddr*>(&address), sizeof address) == ssize_t(packet.size());
    if (!sent)
        fail(why, systemError("sendto(AF_PACKET)"));
    ::close(sock);
    if (!sent)
        return false;
    pollfd ready{m_fd, POLLIN, 0};
    // A timeout gives 0 and an error -1; both count as the packet not having come out.
    if (::poll(&ready, 1, 1000) != 1) {
        fail(why, QStringLiteral("the packet did not come out of the device"));
        return false;
    }
    // The spare 64 bytes let a longer packet show its real length: when 100 bytes were sent, a
    // 120-byte packet reads as 120 and is refused instead of being cut to fit. One read takes one
    // packet, the oldest waiting, and only its length is compared.
    QByteArray back(packet.size() + 64, '\0');
    const ssize_t read = ::read(m_fd, back.data(), size_t(back.size()));
    if (read != ssize_t(packet.size())) {
        fail(why, read < 0 ? systemError("read(tun)")
                           : QStringLiteral("%1 bytes came out, not %2").arg(read).arg(packet.size()));
        return false;
    }
    return true;
}

namespace {

// The Internet checksum: the inverted ones' complement sum of big-endian 16-bit words. For the
// header of ipv4Packet(28) the words add up to 0x9930, which gives 0x66cf.
std::uint16_t checksum(const unsigned char* data, int size) {
    std::uint32_t sum = 0;
    for (int i = 0; i + 1 < size; i += 2)
        sum += std::uint32_t(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero.
    if (size % 2)
        sum += std::uint32_t(data[size - 1] << 8);
    // Folds the carries back in, so 0x1fffe becomes 0xfffe + 1 = 0xffff; it loops because a fold
    // can carry again.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return std::uint16_t(~sum);
}

} // namespace

QByteArray TunLink::ipv4Packet(int size) {
    // 20 bytes of IP header and 8 of UDP header are the least that the fixed offsets below need.
    // The length field has 16 bits, so sizes must stay within 65535.
    size = std::max(size, 28);
    QByteArray packet(size, '\0');
    auto* p = reinterpret_cast<unsigned char*>(packet.data());
    p[0] = 0x45; // version 4, 20-byte header
    p[2] = std::uint8_t(size >> 8);
    p[3] = std::uint8_t(size);
    p[8] = 64; // time to live
    p[9] = 17; // UDP
    const unsigned char from[] = {10, 0, 0, 2}, to[] = {10, 0, 0, 1};
    std::memcpy(p + 12, from, 4);
    std::memcpy(p + 16, to, 4);
    // Has to follow the other header fields, and bytes 10 and 11 must still be zero while the sum
    // is taken.
    const std::uint16_t sum = checksum(p, 20);
    p[10] = std::uint8_t(sum >> 8);
    p[11] = std::uint8_t(sum);
    // UDP from port 9 to port 9 (discard), no checksum.
    p[21] = 9;
    p[23] = 9;
    // The UDP length leaves out the IP header: a size of 300 gives 280, stored as 1 and 24.
    p[24] = std::uint8_t((size - 20) >> 8);
    p[25] = std::uint8_t(size - 20);
    for (int i = 28; i < size; ++i)
        p[i] = std::uint8_t(i);
    return packet;
}

int TunLink::ifindex() const {
    // Looked up by name on each call, in the calling thread's network namespace; 0 when there is
    // no such link.
    return int(::if_nametoindex(m_name.constData()));
}
