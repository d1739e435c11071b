// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/WatchedLinePatterns.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace platform::tapi {

bool WatchedLinePatterns::Stamp::operator==(const Stamp& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
}

WatchedLinePatterns::Stamp WatchedLinePatterns::stampOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

WatchedLinePatterns::WatchedLinePatterns(QString path)
    : m_path(std::move(path)), m_folder(QFileInfo(m_path).absolutePath()) {
    // The folder tells of the file being made, removed or replaced by a rename, and of every
    // other file of the folder written: only a new stamp of ours counts. A write in place is
    // told by the file itself.
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_watcher, [this] {
        if (!(stampOf(m_path) == m_read)) {
            m_stale = true;
            if (m_onChange)
                m_onChange();
        }
    });
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher, [this] {
        m_stale = true;
        if (m_onChange)
            m_onChange();
    });
}

void WatchedLinePatterns::watch() {
    // Asked only for paths that exist: the watcher warns about the others.
    if (!m_watcher.directories().contains(m_folder) && QFileInfo::exists(m_folder) && m_watcher.addPath(m_folder))
        m_stale = true;
    if (!m_watcher.files().contains(m_path) && QFileInfo(m_path).isFile())
        m_watcher.addPath(m_path);
}

const LinePatterns& WatchedLinePatterns::current() {
    if (!m_watcher.directories().contains(m_folder))
        watch();
    if (m_stale) {
        m_stale = false;
        watch();
        m_read = stampOf(m_path);
        m_patterns = LinePatterns::fromFile(m_path);
    }
    return m_patterns;
}

} // namespace platform::tapi
