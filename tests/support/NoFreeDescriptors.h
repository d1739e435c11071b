// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <sys/resource.h>

// While it lives, no file can be opened or created: the descriptor limit sits at the lowest free
// descriptor. Root is not exempt, so a failed save can be shown in CI too.
class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        getrlimit(RLIMIT_NOFILE, &m_old);
        int lowest = 0;
        while (::fcntl(lowest, F_GETFD) != -1)
            ++lowest;
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(lowest);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &m_old); }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

private:
    rlimit m_old;
};
