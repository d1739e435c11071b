// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Another user on the machine, `nobody`: what a user who is not root meets (root writes any file
// whatever its mode), and the other user who plants a link in a shared folder. Needs root.
class OtherUser {
public:
    OtherUser() {
        if (const passwd* entry = ::getpwnam("nobody")) {
            m_uid = entry->pw_uid;
            m_gid = entry->pw_gid;
            m_found = true;
        }
    }

    // Empty when the user can be taken on; otherwise why not.
    QString unavailable() const {
        if (::geteuid() != 0)
            return QStringLiteral("becoming another user needs root");
        if (!m_found)
            return QStringLiteral("there is no user nobody");
        return {};
    }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }

    // Gives `path` to the user.
    bool own(const QString& path) const { return ::lchown(path.toLocal8Bit().constData(), m_uid, m_gid) == 0; }

    // Runs `action` in a child process that is the user, and gives what it returned; nullopt when
    // the child could not become the user or died.
    std::optional<QByteArray> run(const std::function<QByteArray()>& action) const {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return std::nullopt;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(m_gid, m_gid, m_gid) != 0 ||
                ::setresuid(m_uid, m_uid, m_uid) != 0)
                ::_exit(2);
            const QByteArray answer = action();
            qsizetype at = 0;
            while (at < answer.size()) {
                const ssize_t n = ::write(pipe[1], answer.constData() + at, size_t(answer.size() - at));
                if (n <= 0)
                    ::_exit(3);
                at += n;
            }
            ::_exit(0);
        }
        ::close(pipe[1]);
        QByteArray answer;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0)
            answer.append(buffer, n);
        ::close(pipe[0]);
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::nullopt;
        return answer;
    }

private:
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_found = false;
};
