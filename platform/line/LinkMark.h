// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the kernel tells of a link that marks it as the same link later, in another run of a
// program: the boot it lives in, its index, how often its carrier came and went, and its byte
// counters, which never go back while it lives. A link that went down and came back is a new
// interface (a new index) or counts a carrier change.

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
    friend bool operator==(const LinkMark&, const LinkMark&) = default;
};

// The mark of the interface `name` of this network namespace while it is connected (up, running,
// its carrier up), asked of the routing socket; none while it is not, or where the kernel does
// not tell.
std::optional<LinkMark> readLinkMark(const QString& name);

// Whether `now` is the link `earlier` marked, and has stayed connected since as far as the kernel
// tells: the same boot, name and index, no carrier change, and counters that did not go back.
bool sameLink(const LinkMark& earlier, const LinkMark& now);

} // namespace platform::links
