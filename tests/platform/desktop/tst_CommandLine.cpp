// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <optional>

using platform::answerCommandLine;
using platform::CommandLineAnswer;
using platform::ProgramFacts;

namespace {

// Checks how a command line is answered, first by calling answerCommandLine in this process and
// then by running the built program. The facts below stand for the program in the direct tests,
// and answer() puts them and a program path around the options under test. An empty result lets
// the program start; a filled one carries the exit code, the text for standard output and the text
// for standard error. For a test with a _data function, Qt Test runs that function first and then
// the test once for each row it added.
const ProgramFacts facts{QStringLiteral("konnarit"),
                         QStringLiteral("1.5"),
                         QStringLiteral("Times connections."),
                         {QStringLiteral("  status    Print the state.")}};

// The path takes the place of argv[0], so a row lists just what a user would type: {"-v"} becomes
// {"/usr/bin/konnarit", "-v"}.
std::optional<CommandLineAnswer> answer(const QStringList& options) {
    return answerCommandLine(QStringList{QStringLiteral("/usr/bin/konnarit")} + options, facts);
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void helpAndVersionEndTheProgram_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--version") << QStringList{"--version"} << "konnarit 1.5\n";
        QTest::newRow("-v") << QStringList{"-v"} << "konnarit 1.5\n";
        QTest::newRow("--help") << QStringList{"--help"} << "Usage: konnarit [options]\n";
        QTest::newRow("-h") << QStringList{"-h"} << "Usage: konnarit [options]\n";
        // Help comes second here and still decides the answer, so the order of the two options
        // does not matter.
        QTest::newRow("help wins over version") << QStringList{"--version", "--help"} << "Usage: konnarit [options]\n";
    }
    void helpAndVersionEndTheProgram() {
        QFETCH(QStringList, options);
        QFETCH(QString, expected);
        const auto result = answer(options);
        // A failed QVERIFY returns from the test, so the lines below do not read an empty
        // optional.
        QVERIFY(result);
        QCOMPARE(result->exitCode, 0);
        // Only the start is compared, because the help goes on after its usage line. The version
        // rows include the line end, so "konnarit 1.50" would not pass for 1.5.
        QVERIFY2(result->output.startsWith(expected), qPrintable(result->output));
        QVERIFY(result->error.isEmpty());
    }

    void helpListsTheOptionsButNotTheToolkits() {
        const QString help = answer({QStringLiteral("--help")})->output;
        QVERIFY(help.contains(QLatin1String("Times connections.")));
        QVERIFY(help.contains(QLatin1String("-h, --help")));
        QVERIFY(help.contains(QLatin1String("-v, --version")));
        // The toolkit's options are accepted, as the next test shows, but the help must not
        // mention them.
        QVERIFY2(!help.contains(QLatin1String("platform")), qPrintable(help));
        QVERIFY(!help.contains(QLatin1String("<executable_name>")));
        // The command lines from facts come last and unchanged, indent included; the heading
        // "Commands:" is added by answerCommandLine.
        QVERIFY2(help.endsWith(QLatin1String("\nCommands:\n  status    Print the state.\n")), qPrintable(help));
    }

    void theToolkitsOptionsLetTheProgramStart_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("none") << QStringList{};
        // The value must be taken together with its option. Left over, "offscreen" would be a
        // plain argument and a usage error, as "Monitor.log" is below.
        QTest::newRow("-platform offscreen") << QStringList{"-platform", "offscreen"};
        QTest::newRow("--platform offscreen") << QStringList{"--platform", "offscreen"};
        QTest::newRow("-platform=xcb") << QStringList{"-platform=xcb"};
        QTest::newRow("-display") << QStringList{"-display", ":7"};
        QTest::newRow("-style=fusion -reverse") << QStringList{"-style=fusion", "-reverse"};
        QTest::newRow("-session") << QStringList{"-session", "10d2c3e4f5"};
    }
    void theToolkitsOptionsLetTheProgramStart() {
        QFETCH(QStringList, options);
        // No answer at all is the sign to go on and start.
        QVERIFY(!answer(options));
    }

    void otherArgumentsAreUsageErrors_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown long option") << QStringList{"--bogus"} << "Unknown option 'bogus'.";
        QTest::newRow("unknown short option") << QStringList{"-x"} << "Unknown option 'x'.";
        // One unknown option spoils the whole line: the version is not printed, and the exit code
        // is 2 instead of 0.
        QTest::newRow("unknown with --version") << QStringList{"--version", "--bogus"} << "Unknown option 'bogus'.";
        QTest::newRow("a value for --version") << QStringList{"--version=2"} << "Unexpected value after '--version'.";
        // Here the option is named with its dash, while the unknown options above are named
        // without theirs.
        QTest::newRow("-platform without a value") << QStringList{"-platform"} << "Missing value after '-platform'.";
        QTest::newRow("an argument") << QStringList{"Monitor.log"} << "Unexpected argument 'Monitor.log'.";
    }
    void otherArgumentsAreUsageErrors() {
        QFETCH(QStringList, options);
        QFETCH(QString, reason);
        const auto result = answer(options);
        QVERIFY(result);
        QCOMPARE(result->exitCode, 2);
        QVERIFY(result->output.isEmpty());
        // The line end after the reason makes sure that nothing else stands on the first line of
        // the error.
        QVERIFY2(result->error.startsWith(QStringLiteral("konnarit: ") + reason + QLatin1Char('\n')),
                 qPrintable(result->error));
        QVERIFY2(result->error.contains(QLatin1String("Usage: konnarit [options]")), qPrintable(result->error));
    }

    // The real program, where there is no display at all.
    void theProgramAnswersWithoutADisplay_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        // KONNARIT_VERSION is a string literal from the build, joined to its neighbours at compile
        // time, so the row follows the version being built.
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "konnarit " KONNARIT_VERSION "\n";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: konnarit [options]\n";
        QTest::newRow("report --help") << QStringList{"report", "--help"} << 0 << "Usage: konnarit report ";
        // The empty text is not compared: for an exit code other than 0 the test wants standard
        // output empty and the usage on standard error.
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "";
    }
    void theProgramAnswersWithoutADisplay() {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the copy handed to the child process changes. Without these variables it inherits
        // neither a display nor a choice of Qt platform.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(KONNARIT_BINARY_DIR "/bin/konnarit"), options);
        // This is false after 10 seconds, and also when the program could not be started.
        QVERIFY(program.waitForFinished(10000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString standardOutput = QString::fromLocal8Bit(program.readAllStandardOutput());
        if (exitCode == 0) {
            QVERIFY2(standardOutput.startsWith(output), qPrintable(standardOutput));
            if (options == QStringList{QStringLiteral("--help")})
                QVERIFY2(standardOutput.contains(QLatin1String("\n  report  ")), qPrintable(standardOutput));
        } else {
            QVERIFY(standardOutput.isEmpty());
            QVERIFY(program.readAllStandardError().contains("Usage: konnarit [options]"));
        }
        if (options == QStringList{QStringLiteral("--help")})
            QVERIFY2(standardOutput.contains(QLatin1String("\n  status ")), qPrintable(standardOutput));
    }
};

// Makes a QCoreApplication only, so these tests need no display themselves.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_CommandLine.moc"
