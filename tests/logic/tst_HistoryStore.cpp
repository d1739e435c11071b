// SPDX-License-Identifier: GPL-3.0-or-later
// The history store: a file that could not be read is never replaced, what others wrote is kept,
// and the lines and the tree it keeps between reads are always those a full read gives.
#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryStore.h"
#include "logic/history/HistoryTree.h"
#include "platform/Errors.h"
#include "support/ProcessReads.h"
#include "support/TestEnv.h"

#include <QRandomGenerator>
#include <QtTest>

#include <sys/stat.h>

namespace {

const platform::FormatSettings& settings() {
    static const platform::FormatSettings s = [] {
        platform::FormatSettings f = platform::FormatSettings::fromLocale(QLocale(QStringLiteral("en_GB")));
        f.dateSeparator = QLatin1Char('/');
        return f;
    }();
    return s;
}

QStringList flatten(const history::HistoryTree& tree) {
    QStringList out;
    for (const auto& month : tree.months) {
        out << month.text;
        for (const auto& day : month.days)
            out << QStringLiteral("  ") + day.text;
    }
    if (!tree.error.isEmpty())
        out << QStringLiteral("error: ") + tree.error;
    return out;
}

QStringList texts(const history::HistoryLineList& lines) {
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i)
        out << lines.at(i);
    return out;
}

QString lineOn(int day, int n) {
    return QStringLiteral("%1/03/2026 10:%2:00  %1/03/2026 11:%2:00  01:00:00  conn%3")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(n % 60, 2, 10, QLatin1Char('0'))
        .arg(n);
}

} // namespace

class TestHistoryStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aLineAppendedByHandDuringAConnectionIsKept() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), lineOn(1, 1).toUtf8() + "\r\n");
        history::HistoryStore store;
        QVERIFY(store.load());
        // Another writer adds a line while the connection runs.
        QFile file(QStringLiteral("Monitor.log"));
        QVERIFY(file.open(QIODevice::Append));
        file.write(lineOn(2, 2).toUtf8() + "\r\n");
        file.close();
        store.append(lineOn(3, 3));
        store.saveOnceRead();
        QCOMPARE(history::decodeLines(TestEnv::read(QStringLiteral("Monitor.log"))),
                 (QStringList{lineOn(1, 1), lineOn(2, 2), lineOn(3, 3)}));
    }

    void aFileThatCouldNotBeReadIsNeverReplaced() {
        TestEnv env;
        // A folder in the file's place cannot be read as a file.
        QVERIFY(QDir().mkdir(QStringLiteral("Monitor.log")));
        history::HistoryStore store;
        QVERIFY_THROWS_EXCEPTION(platform::FileOpenError, store.load());
        QVERIFY(!store.unreadReason().isEmpty());
        store.append(lineOn(1, 1));
        QVERIFY_THROWS_EXCEPTION(platform::FileCreateError, store.saveOnceRead());
        QCOMPARE(store.unsavedLines(), QStringList{lineOn(1, 1)});
        // Readable again: its lines go first, then the kept one.
        QVERIFY(QDir().rmdir(QStringLiteral("Monitor.log")));
        TestEnv::write(QStringLiteral("Monitor.log"), lineOn(2, 2).toUtf8() + "\r\n");
        store.saveOnceRead();
        QCOMPARE(history::decodeLines(TestEnv::read(QStringLiteral("Monitor.log"))),
                 (QStringList{lineOn(2, 2), lineOn(1, 1)}));
        QVERIFY(store.unsavedLines().isEmpty());
    }

    void anUnchangedFileIsNotReadAgain() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), lineOn(1, 1).toUtf8() + "\r\n");
        history::HistoryStore store;
        QVERIFY(store.load());
        QVERIFY(store.fileUnchanged());
        // A read makes new line buffers; the ones held stay while nothing was read.
        const char* held = store.lines().bytesAt(0).data();
        QVERIFY(store.load());
        QCOMPARE(store.lines().bytesAt(0).data(), held);
        QVERIFY(::chmod("Monitor.log", 0600) == 0);
        QVERIFY(!store.fileUnchanged()); // a mode change moves the change time
        QVERIFY(store.load());
        QVERIFY(store.lines().bytesAt(0).data() != held);
    }

    // The start shows the first line's day: whatever the history's size, that is what it reads.
    void theStartReadsTheBeginningAlone() {
        TestEnv env;
        QByteArray file;
        for (int n = 0; n < 50000; ++n)
            file += lineOn(1 + n % 28, n).toUtf8() + "\r\n";
        TestEnv::write(QStringLiteral("Monitor.log"), file);
        history::HistoryStore store;
        const qint64 before = bytesRead(QCoreApplication::applicationPid());
        QVERIFY(store.load());
        const qint64 read = bytesRead(QCoreApplication::applicationPid()) - before;
        QVERIFY2(read < file.size() / 10, qPrintable(QStringLiteral("%1 of %2 bytes read").arg(read).arg(file.size())));
        // The lines are there all the same when they are asked for.
        QCOMPARE(store.lines().size(), 50000);
        QCOMPARE(store.lines().first(), lineOn(1, 0));
    }

    // The lines the program found at its start are checked when they are shown; a line broken by
    // hand while the program runs is told at the next connection's start, as ever.
    void aBrokenLineIsToldOnceTheLinesAreRead_data() {
        QTest::addColumn<bool>("brokenWhileRunning");
        QTest::addColumn<bool>("told");
        QTest::newRow("there at the start: not read for it") << false << false;
        QTest::newRow("written by hand since the start") << true << true;
    }
    void aBrokenLineIsToldOnceTheLinesAreRead() {
        QFETCH(bool, brokenWhileRunning);
        QFETCH(bool, told);
        TestEnv env;
        const QByteArray good = lineOn(1, 1).toUtf8() + "\r\n";
        TestEnv::write(QStringLiteral("Monitor.log"), brokenWhileRunning ? good : good + "not a date\r\n");
        history::HistoryStore store;
        QVERIFY(store.load());
        if (brokenWhileRunning)
            TestEnv::write(QStringLiteral("Monitor.log"), good + "not a date\r\n");
        // A connection's start.
        QVERIFY(store.load());
        QCOMPARE(!store.lineError(settings(), 2026).isEmpty(), told);
        // Shown, every line is read and the error is there whenever it came.
        QVERIFY(!store.tree(settings(), 2026).error.isEmpty());
        QVERIFY(!store.lineError(settings(), 2026).isEmpty());
    }

    // Random connections, saves, Clear and hand edits: after each step the store's lines and tree
    // are what reading the file afresh (plus the lines not yet saved) gives.
    void theKeptTreeIsAlwaysAFullRebuilds_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void theKeptTreeIsAlwaysAFullRebuilds() {
        QFETCH(quint32, seed);
        TestEnv env;
        QRandomGenerator random(seed);
        history::HistoryStore store;
        int n = 0;
        const auto handWrite = [](const QByteArray& bytes) {
            // Written in place, as an editor that keeps the inode would.
            QFile file(QStringLiteral("Monitor.log"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
        for (int step = 0; step < 60; ++step) {
            const QByteArray onDisk = TestEnv::read(QStringLiteral("Monitor.log"));
            switch (random.bounded(7)) {
            case 0: // a connection starts
                try {
                    store.load();
                } catch (const platform::Error&) {
                }
                break;
            case 1: // a connection ends
                store.append(lineOn(1 + random.bounded(28), ++n));
                try {
                    store.saveOnceRead();
                } catch (const platform::Error&) {
                }
                break;
            case 2: // a line added by hand at the end
                handWrite(onDisk + lineOn(1 + random.bounded(28), ++n).toUtf8() + "\r\n");
                break;
            case 3: // the first line removed by hand
                handWrite(onDisk.mid(onDisk.indexOf('\n') + 1));
                break;
            case 4: // Clear
                store.clear();
                break;
            case 5: // a bad line by hand, then mended
                handWrite(onDisk + "not a date\r\n");
                try {
                    store.load();
                } catch (const platform::Error&) {
                }
                handWrite(onDisk);
                break;
            case 6: // the same bytes written back: a new change time
                handWrite(onDisk);
                break;
            }
            try {
                store.load();
            } catch (const platform::Error&) {
                continue;
            }
            const QString at = QStringLiteral("step %1").arg(step);
            history::HistoryLineList fresh =
                history::historyFileExists() ? history::readHistoryFile() : history::HistoryLineList();
            fresh += store.unsavedLines();
            if (history::historyFileExists())
                QCOMPARE(texts(store.lines()), texts(fresh));
            QCOMPARE(flatten(store.tree(settings(), 2026)),
                     flatten(history::buildHistoryTree(store.lines(), settings(), 2026, store.path())));
            QVERIFY2(store.lineError(settings(), 2026).isEmpty(), qPrintable(at));
        }
    }
};

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_HistoryStore.moc"
