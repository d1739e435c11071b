// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/WatchedLinePatterns.h"

#include <QFileInfo>

namespace platform::tapi {

WatchedLinePatterns::WatchedLinePatterns(QString path)
    : m_path(std::move(path)), m_folder(QFileInfo(m_path).absolutePath()) {
    // The folder tells of the file being made, removed or replaced by a rename; the file itself
    // of a write in place.
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_watcher, [this] { m_stale = true; });
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher, [this] { m_stale = true; });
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
        m_patterns = LinePatterns::fromFile(m_path);
    }
    return m_patterns;
}

} // namespace platform::tapi
