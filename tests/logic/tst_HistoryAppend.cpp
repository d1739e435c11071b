// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryStore.h"
#include "platform/Errors.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {

const QByteArray Earlier = "11/09/1998 10:00:00  11/09/1998 10:30:00  00:30:00  Office\r\n";
const QString NewLine = QStringLiteral("12/09/1998 14:03:27  12/09/1998 14:04:27  00:01:00  ppp0");

ino_t inode(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 ? info.st_ino : 0;
}

} // namespace

// A connection's end saves the history: appended to a file as it was read, else written whole
// with what the file holds now.
class TestHistoryAppend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileAsReadGetsTheLineAppended_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("lines with CR LF") << Earlier << Earlier + NewLine.toUtf8() + "\r\n";
        QTest::newRow("lone LF ends kept as they are")
            << QByteArray("a\nb\n") << QByteArray("a\nb\n") + NewLine.toUtf8() + "\r\n";
        QTest::newRow("an empty file") << QByteArray() << NewLine.toUtf8() + "\r\n";
    }
    void fileAsReadGetsTheLineAppended() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, after);
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), file);
        const ino_t before = inode("Monitor.log");
        history::HistoryStore store;
        QVERIFY(store.load());
        store.append(NewLine);
        store.saveOnceRead();
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), after);
        QCOMPARE(inode("Monitor.log"), before); // added to, not replaced
        QVERIFY(store.unsavedLines().isEmpty());
        QVERIFY(store.fileUnchanged());
        // And the next end appends again.
        store.append(NewLine);
        store.saveOnceRead();
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), after + NewLine.toUtf8() + "\r\n");
    }

    // What does not end in a line end is left to the whole save, which tidies it as it always did.
    void fileNotEndingInALineEndIsWrittenWhole_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("a last line without its end")
            << QByteArray("by hand") << "by hand\r\n" + NewLine.toUtf8() + "\r\n";
        QTest::newRow("NULs at the end") << Earlier + QByteArray(64, '\0') << Earlier + NewLine.toUtf8() + "\r\n";
    }
    void fileNotEndingInALineEndIsWrittenWhole() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, after);
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), file);
        history::HistoryStore store;
        QVERIFY(store.load());
        store.append(NewLine);
        store.saveOnceRead();
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), after);
    }

    // A file with no write bit is the whole save's to refuse, for root too.
    void readOnlyFileIsNotAppendedTo() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), Earlier);
        QVERIFY(QFile::setPermissions(QStringLiteral("Monitor.log"), QFileDevice::ReadOwner));
        history::HistoryStore store;
        QVERIFY(store.load());
        store.append(NewLine);
        QVERIFY_THROWS_EXCEPTION(platform::FileCreateError, store.saveOnceRead());
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), Earlier);
        QCOMPARE(store.unsavedLines(), QStringList{NewLine});
    }

    // Another writer added a line while the connection ran: it is kept, the new line after it.
    void lineWrittenByOthersMeanwhileIsKept_data() {
        QTest::addColumn<bool>("fileAtStart");
        QTest::newRow("added to the file") << true;
        QTest::newRow("a file made where there was none") << false;
    }
    void lineWrittenByOthersMeanwhileIsKept() {
        QFETCH(bool, fileAtStart);
        TestEnv env;
        if (fileAtStart)
            TestEnv::write(QStringLiteral("Monitor.log"), Earlier);
        history::HistoryStore store;
        QCOMPARE(store.load(), fileAtStart);
        const QByteArray byHand = "12/09/1998 13:00:00  12/09/1998 13:00:05  00:00:05  by hand\r\n";
        {
            QFile file(QStringLiteral("Monitor.log"));
            QVERIFY(file.open(QIODevice::Append));
            file.write(byHand);
        }
        store.append(NewLine);
        store.saveOnceRead();
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")),
                 (fileAtStart ? Earlier : QByteArray()) + byHand + NewLine.toUtf8() + "\r\n");
    }
};

QTEST_GUILESS_MAIN(TestHistoryAppend)
#include "tst_HistoryAppend.moc"
