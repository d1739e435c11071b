// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What tells that a file is still the one that was read or written: its device, inode, size and
// change time to the nanosecond. Any write, rename over it, truncation or mode change moves one of
// them, so equal identities mean the bytes are the ones that were seen.

#include <QString>

#include <cstdint>
#include <optional>

namespace history {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t changeSeconds = 0;
    std::int64_t changeNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Empty where there is no file (or nothing can be learnt of it).
std::optional<FileIdentity> fileIdentity(const QString& path);

} // namespace history
