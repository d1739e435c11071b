// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a connection carried, in bytes, and how a person reads it.

#include <QString>

#include <cstdint>

namespace usage {

struct Volume {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;

    Volume& operator+=(const Volume& other) {
        received += other.received;
        sent += other.sent;
        return *this;
    }
    friend bool operator==(const Volume&, const Volume&) = default;
};

// A size in the decimal units a desktop shows: "0 bytes", "1 byte", "999 bytes", "1.24 kB",
// "86.3 MB", "512 GB", three figures from a kilobyte on, with an English decimal point whatever
// the user's number format, as the texts around it are English.
QString sizeText(std::uint64_t bytes);
// "Received 1.24 GB, sent 86.3 MB".
QString volumeText(const Volume& volume);

} // namespace usage
