// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A lock on a file that one process at a time holds: the kernel lets go of it when the process
// ends, however it ends, so a crash never keeps the next start out. The file is removed when
// the holder lets go in order.

#include <QString>

#include <memory>
#include <sys/types.h>

namespace platform {

class InstanceLock {
public:
    enum class Status {
        Held,        // this process holds it
        HeldByOther, // another process does: holder()
        Unavailable, // the file cannot be made or locked: problem()
    };

    // Tries once, without waiting. The folder must exist.
    static std::unique_ptr<InstanceLock> acquire(const QString& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Status status() const { return m_status; }
    // The process that holds the lock, for HeldByOther; 0 when the system does not tell.
    pid_t holder() const { return m_holder; }
    // What went wrong, naming the file and the reason, for Unavailable.
    QString problem() const { return m_problem; }
    QString path() const { return m_path; }

private:
    explicit InstanceLock(const QString& path) : m_path(path) {}

    QString m_path;
    Status m_status = Status::Unavailable;
    pid_t m_holder = 0;
    QString m_problem;
    int m_fd = -1;
};

} // namespace platform
