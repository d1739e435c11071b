// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"
#include "support/AsOtherUser.h"
#include "support/FileSizeLimit.h"
#include "support/NotAFile.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

// Drives writeFileAtomically, appendToFile and removeStaleTemporaries against real files, links
// and modes, and checks what is left on disk. A test builds a TestEnv first and then works with
// paths relative to the current directory, so the environment has to exist before the first file
// is made. The refusal tests share one pattern: list the folder, make the call expecting a
// FileCreateError, compare the message, then list the folder again to show that nothing appeared
// or vanished. Where permissions between users matter, part of the work is run through OtherUser,
// and the test is skipped if that is unavailable.
Q_DECLARE_METATYPE(SpecialKind)

namespace {

// Lists the current directory, not its subfolders. Hidden is needed to see temporaries whose names
// start with a dot, and System to see FIFOs, sockets and broken links. Sorting by name lets two
// listings be compared directly. Only names are compared, so a change of content or type has to be
// checked separately.
QStringList entries() {
    return QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The id of a process that is no longer there.
pid_t deadPid() {
    // The child ends at once, and waitpid then reaps it. Without the wait it would stay a zombie,
    // whose id still counts as an existing process. The child uses _exit so that it does not run
    // the exit handlers or flush the buffers it inherited from the test.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Follows links, so for a link this is the mode of its target. The mask drops the file type and
// keeps the permission, set-id and sticky bits. If stat fails the zeroed struct gives 0, which
// matches none of the modes expected here.
unsigned mode(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

// Qt Test calls the private slots one by one. A slot whose name ends in _data fills a table first,
// and its namesake then runs once per row, with a new TestEnv each time.
class TestAtomicFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replacesTheWholeFileKeepingItsMode() {
        TestEnv env;
        // The old content is longer than the new, so writing over it without cutting it short
        // would leave a tail behind.
        TestEnv::write(QStringLiteral("file"), "old and longer");
        // 0640 is neither the 0600 nor the 0666 that new files get below, so it can only survive
        // by being carried over from the old file.
        QCOMPARE(::chmod("file", 0640), 0);
        writeFileAtomically(QStringLiteral("file"), "new");
        QCOMPARE(TestEnv::read(QStringLiteral("file")), QByteArray("new"));
        QCOMPARE(mode(QStringLiteral("file")), 0640u);
        // Also shows that no temporary stays behind after a successful save.
        QCOMPARE(entries(), QStringList{QStringLiteral("file")});
    }

    // Under umask 000: the settings folder's new files are the user's alone, and they used to be
    // 0666; the history's folder is the user's to choose, and the umask decides there.
    void newFileTakesTheModeOfItsFolder_data() {
        QTest::addColumn<bool>("settingsFolder");
        QTest::addColumn<bool>("existed");
        QTest::addColumn<unsigned>("expected");
        QTest::newRow("new, in the settings folder") << true << false << 0600u;
        // The mode a file already has wins over the 0600 that a new file gets in this folder.
        QTest::newRow("there before as 0644, in the settings folder") << true << true << 0644u;
        QTest::newRow("new, in the working folder") << false << false << 0666u;
    }
    void newFileTakesTheModeOfItsFolder() {
        QFETCH(bool, settingsFolder);
        QFETCH(bool, existed);
        QFETCH(unsigned, expected);
        TestEnv env;
        platform::paths::ensureSettingsDir();
        const QString path = settingsFolder ? platform::paths::settingsFile(QStringLiteral("state"))
                                            : env.workDir() + QStringLiteral("/Monitor.usage");
        if (existed) {
            TestEnv::write(path, "old");
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
        // With umask 0 the requested mode reaches the disk unmasked: 0666 stays 0666, where 022
        // would make it 0644. The umask belongs to the whole process, so it is put back before the
        // comparisons, which return from the function when they fail.
        const mode_t umask = ::umask(0);
        writeFileAtomically(path, "new");
        ::umask(umask);
        QCOMPARE(TestEnv::read(path), QByteArray("new"));
        QCOMPARE(mode(path), expected);
    }

    void replacesTheTargetOfASymbolicLink() {
        TestEnv env;
        QDir().mkpath(QStringLiteral("kept"));
        TestEnv::write(QStringLiteral("kept/file"), "old");
        // The target comes first and the link's name second. A relative target is resolved from
        // the folder the link is in.
        QVERIFY(QFile::link(QStringLiteral("kept/file"), QStringLiteral("link")));
        writeFileAtomically(QStringLiteral("link"), "new");
        // A rename onto the link's own name would have turned it into a regular file and left
        // kept/file old.
        QVERIFY(QFileInfo(QStringLiteral("link")).isSymLink());
        QCOMPARE(TestEnv::read(QStringLiteral("kept/file")), QByteArray("new"));
    }

    void failedWriteKeepsTheOldFileAndLeavesNothing_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file size limit") << "limit"
                                         << "Not all of it could be written; the disk may be full.";
        QTest::newRow("folder in its place") << "folder"
                                             << "Is a directory.";
        QTest::newRow("missing folder") << "no folder"
                                        << "No such file or directory.";
    }
    void failedWriteKeepsTheOldFileAndLeavesNothing() {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        TestEnv env;
        QString path = QStringLiteral("file");
        if (fault == QLatin1String("folder"))
            QDir().mkpath(path);
        else
            TestEnv::write(path, "old");
        // The folder "gone" is never made. "file" still exists in this row, but it is not the file
        // being written.
        if (fault == QLatin1String("no folder"))
            path = QStringLiteral("gone/file");
        const QStringList before = entries();
        try {
            // 1000 bytes against a limit of 100 make the write fail partway; the other rows run
            // without a limit. The object lives inside the try block, so it is destroyed before
            // the handler and the checks after it run.
            FileSizeLimit limit{fault == QLatin1String("limit") ? rlim_t(100) : RLIM_INFINITY};
            writeFileAtomically(path, QByteArray(1000, 'x'), QStringLiteral("Shown"));
            // Returns from the test function, so an unexpected success cannot reach the checks
            // below.
            QFAIL("the write succeeded");
        } catch (const FileCreateError& error) {
            // "Shown" differs from the path, which proves that the message uses the name passed as
            // the third argument.
            QCOMPARE(error.message(), QStringLiteral("Cannot create file \"Shown\". ") + reason);
        }
        // In the other rows the path is a folder or does not exist, so there is no old content to
        // read.
        if (fault == QLatin1String("limit"))
            QCOMPARE(TestEnv::read(path), QByteArray("old"));
        QCOMPARE(entries(), before);
    }

    void whatIsNotAFileIsNeverReplaced_data() {
        // The Q_DECLARE_METATYPE at the top lets this enum be stored in a test table and fetched
        // again.
        QTest::addColumn<SpecialKind>("kind");
        QTest::addColumn<bool>("throughALink");
        QTest::newRow("FIFO") << SpecialKind::Fifo << false;
        QTest::newRow("socket") << SpecialKind::Socket << false;
        QTest::newRow("link to a FIFO") << SpecialKind::Fifo << true;
        // Here "special" is itself the link, so no second one is put in front of it.
        QTest::newRow("link to a device") << SpecialKind::LinkToDevZero << false;
    }
    void whatIsNotAFileIsNeverReplaced() {
        QFETCH(SpecialKind, kind);
        QFETCH(bool, throughALink);
        TestEnv env;
        QString why;
        QVERIFY2(makeSpecialFile(QStringLiteral("special"), kind, &why), qPrintable(why));
        if (throughALink)
            QVERIFY(QFile::link(QStringLiteral("special"), QStringLiteral("file")));
        const QString path = throughALink ? QStringLiteral("file") : QStringLiteral("special");
        const QStringList before = entries();
        // The text depends on the kind alone, so a link to a FIFO must be reported just like the
        // FIFO it leads to.
        const QString expected = QStringLiteral("Cannot create file \"Shown\". It %1.").arg(specialKindText(kind));
        try {
            writeFileAtomically(path, "data", QStringLiteral("Shown"));
            QFAIL("it was replaced");
        } catch (const FileCreateError& error) {
            QCOMPARE(error.message(), expected);
        }
        try {
            // Opening a FIFO for writing normally waits for a reader, and there is none here, so a
            // missed check could show up as a hang instead of a failure.
            appendToFile(path, "data", QStringLiteral("Shown"));
            QFAIL("it was written to");
        } catch (const FileCreateError& error) {
            QCOMPARE(error.message(), expected);
        }
        QCOMPARE(entries(), before);
        // The listing would look the same if a regular file had taken over the name, so the type
        // is checked too. This fails when "special" is a regular file and not a link.
        QVERIFY(!QFileInfo(QStringLiteral("special")).isFile() || QFileInfo(QStringLiteral("special")).isSymLink());
    }

    void staleTemporariesOfDeadSavesGo() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), "lines");
        // A temporary's name is a dot, the file's name, the process id, six characters and .tmp.
        // For process 4321 that is .Monitor.log.4321.aB3dE9.tmp.
        const QString dead = QStringLiteral(".Monitor.log.%1.aB3dE9.tmp").arg(deadPid());
        // The parent process is still running, so a temporary with its id may belong to a save in
        // progress and must stay.
        const QString alive = QStringLiteral(".Monitor.log.%1.aB3dE9.tmp").arg(::getppid());
        // Near misses: a name without the leading dot and the .tmp ending, one without the six
        // characters, and one that is complete and has a dead process id but belongs to another
        // file.
        const QStringList others{QStringLiteral("Monitor.log.backup"), QStringLiteral(".Monitor.log.12.tmp"),
                                 QStringLiteral(".Other.log.%1.aB3dE9.tmp").arg(deadPid())};
        for (const QString& name : QStringList{dead, alive} + others)
            TestEnv::write(name, "x");
        removeStaleTemporaries(QStringLiteral("Monitor.log"));
        QVERIFY(!QFile::exists(dead));
        QVERIFY(QFile::exists(alive));
        for (const QString& name : others)
            QVERIFY2(QFile::exists(name), qPrintable(name));
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), QByteArray("lines"));
    }

    // A file nobody may write is the user's way to protect it, for root as well: root writes
    // any file in the kernel's eyes, but the user who set the mode meant it for every program.
    void readOnlyFileIsLeftAsItIs() {
        TestEnv env;
        TestEnv::write(QStringLiteral("file"), "old");
        QCOMPARE(::chmod("file", 0444), 0);
        const QStringList before = entries();
        try {
            writeFileAtomically(QStringLiteral("file"), "new", QStringLiteral("Shown"));
            QFAIL("a read-only file was replaced");
        } catch (const FileCreateError& error) {
            QCOMPARE(error.message(), QStringLiteral("Cannot create file \"Shown\". It is read-only."));
        }
        QCOMPARE(TestEnv::read(QStringLiteral("file")), QByteArray("old"));
        // The mode must not have been loosened along the way either.
        QCOMPARE(mode(QStringLiteral("file")), 0444u);
        QCOMPARE(entries(), before);
    }

    // What a user who is not root may not open for writing is not replaced either, though the
    // folder would let the rename through.
    void fileTheUserMayNotWriteIsLeftAsItIs_data() {
        QTest::addColumn<bool>("ownFile");
        QTest::addColumn<unsigned>("fileMode");
        QTest::addColumn<unsigned>("folderMode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("own file of mode 0444") << true << 0444u << 0755u << "It is read-only.";
        // The file stays with whoever runs the test, and 0644 gives other users reading only.
        QTest::newRow("another user's file") << false << 0644u << 0755u << "It is read-only.";
        // The file itself could be written, but a rename needs write permission on the folder, so
        // the reason names the folder.
        QTest::newRow("own file in a read-only folder") << true << 0644u << 0555u << "Its folder is read-only.";
    }
    void fileTheUserMayNotWriteIsLeftAsItIs() {
        QFETCH(bool, ownFile);
        QFETCH(unsigned, fileMode);
        QFETCH(unsigned, folderMode);
        QFETCH(QString, reason);
        const OtherUser user;
        if (!user.unavailable().isEmpty())
            QSKIP(qPrintable(user.unavailable()));
        TestEnv env;
        const QString folder = env.workDir();
        const QString path = folder + QStringLiteral("/file");
        // The other user needs search permission on the parent to reach the folder at all;
        // otherwise the write would fail for a different reason than the one tested.
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(folder).absolutePath()).constData(), 0755), 0);
        TestEnv::write(path, "old");
        // As the folder's owner the other user may create and rename files in it under 0755, so in
        // the first two rows only the file itself stands in the way.
        QVERIFY(user.own(folder));
        QVERIFY(!ownFile || user.own(path));
        // The modes are set last, once the file has been created and handed over.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), fileMode), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
        const QStringList before = entries();
        // The outcome comes back as bytes, either "replaced" or the error's message, and is
        // compared outside. QCOMPARE has a plain return in it and would not compile in a lambda
        // that returns a value.
        const auto answer = user.run([&] {
            try {
                writeFileAtomically(path, "new", QStringLiteral("Shown"));
                return QByteArray("replaced");
            } catch (const FileCreateError& error) {
                return error.message().toUtf8();
            }
        });
        QVERIFY(answer);
        QCOMPARE(QString::fromUtf8(*answer), QStringLiteral("Cannot create file \"Shown\". ") + reason);
        QCOMPARE(TestEnv::read(path), QByteArray("old"));
        QCOMPARE(mode(path), fileMode);
        QCOMPARE(entries(), before);
    }

    // The kernel's rule for shared folders, kept by the program itself: in a sticky folder anyone
    // may write to, a link is followed only when it is the user's or the folder owner's.
    void linkAnotherUserPlantedInASharedFolderIsNotFollowed() {
        const OtherUser user;
        if (!user.unavailable().isEmpty())
            QSKIP(qPrintable(user.unavailable()));
        TestEnv env;
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(env.workDir()).absolutePath()).constData(), 0755), 0);
        QVERIFY(QDir().mkpath(QStringLiteral("shared")));
        // 01777 is the sticky bit plus write permission for everyone. The folder belongs to
        // whoever runs the test and the link below to the other user, so the link's owner is
        // neither the one following it nor the folder's owner.
        QCOMPARE(::chmod("shared", 01777), 0);
        TestEnv::write(QStringLiteral("mine"), "the user's own file");
        const QString link = env.workDir() + QStringLiteral("/shared/Monitor.log");
        const QString target = env.workDir() + QStringLiteral("/mine");
        const auto planted = user.run([&] {
            return QByteArray::number(
                ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()));
        });
        QVERIFY(planted);
        // symlink returned 0, so the link really was made by the other user.
        QCOMPARE(*planted, QByteArray("0"));
        const QString expected = QStringLiteral(
            "Cannot create file \"Shown\". It is a symbolic link that another user made in a folder that everyone "
            "may write to, and is not followed.");
        try {
            writeFileAtomically(link, "new", QStringLiteral("Shown"));
            QFAIL("the link was followed");
        } catch (const FileCreateError& error) {
            QCOMPARE(error.message(), expected);
        }
        try {
            appendToFile(link, "new", QStringLiteral("Shown"));
            QFAIL("the link was followed");
        } catch (const FileCreateError& error) {
            QCOMPARE(error.message(), expected);
        }
        // Nor through a link of the user's own that leads to it.
        QVERIFY(QFile::link(link, QStringLiteral("chain")));
        // The path runs from chain to shared/Monitor.log to mine. The first link is the user's own
        // and lies outside the shared folder, so looking at that one alone would let the write
        // through; the links behind it have to be checked as well.
        try {
            writeFileAtomically(QStringLiteral("chain"), "new", QStringLiteral("Shown"));
            QFAIL("the link was followed");
        } catch (const FileCreateError& error) {
            QCOMPARE(error.message(), expected);
        }
        QCOMPARE(TestEnv::read(target), QByteArray("the user's own file"));
        QVERIFY(QFileInfo(link).isSymLink());

        // The user's own link there is followed as anywhere.
        QVERIFY(QFile::remove(link));
        // QFile::link does not replace an existing name, which is why the planted link is removed
        // first.
        QVERIFY(QFile::link(target, link));
        writeFileAtomically(link, "new");
        QCOMPARE(TestEnv::read(target), QByteArray("new"));
    }

    // An append is whole or nothing: what a full disk cut short is taken back.
    void failedAppendLeavesTheFileAsItWas_data() {
        QTest::addColumn<bool>("existed");
        QTest::newRow("file the append would have made") << false;
        QTest::newRow("file that was there") << true;
    }
    void failedAppendLeavesTheFileAsItWas() {
        QFETCH(bool, existed);
        TestEnv env;
        if (existed)
            TestEnv::write(QStringLiteral("rescue"), "earlier\r\n");
        const QStringList before = entries();
        try {
            // Part of the data fits before the limit is reached: 100 bytes in a new file, or 91
            // after the 9 bytes of "earlier\r\n". There is thus something to take back in both
            // rows.
            FileSizeLimit limit{100};
            appendToFile(QStringLiteral("rescue"), QByteArray(1000, 'x'), QStringLiteral("Shown"));
            QFAIL("the append succeeded");
        } catch (const FileCreateError& error) {
            QCOMPARE(
                error.message(),
                QStringLiteral("Cannot create file \"Shown\". Not all of it could be written; the disk may be full."));
        }
        // When the file was not there before, this shows that the partly written one was removed
        // again.
        QCOMPARE(entries(), before);
        if (existed)
            QCOMPARE(TestEnv::read(QStringLiteral("rescue")), QByteArray("earlier\r\n"));
    }

    void appendThroughALinkMakesItsTarget() {
        TestEnv env;
        QVERIFY(QDir().mkpath(QStringLiteral("kept")));
        // The link dangles at this point: the folder kept exists, but the file in it does not.
        QVERIFY(QFile::link(QStringLiteral("kept/rescue"), QStringLiteral("rescue")));
        appendToFile(QStringLiteral("rescue"), "one\r\n");
        QCOMPARE(TestEnv::read(QStringLiteral("kept/rescue")), QByteArray("one\r\n"));
        QVERIFY(QFileInfo(QStringLiteral("rescue")).isSymLink());
    }

    void appendAddsAtTheEnd() {
        TestEnv env;
        appendToFile(QStringLiteral("rescue"), "one\r\n");
        appendToFile(QStringLiteral("rescue"), "two\r\n");
        QCOMPARE(TestEnv::read(QStringLiteral("rescue")), QByteArray("one\r\ntwo\r\n"));
        // A file made by an append is 0600 even in the working folder, where writeFileAtomically
        // leaves the mode to the umask.
        QCOMPARE(mode(QStringLiteral("rescue")), 0600u);
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_AtomicFile.moc"
