// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/connection/StoredTotal.h"
#include "platform/storage/Registry.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

using connection::StoredTotal;

namespace {

// Checks how the stored total is loaded from and saved to registry.txt, above all what happens to
// a value that cannot be read. Each test works in its own TestEnv: writeHive() puts raw text in
// place, the connection functions run on it, and hive() gives the file back for comparison.
// HiveWatch counts reads and writes of the file through inotify, so a test can also limit how
// often a save touches it.
void writeHive(const TestEnv& env, const QByteArray& total) {
    QDir().mkpath(env.settingsDir());
    TestEnv::write(env.settingsDir() + QStringLiteral("/registry.txt"),
                   "[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"Total\"=" + total + "\n");
}

QByteArray hive(const TestEnv& env) {
    return TestEnv::read(env.settingsDir() + QStringLiteral("/registry.txt"));
}

// The reads and the writes of registry.txt while it is watched: a read closes it unwritten, a
// write renames its new content over it (or closes it written). Its openings are watched too,
// though not counted: the kernel merges an event into the one before it when they are alike.
class HiveWatch {
public:
    // The descriptor does not block, so take() ends when the queue is empty and does not wait for
    // more. The folder is watched rather than the file, which may not exist yet and is replaced
    // when a new one is renamed over it.
    explicit HiveWatch(const QString& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                            IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~HiveWatch() { ::close(m_fd); }
    // The destructor closes the descriptor, so a copy would close it a second time.
    HiveWatch(const HiveWatch&) = delete;
    HiveWatch& operator=(const HiveWatch&) = delete;

    // Reads and writes since the last call.
    std::pair<int, int> take() {
        int reads = 0, writes = 0;
        // The bytes are read in place as inotify_event structures, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[16384];
        ssize_t n = 0;
        // One read can return several events. The loop goes on until read() gives -1 on the empty
        // queue, which leaves nothing over for the next call.
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // An event about the folder itself has no name, hence the check of the length.
                // Events of other files, such as a temporary one that is renamed later, are
                // skipped, so closing that file does not count as a second write.
                if (event->len > 0 && qstrcmp(event->name, "registry.txt") == 0) {
                    if (event->mask & IN_CLOSE_NOWRITE)
                        ++reads;
                    if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))
                        ++writes;
                }
                // Events differ in size: len bytes of name, padding included, follow the fixed
                // part. Stepping by the fixed size alone would land inside the name.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return {reads, writes};
    }

private:
    int m_fd;
};

} // namespace

