// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "platform/storage/RegularFile.h"
#include "support/FileModesHold.h"
#include "support/NotAFile.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace platform;

// Columns of test data are stored by meta-type, so the enum is declared to Qt before addColumn and
// QFETCH use it.
Q_DECLARE_METATYPE(SpecialKind)

// Reading whatever stands where a file is expected: never waiting, never without end.
class TestRegularFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // These are things a plain read handles badly: opening a FIFO waits for a writer, and
    // /dev/zero never comes to an end. A folder and a socket can stand under a file's name but
    // hold no bytes to read.
    void specialFilesAreRefusedWithoutWaiting_data() {
        QTest::addColumn<SpecialKind>("kind");
        QTest::newRow("FIFO") << SpecialKind::Fifo;
        QTest::newRow("folder") << SpecialKind::Folder;
        QTest::newRow("symbolic link to /dev/zero") << SpecialKind::LinkToDevZero;
        QTest::newRow("socket") << SpecialKind::Socket;
    }
    // All three ways of reading must refuse the path. readRegularFile and mapRegularFile report it
    // in their result, while readWholeFile throws.
    void specialFilesAreRefusedWithoutWaiting() {
        QFETCH(SpecialKind, kind);
        TestEnv env;
        const QString path = env.workDir() + QStringLiteral("/file");
        QString why;
        QVERIFY2(makeSpecialFile(path, kind, &why), qPrintable(why));

        const RegularFile file = readRegularFile(path);
        QCOMPARE(file.status, RegularFile::Status::Unreadable);
        // The problem is a sentence without its full stop, so that it can be set into a longer
        // message, as the one from readWholeFile below, which adds the stop.
        QCOMPARE(file.problem, QStringLiteral("It ") + specialKindText(kind));
        QVERIFY(file.data.isEmpty());
        const MappedRegularFile mapped = mapRegularFile(path);
        QCOMPARE(mapped.status, RegularFile::Status::Unreadable);
        QCOMPARE(mapped.problem, file.problem);
        QVERIFY(!mapped.mapping);

        try {
            // The second argument is the name shown to the user: the message quotes it in place of
            // the path.
            readWholeFile(path, QStringLiteral("Shown.name"));
            QFAIL("a special file was read");
        } catch (const FileOpenError& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Cannot open file \"Shown.name\". It %1.").arg(specialKindText(kind)));
        }
    }

    void regularFilesAreReadWhole_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("a\r\nb\r\n");
        QTest::newRow("larger than one read") << QByteArray(200000, 'x');
        QTest::newRow("NUL inside") << QByteArray("a\0b", 3);
    }
    // The bytes must come back unchanged: CR LF stays two characters, and a NUL does not end the
    // data. The plain read, the throwing read and the mapping have to agree on each row.
    void regularFilesAreReadWhole() {
        QFETCH(QByteArray, data);
        TestEnv env;
        TestEnv::write(QStringLiteral("file"), data);
        const RegularFile file = readRegularFile(QStringLiteral("file"));
        QCOMPARE(file.status, RegularFile::Status::Read);
        QCOMPARE(file.data, data);
        QCOMPARE(readWholeFile(QStringLiteral("file")), data);
        const MappedRegularFile mapped = mapRegularFile(QStringLiteral("file"));
        QCOMPARE(mapped.status, RegularFile::Status::Read);
        QCOMPARE(mapped.data, data);
        // An empty file is read, not mapped: there is nothing to map.
        QCOMPARE(bool(mapped.mapping), !data.isEmpty());
    }

    // Files under /proc give their size as 0 although they have content. The size therefore cannot
    // decide how much to read, nor whether the file is empty; the reader has to go on until the
    // end.
    void systemFilesWithoutASizeAreReadToTheirEnd() {
        const RegularFile file = readRegularFile(QStringLiteral("/proc/self/status"));
        QCOMPARE(file.status, RegularFile::Status::Read);
        QVERIFY(file.data.contains("Pid:"));
    }

    void fileOverTheCeilingIsRefusedUnread_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("ceiling");
        QTest::addColumn<QString>("problem");
        // The ceiling is 1073741824 bytes and the file has one more. The problem names the
        // ceiling, not the file's size, and in the largest unit that fits: GiB here, bytes in the
        // row below.
        QTest::newRow("one byte over 1 GiB, sparse")
            << (qint64(1) << 30) + 1 << (qint64(1) << 30) << "It is larger than 1 GiB, the most that is read";
        QTest::newRow("small ceiling") << qint64(11) << qint64(10)
                                       << "It is larger than 10 bytes, the most that is read";
    }
    void fileOverTheCeilingIsRefusedUnread() {
        QFETCH(qint64, size);
        QFETCH(qint64, ceiling);
        QFETCH(QString, problem);
        TestEnv env;
        QFile big(QStringLiteral("big"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Growing the file by resize writes no data, so where the file system supports sparse
        // files the large row takes next to no disk space.
        QVERIFY(big.resize(size));
        big.close();
        const RegularFile file = readRegularFile(QStringLiteral("big"), ceiling);
        QCOMPARE(file.status, RegularFile::Status::Unreadable);
        QCOMPARE(file.problem, problem);
        const MappedRegularFile mapped = mapRegularFile(QStringLiteral("big"), ceiling);
        QCOMPARE(mapped.status, RegularFile::Status::Unreadable);
        QCOMPARE(mapped.problem, problem);
        // The ceiling itself is still allowed: 11 bytes are refused at 10 but read at 11. Only the
        // small row tries this, since the other would load more than 1 GiB into memory.
        if (size < 1024)
            QCOMPARE(readRegularFile(QStringLiteral("big"), size).status, RegularFile::Status::Read);
    }

    void missingAndUnreadableFilesSaySo() {
        TestEnv env;
        QCOMPARE(readRegularFile(QStringLiteral("none")).status, RegularFile::Status::Missing);
        // A missing folder on the way counts as a missing file, not as one that cannot be read.
        QCOMPARE(readRegularFile(QStringLiteral("no/folder")).status, RegularFile::Status::Missing);
        QCOMPARE(mapRegularFile(QStringLiteral("none")).status, RegularFile::Status::Missing);
        QVERIFY_THROWS_EXCEPTION(FileOpenError, readWholeFile(QStringLiteral("none")));

        TestEnv::write(QStringLiteral("closed"), "x");
        // With write permission alone the file exists but cannot be opened for reading, which must
        // give Unreadable and not Missing.
        QVERIFY(QFile::setPermissions(QStringLiteral("closed"), QFileDevice::WriteOwner));
        // Linux does not hold root to read permissions, so the refusal expected below needs file
        // modes to count for this process. The object lives until the end of the method and so
        // spans both reads.
        FileModesHold modesHold;
        const RegularFile file = readRegularFile(QStringLiteral("closed"));
        QCOMPARE(file.status, RegularFile::Status::Unreadable);
        QCOMPARE(file.problem, QStringLiteral("Permission denied"));
        QCOMPARE(mapRegularFile(QStringLiteral("closed")).problem, QStringLiteral("Permission denied"));
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_RegularFile.moc"
