// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A tun device that plays a point-to-point link in a private network namespace: created down,
// set up, and while its file stays open its carrier is up (UP, RUNNING, LOWER_UP).

#include <QByteArray>
#include <QString>

#include <memory>

class TunLink {
public:
    // Moves the calling thread into a network namespace of its own (needs root); false with a
    // reason when that is not possible.
    static bool enterPrivateNetworkNamespace(QString* why);
    // The same, for tests that make links: root, the namespace and a tun device to make them
    // with; false with a reason when any of them is missing.
    static bool enterPrivateLinkNamespace(QString* why);
    // Switches IPv6 off in the calling thread's network namespace, for links made afterwards too,
    // so that the kernel sends nothing of its own on a new link.
    static bool disableIpv6(QString* why);
    // Gives the calling thread a mount namespace of its own whose /run is an empty tmpfs, where
    // pppd's pid files can be written without touching the machine's (needs root).
    static bool enterPrivateRunDirectory(QString* why);

    // A link that connects when made and ends when it goes; null with a reason when it cannot be made.
    static std::unique_ptr<TunLink> connected(QByteArray name, QString* why);

    explicit TunLink(QByteArray name);
    ~TunLink();
    TunLink(const TunLink&) = delete;
    TunLink& operator=(const TunLink&) = delete;

    // Creates the device (down). A persistent one outlives closeCarrier() until remove().
    bool create(QString* why, bool persistent = false);
    bool setUp(QString* why);
    // Closes the device's file: the carrier goes down, and a device that is not persistent goes away.
    void closeCarrier();
    // Deletes the device (with its carrier still up, if its file is open).
    bool remove(QString* why);

    // Bytes the kernel receives on the link: a packet written into the device's file.
    bool writePacket(const QByteArray& packet, QString* why);
    // Bytes the kernel sends on the link: a packet handed to the link through a packet socket,
    // read back from the device's file (the kernel counts it as sent once it is read). False
    // when it did not come back within a second.
    bool sendPacket(const QByteArray& packet, QString* why);
    // An IPv4 packet of `size` bytes (at least 28) from 10.0.0.2 to 10.0.0.1, UDP, checksums and all.
    static QByteArray ipv4Packet(int size);

    QByteArray name() const { return m_name; }
    int ifindex() const;

private:
    QByteArray m_name;
    int m_fd = -1;
    bool m_persistent = false;
    bool m_exists = false;
};
