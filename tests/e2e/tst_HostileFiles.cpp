// SPDX-License-Identifier: GPL-3.0-or-later
// The real program against files an unlucky or hostile user put in its way: whatever stands
// where a file should be, and a file size limit, it neither hangs nor dies, SIGTERM ends it,
// and what stood there is left as it was.
#include "support/NotAFile.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

Q_DECLARE_METATYPE(SpecialKind)

namespace {

// Asks the program to end as a desktop session does; true when it ended by itself, normally.
bool endsOnSigterm(QProcess& program) {
    program.terminate();
    if (!program.waitForFinished(15000)) {
        program.kill();
        program.waitForFinished();
        return false;
    }
    return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

} // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void specialFileInPlaceOfOneOfItsFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<SpecialKind>("kind");
        const QStringList files{"Monitor.log", "Monitor.ini", "registry.txt", "telephony.ini"};
        const QList<QPair<const char*, SpecialKind>> kinds{{"FIFO", SpecialKind::Fifo},
                                                           {"folder", SpecialKind::Folder},
                                                           {"link to /dev/zero", SpecialKind::LinkToDevZero},
                                                           {"socket", SpecialKind::Socket}};
        for (const QString& file : files) {
            for (const auto& [name, kind] : kinds)
                QTest::addRow("%s is a %s", qPrintable(file), name) << file << kind;
        }
    }
    void specialFileInPlaceOfOneOfItsFiles() {
        QFETCH(QString, file);
        QFETCH(SpecialKind, kind);
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        const QString path =
            (file == QLatin1String("Monitor.log") ? env.workDir() : env.settingsDir()) + QLatin1Char('/') + file;
        QString why;
        QVERIFY2(makeSpecialFile(path, kind, &why), qPrintable(why));

        QProcess program;
        QVERIFY(env.startProgram(program, env.programEnvironment(), QProcess::ForwardedChannels));
        // Time to read all its files and show what it has to say about them.
        QTest::qWait(1500);
        QCOMPARE(program.state(), QProcess::Running);
        QVERIFY2(endsOnSigterm(program), "the program did not end on SIGTERM");

        const QFileInfo left(path);
        QCOMPARE(left.isSymLink(), kind == SpecialKind::LinkToDevZero);
        QCOMPARE(left.isFile() && !left.isSymLink(), false);
    }

    void fileSizeLimitEndsNothing() {
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        const QByteArray settings = "[Position]\nLeft=100\nTop=200\n";
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), settings);

        QProcess program;
        // Every save fails as on a full disk: the hive's at the start, the settings' at the end.
        program.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        QVERIFY(env.startProgram(program, env.programEnvironment(), QProcess::ForwardedChannels));
        QTest::qWait(1500);
        QCOMPARE(program.state(), QProcess::Running);
        QVERIFY2(endsOnSigterm(program), qPrintable(QStringLiteral("ended by signal %1").arg(program.exitCode())));
        QCOMPARE(TestEnv::read(env.settingsDir() + QStringLiteral("/Monitor.ini")), settings);
        QCOMPARE(QDir(env.settingsDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Monitor.ini")});
    }
};

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_HostileFiles.moc"
