// SPDX-License-Identifier: GPL-3.0-or-later
// What the real program loads for each way it is started, as the dynamic loader tells it: the
// subcommands and the help map no Qt Gui, no Qt Widgets and no window, which only a report's chart
// (and the window program) loads, through the windows' module.
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString DataDir = QStringLiteral(KONNARIT_SOURCE_DIR "/tests/data/report/");

struct Loaded {
    int exitCode = -1;
    QStringList files; // every shared object the loader read, by the name it was asked for
    QByteArray err;
};

// The real program with no display and no session bus, the loader naming each object it loads.
Loaded run(const TestEnv& env, const QStringList& arguments) {
    QProcessEnvironment environment = env.programEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    environment.remove(QStringLiteral("LD_DEBUG_OUTPUT"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(env.workDir());
    program.start(TestEnv::programPath(), arguments);
    Loaded loaded;
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit)
        return loaded;
    loaded.exitCode = program.exitCode();
    loaded.err = program.readAllStandardError();
    static const QRegularExpression file(QStringLiteral("\\bfile=(\\S+)"));
    for (auto it = file.globalMatch(QString::fromLocal8Bit(loaded.err)); it.hasNext();)
        loaded.files << QFileInfo(it.next().captured(1)).fileName();
    loaded.files.removeDuplicates();
    return loaded;
}

QStringList displaySide(const QStringList& files) {
    QStringList found;
    for (const QString& name : files)
        if (name.startsWith(QLatin1String("libQt6Gui")) || name.startsWith(QLatin1String("libQt6Widgets")) ||
            name.startsWith(QLatin1String("libkonnarit_windows")) || name.startsWith(QLatin1String("libdll_res")) ||
            name.startsWith(QLatin1String("libxcb")))
            found << name;
    return found;
}

} // namespace

class TestSubcommandLibraries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyTheChartLoadsTheDisplaySide_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("display");
        QTest::newRow("report of months") << QStringList{"report", "--months"} << 0 << false;
        QTest::newRow("report as JSON") << QStringList{"report", "--days", "--format", "json"} << 0 << false;
        QTest::newRow("report's help") << QStringList{"report", "--help"} << 0 << false;
        QTest::newRow("report's bad option") << QStringList{"report", "--nonsense"} << 2 << false;
        // No service answers on no bus.
        QTest::newRow("status with no bus") << QStringList{"status"} << 3 << false;
        QTest::newRow("record's help") << QStringList{"record", "--help"} << 0 << false;
        QTest::newRow("record's bad argument") << QStringList{"record", "now"} << 2 << false;
        QTest::newRow("the program's version") << QStringList{"--version"} << 0 << false;
        QTest::newRow("the program's help") << QStringList{"--help"} << 0 << false;
        QTest::newRow("a chart") << QStringList{"report", "--months", "--chart", "months.png"} << 0 << true;
    }
    void onlyTheChartLoadsTheDisplaySide() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(bool, display);
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), TestEnv::read(DataDir + QStringLiteral("30-hour-day.log")));
        const Loaded loaded = run(env, arguments);
        QVERIFY2(loaded.files.contains(QStringLiteral("libQt6Core.so.6")), loaded.err.right(2000).constData());
        QCOMPARE(loaded.exitCode, exitCode);
        const QStringList found = displaySide(loaded.files);
        if (display) {
            QVERIFY2(found.contains(QStringLiteral("libQt6Gui.so.6")), qPrintable(loaded.files.join(' ')));
            QVERIFY(QFile::exists(env.workDir() + QStringLiteral("/months.png")));
        } else {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(' ')));
        }
    }
};

QTEST_GUILESS_MAIN(TestSubcommandLibraries)
#include "tst_SubcommandLibraries.moc"
