// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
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

Q_DECLARE_METATYPE(SpecialKind)

namespace {

QStringList entries() {
    return QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The id of a process that is no longer there.
pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

unsigned mode(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replacesTheWholeFileKeepingItsMode() {
        TestEnv env;
        TestEnv::write(QStringLiteral("file"), "old and longer");
        QCOMPARE(::chmod("file", 0640), 0);
        writeFileAtomically(QStringLiteral("file"), "new");
        QCOMPARE(TestEnv::read(QStringLiteral("file")), QByteArray("new"));
        QCOMPARE(mode(QStringLiteral("file")), 0640u);
        QCOMPARE(entries(), QStringList{QStringLiteral("file")});
    }

    void replacesTheTargetOfASymbolicLink() {
        TestEnv env;
        QDir().mkpath(QStringLiteral("kept"));
        TestEnv::write(QStringLiteral("kept/file"), "old");
        QVERIFY(QFile::link(QStringLiteral("kept/file"), QStringLiteral("link")));
        writeFileAtomically(QStringLiteral("link"), "new");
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
        if (fault == QLatin1String("no folder"))
            path = QStringLiteral("gone/file");
        const QStringList before = entries();
        try {
            FileSizeLimit limit{fault == QLatin1String("limit") ? rlim_t(100) : RLIM_INFINITY};
            writeFileAtomically(path, QByteArray(1000, 'x'), QStringLiteral("Shown"));
            QFAIL("the write succeeded");
        } catch (const FileCreateError& error) {
            QCOMPARE(error.message(), QStringLiteral("Cannot create file \"Shown\". ") + reason);
        }
        if (fault == QLatin1String("limit"))
            QCOMPARE(TestEnv::read(path), QByteArray("old"));
        QCOMPARE(entries(), before);
    }

    void whatIsNotAFileIsNeverReplaced_data() {
        QTest::addColumn<SpecialKind>("kind");
        QTest::addColumn<bool>("throughALink");
        QTest::newRow("FIFO") << SpecialKind::Fifo << false;
        QTest::newRow("socket") << SpecialKind::Socket << false;
        QTest::newRow("link to a FIFO") << SpecialKind::Fifo << true;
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
        const QString expected = QStringLiteral("Cannot create file \"Shown\". It %1.").arg(specialKindText(kind));
        try {
            writeFileAtomically(path, "data", QStringLiteral("Shown"));
            QFAIL("it was replaced");
        } catch (const FileCreateError& error) {
            QCOMPARE(error.message(), expected);
        }
        try {
            appendToFile(path, "data", QStringLiteral("Shown"));
            QFAIL("it was written to");
        } catch (const FileCreateError& error) {
            QCOMPARE(error.message(), expected);
        }
        QCOMPARE(entries(), before);
        QVERIFY(!QFileInfo(QStringLiteral("special")).isFile() || QFileInfo(QStringLiteral("special")).isSymLink());
    }

    void staleTemporariesOfDeadSavesGo() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), "lines");
        const QString dead = QStringLiteral(".Monitor.log.%1.aB3dE9.tmp").arg(deadPid());
        const QString alive = QStringLiteral(".Monitor.log.%1.aB3dE9.tmp").arg(::getppid());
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

    void appendAddsAtTheEnd() {
        TestEnv env;
        appendToFile(QStringLiteral("rescue"), "one\r\n");
        appendToFile(QStringLiteral("rescue"), "two\r\n");
        QCOMPARE(TestEnv::read(QStringLiteral("rescue")), QByteArray("one\r\ntwo\r\n"));
        QCOMPARE(mode(QStringLiteral("rescue")), 0600u);
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_AtomicFile.moc"
