// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The line's patterns as its settings file has them now, read again only after a change of the
// file has been heard, so that asking for them reads nothing.

#include "platform/line/LinePatterns.h"

#include <QFileSystemWatcher>
#include <QString>

#include <ctime>
#include <functional>
#include <sys/types.h>

namespace platform::tapi {

class WatchedLinePatterns {
public:
    explicit WatchedLinePatterns(QString path = LinePatterns::filePath());

    // While the folder is missing, each call looks whether it has come (a look, no read).
    const LinePatterns& current();
    // Called from the event loop when a change of the file has been heard; current() then reads it.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

private:
    // Which file is there and how it was last changed; "none" when there is none.
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Stamp& other) const;
    };
    static Stamp stampOf(const QString& path);
    void watch();

    QString m_path;
    QString m_folder;
    QFileSystemWatcher m_watcher;
    LinePatterns m_patterns;
    Stamp m_read;
    bool m_stale = true;
    std::function<void()> m_onChange;
};

} // namespace platform::tapi
