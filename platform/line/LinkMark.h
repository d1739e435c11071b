// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the kernel tells of a link that marks it as the same link later, in another run of a
// program: the boot it lives in, its index, how often its carrier came and went, and its byte
// counters, which never go back while it lives. A link that went down and came back is a new
// interface (a new index) or counts a carrier change. A link the network manager keeps between
// its connections stays up when one ends and the next begins: there the manager's active
// connection marks it too, as each activation is a new one.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform::links {

struct LinkMark {
    QString name;
    QByteArray bootId;
    std::int64_t index = 0;
    std::uint64_t carrierChanges = 0;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    // The network manager's active connection on the link, by its object path; empty where the
    // manager does not manage the link or does not tell.
    QString activation;
    friend bool operator==(const LinkMark&, const LinkMark&) = default;
};

// The mark of the interface `name` of this network namespace while it is connected (up, running,
// its carrier up), asked of the routing socket; none while it is not, or where the kernel does
// not tell. Its activation is for the caller to add: the kernel does not know it.
std::optional<LinkMark> readLinkMark(const QString& name);

// Whether `now` is the link `earlier` marked, and has stayed connected since as far as the kernel
// tells: the same boot, name and index, no carrier change, and counters that did not go back; and
// where both marks name the network manager's activation, the same one.
bool sameLink(const LinkMark& earlier, const LinkMark& now);

} // namespace platform::links
