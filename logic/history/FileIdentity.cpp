// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

namespace history {

// Fills the identity from a single stat call, and gives nothing for an empty path or when that
// call fails.
std::optional<FileIdentity> fileIdentity(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    struct stat info {};
    // stat follows symbolic links, so a link yields its target's identity.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_ctim.tv_sec),
                        static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
}

} // namespace history
