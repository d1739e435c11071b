// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "platform/storage/RegularFile.h"
#include "support/AsOtherUser.h"
#include "support/FileModesHold.h"
#include "support/NotAFile.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

#include <unistd.h>

using namespace platform;

Q_DECLARE_METATYPE(SpecialKind)

// Reading whatever stands where a file is expected: never waiting, never without end.
class TestRegularFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A link another user made in a sticky folder everyone may write to is not followed for
    // reading, as it is not for writing; the user's own link there is.
    void linkAnotherUserPlantedInASharedFolderIsNotRead_data() {
        // Both ways of reading go through the same steps, so that neither can follow a link the
        // other refuses.
        QTest::addColumn<bool>("mapped");
        QTest::newRow("read") << false;
        QTest::newRow("mapped") << true;
    }
    void linkAnotherUserPlantedInASharedFolderIsNotRead() {
        QFETCH(bool, mapped);
        const OtherUser user;
        if (!user.unavailable().isEmpty())
            QSKIP(qPrintable(user.unavailable()));
        TestEnv env;
        // The other user has to pass through this folder to reach "shared", which takes the
        // execute bit for everyone.
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(env.workDir()).absolutePath()).constData(), 0755), 0);
        QVERIFY(QDir().mkpath(QStringLiteral("shared")));
        // 01777 is the sticky bit plus full access for everyone, the mode /tmp commonly has. It is
        // set by chmod after the folder is made because the umask would trim a mode given at
        // creation.
        QCOMPARE(::chmod("shared", 01777), 0);
        TestEnv::write(QStringLiteral("mine"), "victim's ");
        const QString link = env.workDir() + QStringLiteral("/shared/Monitor.log");
        const QString target = env.workDir() + QStringLiteral("/mine");
        // The link must belong to the other user, so symlink() runs under that user's identity.
        // Its result comes back as text, and "0" means that the link was made.
        const auto planted = user.run([&] {
            return QByteArray::number(
                ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()));
        });
        QVERIFY(planted && *planted == "0");
        // A copy of a mapping's bytes, which live only as long as the mapping.
        const auto read = [mapped](const QString& path) {
            if (!mapped)
                return readRegularFile(path);
            const MappedRegularFile file = mapRegularFile(path);
            return RegularFile{file.status, QByteArray(file.data.constData(), file.data.size()), file.problem};
        };
        const RegularFile refused = read(link);
        QCOMPARE(refused.status, RegularFile::Status::Unreadable);
        QCOMPARE(refused.problem, QStringLiteral("It is a symbolic link that another user made in a folder that "
                                                 "everyone may write to, and is not followed"));
        QVERIFY(refused.data.isEmpty());
        // Nor through a link of the user's own that leads to it.
        QVERIFY(QFile::link(link, QStringLiteral("chain")));
        // Here the path named is the user's own link, and the foreign one is only the second step:
        // chain, shared/Monitor.log, mine. Checking just the first link would let it through.
        QCOMPARE(read(QStringLiteral("chain")).status, RegularFile::Status::Unreadable);
        QVERIFY_THROWS_EXCEPTION(FileOpenError, readWholeFile(link));

        // Removes the link, not the file it leads to. In a sticky folder the folder's owner may
        // delete what others put there, and the test's user owns this one.
        QVERIFY(QFile::remove(link));
        // Same name, folder and target as before; only the link's owner differs. That the read now
        // succeeds ties the refusal above to the owner.
        QVERIFY(QFile::link(target, link));
        QCOMPARE(read(link).data, QByteArray("victim's "));
    }

    void specialFilesAreRefusedWithoutWaiting_data() {
        QTest::addColumn<SpecialKind>("kind");
        QTest::newRow("FIFO") << SpecialKind::Fifo;
        QTest::newRow("folder") << SpecialKind::Folder;
        QTest::newRow("symbolic link to /dev/zero") << SpecialKind::LinkToDevZero;
        QTest::newRow("socket") << SpecialKind::Socket;
    }
    // Sends one special file through all three entry points. Two return a status and a problem
    // text, the third throws, and they must agree on the reason.
    void specialFilesAreRefusedWithoutWaiting() {
        QFETCH(SpecialKind, kind);
        TestEnv env;
        const QString path = env.workDir() + QStringLiteral("/file");
        QString why;
        QVERIFY2(makeSpecialFile(path, kind, &why), qPrintable(why));

        const RegularFile file = readRegularFile(path);
        QCOMPARE(file.status, RegularFile::Status::Unreadable);
        // The problem is a sentence without its full stop; readWholeFile adds that when it builds
        // its message.
        QCOMPARE(file.problem, QStringLiteral("It ") + specialKindText(kind));
        QVERIFY(file.data.isEmpty());
        const MappedRegularFile mapped = mapRegularFile(path);
        QCOMPARE(mapped.status, RegularFile::Status::Unreadable);
        QCOMPARE(mapped.problem, file.problem);
        QVERIFY(!mapped.mapping);

        try {
            // The second argument is the name shown to the user. It takes the place of the real
            // path in the message, while the file opened is still the one at path.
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
        // The length is given because the constructor would otherwise stop at the NUL and keep
        // only "a".
        QTest::newRow("NUL inside") << QByteArray("a\0b", 3);
    }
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

    // Files under /proc report a size of 0 although they have contents. The reader must go on
    // until a read returns nothing, not trust the reported size.
    void systemFilesWithoutASizeAreReadToTheirEnd() {
        const RegularFile file = readRegularFile(QStringLiteral("/proc/self/status"));
        QCOMPARE(file.status, RegularFile::Status::Read);
        QVERIFY(file.data.contains("Pid:"));
    }

    void fileOverTheCeilingIsRefusedUnread_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("ceiling");
        QTest::addColumn<QString>("problem");
        // The parentheses keep the shift apart from the stream operators. The file is 1073741825
        // bytes long against a ceiling of 1073741824, and being sparse it takes next to no disk
        // space.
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
        QVERIFY(big.resize(size));
        big.close();
        const RegularFile file = readRegularFile(QStringLiteral("big"), ceiling);
        QCOMPARE(file.status, RegularFile::Status::Unreadable);
        QCOMPARE(file.problem, problem);
        const MappedRegularFile mapped = mapRegularFile(QStringLiteral("big"), ceiling);
        QCOMPARE(mapped.status, RegularFile::Status::Unreadable);
        QCOMPARE(mapped.problem, problem);
        // The ceiling itself is still allowed: 11 bytes are read when the ceiling is 11. The size
        // test keeps the large row from pulling a gigabyte into memory.
        if (size < 1024)
            QCOMPARE(readRegularFile(QStringLiteral("big"), size).status, RegularFile::Status::Read);
    }

    void missingAndUnreadableFilesSaySo() {
        TestEnv env;
        QCOMPARE(readRegularFile(QStringLiteral("none")).status, RegularFile::Status::Missing);
        // A missing folder on the way counts as a missing file, not as an unreadable one.
        QCOMPARE(readRegularFile(QStringLiteral("no/folder")).status, RegularFile::Status::Missing);
        QCOMPARE(mapRegularFile(QStringLiteral("none")).status, RegularFile::Status::Missing);
        QVERIFY_THROWS_EXCEPTION(FileOpenError, readWholeFile(QStringLiteral("none")));

        TestEnv::write(QStringLiteral("closed"), "x");
        // Leaves the owner write access only, mode 0200, so opening for reading is denied although
        // the file exists. The superuser is not bound by such modes.
        QVERIFY(QFile::setPermissions(QStringLiteral("closed"), QFileDevice::WriteOwner));
        FileModesHold modesHold;
        const RegularFile file = readRegularFile(QStringLiteral("closed"));
        QCOMPARE(file.status, RegularFile::Status::Unreadable);
        QCOMPARE(file.problem, QStringLiteral("Permission denied"));
        QCOMPARE(mapRegularFile(QStringLiteral("closed")).problem, QStringLiteral("Permission denied"));
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_RegularFile.moc"
