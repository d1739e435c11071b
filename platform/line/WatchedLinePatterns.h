// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The line's patterns as its settings file has them now, read again only after a change of the
// file or of its folder has been heard, so that asking for them reads nothing.

#include "platform/line/LinePatterns.h"

#include <QFileSystemWatcher>
#include <QString>

namespace platform::tapi {

class WatchedLinePatterns {
public:
    explicit WatchedLinePatterns(QString path = LinePatterns::filePath());

    // While the folder is missing, each call looks whether it has come (a look, no read).
    const LinePatterns& current();

private:
    void watch();

    QString m_path;
    QString m_folder;
    QFileSystemWatcher m_watcher;
    LinePatterns m_patterns;
    bool m_stale = true;
};

} // namespace platform::tapi
