// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// While it lives, nothing can be created in the folder, and root is not exempt: as root the
// folder is mounted read-only in a mount namespace of the calling thread's own, otherwise its
// mode says so. Files in it can still be read.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : m_path(QFile::encodeName(path)) {
        if (::geteuid() == 0) {
            m_mounted = ::unshare(CLONE_NEWNS) == 0 &&
                        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                        ::mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) == 0 &&
                        ::mount(nullptr, m_path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
            m_ok = m_mounted;
        } else {
            struct stat info = {};
            m_ok = ::stat(m_path.constData(), &info) == 0 && ::chmod(m_path.constData(), 0555) == 0;
            m_mode = info.st_mode & 07777;
        }
    }
    ~ReadOnlyFolder() {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
        else if (m_ok)
            ::chmod(m_path.constData(), m_mode);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ok() const { return m_ok; }

private:
    QByteArray m_path;
    bool m_ok = false;
    bool m_mounted = false;
    mode_t m_mode = 0;
};