class TestStoredTotal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unreadableTotalCountsAsZeroAndIsKeptBesideTheNewOne_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("unread");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QByteArray>("kept");
        const QString notANumber =
            QStringLiteral("It is not a whole number of seconds from -2147483648 to 2147483647.");
        // The hive holds a number here and not a text. It is not converted to 100 but reported in
        // its written form and kept as a text.
        QTest::newRow("a number value") << QByteArray("dword:00000064") << "dword:00000064"
                                        << "It is not a text value."
                                        << QByteArray("\"TotalUnread\"=\"dword:00000064\"");
        // The blank after the number is what makes this unreadable: leading blanks alone are
        // accepted, as the "leading blanks" row further down shows.
        QTest::newRow("blanks around it")
            << QByteArray("\" 42 \"") << " 42 " << notANumber << QByteArray("\"TotalUnread\"=\" 42 \"");
        QTest::newRow("an exponent") << QByteArray("\"1e3\"") << "1e3" << notANumber
                                     << QByteArray("\"TotalUnread\"=\"1e3\"");
        QTest::newRow("too large") << QByteArray("\"99999999999999999999\"") << "99999999999999999999" << notANumber
                                   << QByteArray("\"TotalUnread\"=\"99999999999999999999\"");
    }
    void unreadableTotalCountsAsZeroAndIsKeptBesideTheNewOne() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, unread);
        QFETCH(QString, why);
        QFETCH(QByteArray, kept);
        TestEnv env;
        writeHive(env, stored);
        const StoredTotal total = connection::loadStoredTotal();
        QCOMPARE(total.seconds, 0);
        QCOMPARE(total.unreadText, unread);
        QCOMPARE(total.why, why);
        QCOMPARE(connection::unreadTotalNotice(total),
                 QStringLiteral("konnarit: \"Total\" of \"Tavq001\\Identification\" in \"%1/registry.txt\" cannot be "
                                "read: \"%2\". %3 It counts as 0, and the next save keeps it as \"TotalUnread\".")
                     .arg(env.settingsDir(), unread, why));

        // The save itself finds the unreadable value and moves it to "TotalUnread"; nothing from
        // the load above is passed to it. The check accepts the two entries in either order.
        connection::saveStoredTotal(5);
        QVERIFY2(hive(env).contains(kept + "\n\"Total\"=\"5\"") || hive(env).contains("\"Total\"=\"5\"\n" + kept),
                 hive(env).constData());
        const StoredTotal again = connection::loadStoredTotal();
        QCOMPARE(again.seconds, 5);
        QCOMPARE(again.unreadText, QString());
        // A later save leaves what was kept as it is.
        connection::saveStoredTotal(6);
        // The second save finds a readable 5, so it has nothing to set aside and must not replace
        // the kept text.
        QVERIFY2(hive(env).contains(kept), hive(env).constData());
    }

    void readableTotalKeepsNothingBeside_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("seconds");
        QTest::newRow("decimal") << QByteArray("\"3723\"") << 3723;
        // 0x1FE is 256 + 240 + 14 = 510.
        QTest::newRow("hexadecimal") << QByteArray("\"0x1FE\"") << 510;
        QTest::newRow("leading blanks") << QByteArray("\"  42\"") << 42;
    }
    void readableTotalKeepsNothingBeside() {
        QFETCH(QByteArray, stored);
        QFETCH(int, seconds);
        TestEnv env;
        writeHive(env, stored);
        const StoredTotal total = connection::loadStoredTotal();
        QCOMPARE(total.seconds, seconds);
        QVERIFY(total.unreadText.isEmpty());
        connection::saveStoredTotal(seconds + 1);
        QVERIFY(!hive(env).contains("TotalUnread"));
    }

    // A connection's end saves the total: one read of the hive and one write, whatever it holds.
    void aSaveReadsTheHiveOnceAndWritesItOnce_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("reads");
        QTest::newRow("a total") << QByteArray("\"42\"") << 1;
        QTest::newRow("a total it cannot read, kept beside") << QByteArray("\"x\"") << 1;
        // An empty array stands for no file at all, so there is nothing to read and the save only
        // writes.
        QTest::newRow("no hive yet") << QByteArray() << 0;
    }
    void aSaveReadsTheHiveOnceAndWritesItOnce() {
        QFETCH(QByteArray, stored);
        QFETCH(int, reads);
        TestEnv env;
        // The folder has to exist before the watch is added. writeHive() would create it, but it
        // is not called in the row without a hive.
        QDir().mkpath(env.settingsDir());
        if (!stored.isEmpty())
            writeHive(env, stored);
        // Started after the hive is in place, so that writing the test's own data is not counted.
        HiveWatch watch(env.settingsDir());
        connection::saveStoredTotal(7);
        // Taken before the load below, which reads the hive as well.
        QCOMPARE(watch.take(), std::make_pair(reads, 1));
        QCOMPARE(connection::loadStoredTotal().seconds, 7);
        if (stored == "\"x\"")
            QVERIFY2(hive(env).contains("\"TotalUnread\"=\"x\""), hive(env).constData());
    }

    // Loading from an empty environment writes a hive with the outer key, but not the
    // "Identification" key that would hold the total.
    void missingTotalIsZeroAndCreatesTheKeyOnly() {
        TestEnv env;
        const StoredTotal total = connection::loadStoredTotal();
        QCOMPARE(total.seconds, 0);
        QVERIFY(total.unreadText.isEmpty());
        QVERIFY(hive(env).contains("[HKEY_CURRENT_USER\\Tavq001]"));
        QVERIFY(!hive(env).contains("Identification"));
    }
};

QTEST_GUILESS_MAIN(TestStoredTotal)
#include "tst_StoredTotal.moc"
