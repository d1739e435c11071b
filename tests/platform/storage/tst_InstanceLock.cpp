// SPDX-License-Identifier: GPL-3.0-or-later
// The lock that keeps a second instance out: held by one process at a time, let go by the
// kernel when its holder dies, whatever stands at its path.
#include "platform/storage/InstanceLock.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::InstanceLock;

namespace {

// Another process that takes the lock with the system's calls alone (nothing else is safe after a
// fork) and holds it until it is killed.
class OtherHolder {
public:
    // Returns only after the child has reported through the pipe, so locked() is settled and the
    // lock, if gained, is in force before the test goes on. If the pipe cannot be made, no child
    // exists and locked() stays false.
    explicit OtherHolder(const QString& path) {
        // Encoded before the fork, because it allocates memory and the child must not.
        const QByteArray name = QFile::encodeName(path);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(name.constData(), O_RDWR | O_CREAT, 0600);
            // The zeroed start and length make the lock cover the whole file, as a length of 0
            // reaches to its end however far it grows.
            flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // F_SETLK does not wait: if another process has the lock, it fails at once and the
            // child reports '0'.
            const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
            if (::write(ready[1], &ok, 1) != 1)
                ::_exit(1);
            // The child must never return into the test's code. The loop is there because pause
            // returns after a handled signal.
            for (;;)
                ::pause();
        }
        char ok = '0';
        // If the fork failed, m_pid is -1 and the read is skipped; with no child to write, it
        // would wait for ever.
        m_locked = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~OtherHolder() { kill(); }
    bool locked() const { return m_locked; }
    pid_t pid() const { return m_pid; }
    // As a crash ends it: nothing of its own runs, the kernel lets go of its locks.
    void kill() {
        // Guards more than a second call from the destructor: kill with -1 would signal every
        // process it may reach, and with 0 the test's own group.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        // By now waitpid has seen the child end, so its lock is gone when kill() returns.
        m_pid = -1;
    }

private:
    // -1 stands for no child: none started, or already reaped.
    pid_t m_pid = -1;
    bool m_locked = false;
};

} // namespace

// Locks taken with fcntl belong to a process and never conflict with others of the same process,
// so the slots that need a rival start an OtherHolder.
class TestInstanceLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFirstHoldsItAndRemovesItsFileWhenItEnds() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("instance.lock"));
        {
            // The inner block ends the lock's life before the check that its file is gone.
            const auto lock = InstanceLock::acquire(path);
            QCOMPARE(lock->status(), InstanceLock::Status::Held);
            QVERIFY(QFileInfo(path).isFile());
        }
        QVERIFY(!QFile::exists(path));
    }

    void aFileThatTookItsPlaceIsNotRemoved() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("instance.lock"));
        {
            const auto lock = InstanceLock::acquire(path);
            QCOMPARE(lock->status(), InstanceLock::Status::Held);
            // Puts a different file under the same name while the lock is held. Removing by name
            // alone at the end would delete it, so the lock has to notice that the file is no
            // longer its own.
            QVERIFY(QFile::remove(path));
            QFile other(path);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("someone else's\n");
        }
        // "someone else's\n" is 15 bytes. They are on disk by the end of the block, since other,
        // declared after lock, is destroyed and flushed before it.
        QCOMPARE(QFileInfo(path).size(), 15);
    }

    void aSecondProcessFindsItHeldAndWhoHoldsIt() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("instance.lock"));
        OtherHolder other(path);
        QVERIFY(other.locked());
        const auto lock = InstanceLock::acquire(path);
        QCOMPARE(lock->status(), InstanceLock::Status::HeldByOther);
        QCOMPARE(lock->holder(), other.pid());
        // Its file is left to its holder.
        QVERIFY(QFile::exists(path));
    }

    // A file left behind must not count as a lock: only the kernel's lock decides, and that ended
    // with the process.
    void aCrashedHolderKeepsNobodyOut() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("instance.lock"));
        OtherHolder other(path);
        QVERIFY(other.locked());
        other.kill();
        // Its file is still there, its lock is not.
        QVERIFY(QFile::exists(path));
        const auto lock = InstanceLock::acquire(path);
        QCOMPARE(lock->status(), InstanceLock::Status::Held);
    }

    void somethingElseInItsPlaceIsNamed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << "folder"
                                  << "Is a directory.";
        QTest::newRow("a FIFO") << "fifo"
                                << "It is a FIFO, not a file.";
        QTest::newRow("a symbolic link") << "link"
                                         << "It is a symbolic link.";
        QTest::newRow("a missing folder") << "missing"
                                          << "No such file or directory.";
    }
    void somethingElseInItsPlaceIsNamed() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("instance.lock"));
        // Taken before path may be changed below; only the folder and FIFO cases use it.
        const QByteArray name = QFile::encodeName(path);
        if (kind == QLatin1String("folder"))
            QVERIFY(::mkdir(name.constData(), 0700) == 0);
        else if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), path));
        else
            path = dir.filePath(QStringLiteral("gone/instance.lock"));
        // A lock object comes back in this case too, with the reason in problem() instead of an
        // exception.
        const auto lock = InstanceLock::acquire(path);
        QCOMPARE(lock->status(), InstanceLock::Status::Unavailable);
        QCOMPARE(lock->problem(), QStringLiteral("Cannot lock file \"%1\". %2").arg(path, reason));
        // Nothing of it is touched.
        QCOMPARE(QFileInfo(path).isDir(), kind == QLatin1String("folder"));
        // For the FIFO and the missing folder both this check and the one above expect false. The
        // last one makes sure that the dangling link was not followed to create its target.
        QCOMPARE(QFileInfo(path).isSymLink(), kind == QLatin1String("link"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("elsewhere"))));
    }
};

// None of the slots needs a display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_InstanceLock.moc"
