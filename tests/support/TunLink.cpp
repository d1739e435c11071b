// SPDX-License-Identifier: GPL-3.0-or-later
#include "TunLink.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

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
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    request.header.nlmsg_seq = 1;
    request.info.ifi_index = index;
    struct {
        nlmsghdr header;
        nlmsgerr error;
    } reply{};
    bool ok = ::send(fd, &request, sizeof request, 0) == ssize_t(sizeof request) &&
              ::recv(fd, &reply, sizeof reply, 0) >= ssize_t(sizeof reply.header + sizeof(int));
    if (!ok)
        fail(why, systemError("RTM_DELLINK"));
    else if (reply.header.nlmsg_type == NLMSG_ERROR && reply.error.error != 0) {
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
    if (::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
        fail(why, systemError("mount(tmpfs, /run)"));
        return false;
    }
    return true;
}

TunLink::TunLink(QByteArray name) : m_name(std::move(name)) {}

TunLink::~TunLink() {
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
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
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
    m_fd = fd;
    m_persistent = persistent;
    m_exists = true;
    return true;
}

bool TunLink::setUp(QString* why) {
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        fail(why, systemError("socket(AF_INET)"));
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, m_name.constData(), IFNAMSIZ - 1);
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
    if (!deleteLink(ifindex(), why))
        return false;
    closeCarrier();
    m_exists = false;
    return true;
}

int TunLink::ifindex() const {
    return int(::if_nametoindex(m_name.constData()));
}
