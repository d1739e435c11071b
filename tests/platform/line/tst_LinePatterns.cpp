// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/LinePatterns.h"
#include "platform/line/WatchedLinePatterns.h"
#include "support/TestEnv.h"

#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform::tapi;

namespace {

// Settings files are written into a test environment's folder, read back through
// LinePatterns::load() or WatchedLinePatterns, and the resulting patterns, manager choice and
// warnings are compared with the expected ones. Warnings travel through a message handler into one
// list shared by the tests, so a test that checks them clears the list, installs the handler,
// reads, and then puts the previous handler back. The matching test needs no file: it hands its
// text straight to the parser and asks the result about one link name.
QStringList& said() {
    static QStringList lines;
    return lines;
}

// Qt takes a plain function pointer as handler, so the messages have to land in a static list.
// Only warnings are kept, so debug output cannot upset an exact comparison, and nothing is passed
// on to the previous handler.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg)
        said().append(message);
}

} // namespace

// QtTest runs each private slot as a test and, where a slot with the same name plus "_data"
// exists, once for each of its rows. QFETCH finds a value by column name and type, so both must
// agree with addColumn.
class tst_LinePatterns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theSettingsFile_data() {
        // null: no file; "<dir>": a folder in its place; "<fifo>": a named pipe that offers a file
        QTest::addColumn<QByteArray>("content");
        // The usable patterns joined by commas without blanks, so "ppp* ,  wwan*" in a file is
        // expected as "ppp*,wwan*".
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QStringList>("warnings"); // FILE stands for the file's path
        const QStringList none;
        const QString ignored = QStringLiteral("FILE: the pattern \"%1\" is ignored: %2.");
        const QString blank = QStringLiteral("it holds a blank or a control character");
        QTest::newRow("no file") << QByteArray() << "ppp*" << none;
        const QString unread = QStringLiteral("FILE: %1. The default pattern \"ppp*\" is used.");
        QTest::newRow("a folder in its place")
            << QByteArray("<dir>") << "ppp*" << QStringList{unread.arg("It is a folder, not a file")};
        QTest::newRow("a named pipe in its place")
            << QByteArray("<fifo>") << "ppp*" << QStringList{unread.arg("It is a FIFO, not a file")};
        // The two lines take 22 bytes, so the file has 65558. The pattern stands before the
        // filler: reading just the first 65536 bytes would yield wwan*, while the expected default
        // shows that the whole file is refused.
        QTest::newRow("more than 64 KiB")
            << QByteArray("[Line]\nPatterns=wwan*\n" + QByteArray(65536, ';')) << "ppp*"
            << QStringList{unread.arg("It is larger than 65536 bytes, the most that is read")};
        QTest::newRow("a mobile modem too") << QByteArray("[Line]\nPatterns=ppp*,wwan*\n") << "ppp*,wwan*" << none;
        QTest::newRow("blanks and CR LF")
            << QByteArray("[Line]\r\n  Patterns = ppp* ,  wwan* \r\n") << "ppp*,wwan*" << none;
        QTest::newRow("comments, other sections, any case")
            << QByteArray("[Other]\nPatterns=eth*\n; wwan for the stick\n# note\n[line]\npatterns=wwan*\n") << "wwan*"
            << none;
        // No warning is expected for "a b", although it is unusable: a line that a later one
        // replaces is not even checked.
        QTest::newRow("the last Patterns line counts")
            << QByteArray("[Line]\nPatterns=a b\nPatterns=b*\n") << "b*" << none;
        QTest::newRow("an empty value") << QByteArray("[Line]\nPatterns=\n") << "ppp*" << none;
        // The value splits into "ppp*", an empty entry, a blank one and another empty one. The
        // last three vanish without a warning, unlike unusable text.
        QTest::newRow("empty entries are no patterns") << QByteArray("[Line]\nPatterns=ppp*,, ,\n") << "ppp*" << none;
        QTest::newRow("unusable patterns are left out")
            << QByteArray("[Line]\nPatterns=a b, x/y, ,ppp[0-3]\n") << "ppp[0-3]"
            << QStringList{ignored.arg("a b", blank), ignored.arg("x/y", "a link name never holds \"/\"")};
        QTest::newRow("no usable pattern")
            << QByteArray("[Line]\nPatterns=a b, x:y\n") << "ppp*"
            << QStringList{ignored.arg("a b", blank), ignored.arg("x:y", "a link name never holds \":\"")};
        // The value is split at commas before brackets are checked, so "ppp[0-3" is an entry of
        // its own and wwan* survives it.
        QTest::newRow("an unclosed bracket") << QByteArray("[Line]\nPatterns=ppp[0-3, wwan*\n") << "wwan*"
                                             << QStringList{ignored.arg("ppp[0-3", "its \"[\" is not closed")};
        QTest::newRow("an unclosed bracket alone gives the default")
            << QByteArray("[Line]\nPatterns=wwan[!\n") << "ppp*"
            << QStringList{ignored.arg("wwan[!", "its \"[\" is not closed")};
        // A "]" right after "[" is a member of the set, so tun[]x] closes at its second "]". The
        // doubled backslash is one in the file, and it makes the bracket after it an ordinary
        // character that needs no closing.
        QTest::newRow("closed brackets, an escaped one and a bracket as a member")
            << QByteArray("[Line]\nPatterns=ppp[!0-3]*, tun[]x], wwan\\[0\n") << "ppp[!0-3]*,tun[]x],wwan\\[0" << none;
        // A comment is recognised at the start of a line, not behind a value. The text after the
        // comma is one entry, and its blanks make it unusable.
        QTest::newRow("a comment after the patterns") << QByteArray("[Line]\nPatterns=ppp*, wwan* ; the stick\n")
                                                      << "ppp*" << QStringList{ignored.arg("wwan* ; the stick", blank)};
        QTest::newRow("a pattern commented out") << QByteArray("[Line]\nPatterns=#wwan*, ;usb*, ppp*\n") << "ppp*"
                                                 << QStringList{ignored.arg("#wwan*", "it starts like a comment"),
                                                                ignored.arg(";usb*", "it starts like a comment")};
        // The file holds the raw bytes 0x1b and 0x07; the warning is expected to spell them as
        // four visible characters each, so no control character reaches the log.
        QTest::newRow("a control character is shown escaped")
            << QByteArray("[Line]\nPatterns=ppp\x1b]0;x\x07*\n") << "ppp*"
            << QStringList{ignored.arg("ppp\\x1b]0;x\\x07*", blank)};
        // 65 bytes, one more than the longest accepted pattern.
        QTest::newRow("longer than 64 bytes")
            << QByteArray("[Line]\nPatterns=" + QByteArray(65, 'p') + "\n") << "ppp*"
            << QStringList{ignored.arg(QString(65, 'p'), "it is longer than 64 bytes")};
        QTest::newRow("a key outside the section") << QByteArray("Patterns=wwan*\n") << "ppp*" << none;
        QTest::newRow("binary noise") << QByteArray("\x00\xff[Line\x01]=\n\x7f", 9) << "ppp*" << none;
    }

    void theSettingsFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, patterns);
        QFETCH(QStringList, warnings);
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        const QString file = env.settingsDir() + QStringLiteral("/telephony.ini");
        const QByteArray path = QFile::encodeName(file);
        std::thread writer;
        if (content == "<dir>") {
            QDir().mkpath(file);
        } else if (content == "<fifo>") {
            // A writer that waits for a reader: reading the pipe at all would find patterns in it,
            // and with no writer a blocking open would never return.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
            // If load() opens the pipe and closes it unread, the writer wakes up and writes to a
            // pipe without a reader. The signal would then end the whole test program; ignored, it
            // turns into a failed write.
            std::signal(SIGPIPE, SIG_IGN);
            writer = std::thread([path] {
                const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
                if (fd < 0)
                    return;
                const QByteArray text = "[Line]\nPatterns=wwan*\n";
                // The result is taken only to satisfy a compiler that warns when it is dropped; a
                // failed write is a normal outcome here.
                [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
                ::close(fd);
            });
        } else if (!content.isNull()) {
            // Null and empty differ: null content leaves the file missing, while an empty but
            // non-null array would create an empty file.
            TestEnv::write(file, content);
        }
        said().clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        // The handler is in place just around this call, so the list holds what loading said and
        // nothing from the set-up.
        const QString loaded = QString::fromLatin1(LinePatterns::load().patterns().join(','));
        qInstallMessageHandler(previous);
        if (writer.joinable()) {
            // Lets the writer go if it is still waiting for a reader.
            const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            // The reader stays open until the thread has ended, so a late write still finds one.
            // Joining comes before the comparisons because a failed QCOMPARE leaves the function,
            // and destroying a joinable std::thread terminates the program.
            writer.join();
            ::close(reader);
        }
        QCOMPARE(loaded, patterns);
        QCOMPARE(said(), warnings.replaceInStrings(QStringLiteral("FILE"), file));
    }

    // Which of the network manager's connections are part of the line; the patterns stay as they are.
    void theNetworkManagerChoice_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QStringList>("warnings");
        // Passed as int so that the table and QCOMPARE need no metatype for the enumeration.
        const int metered = int(LinePatterns::Manager::Metered), all = int(LinePatterns::Manager::All),
                  off = int(LinePatterns::Manager::Off);
        const QStringList none;
        QTest::newRow("no file: metered ones") << QByteArray() << metered << "ppp*" << none;
        QTest::newRow("no key: metered ones") << QByteArray("[Line]\nPatterns=wwan*\n") << metered << "wwan*" << none;
        QTest::newRow("all") << QByteArray("[Line]\nNetworkManager=all\n") << all << "ppp*" << none;
        QTest::newRow("off, any case, blanks")
            << QByteArray("[line]\r\n networkmanager =  OFF \r\nPatterns=tun*\n") << off << "tun*" << none;
        QTest::newRow("the last one counts")
            << QByteArray("[Line]\nNetworkManager=off\nNetworkManager=metered\n") << metered << "ppp*" << none;
        QTest::newRow("in another section it is not the line's")
            << QByteArray("[Other]\nNetworkManager=off\n") << metered << "ppp*" << none;
        // The missing Patterns key falls back to ppp* silently; just the unknown manager value is
        // reported, with its control character escaped.
        QTest::newRow("an unknown value is named")
            << QByteArray("[Line]\nNetworkManager=yes\x1b\n") << metered << "ppp*"
            << QStringList{QStringLiteral("FILE: the value \"yes\\x1b\" of NetworkManager is ignored: it is not "
                                          "metered, all or off. \"metered\" is used.")};
    }

    void theNetworkManagerChoice() {
        QFETCH(QByteArray, content);
        QFETCH(int, choice);
        QFETCH(QString, patterns);
        QFETCH(QStringList, warnings);
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        const QString file = env.settingsDir() + QStringLiteral("/telephony.ini");
        if (!content.isNull())
            TestEnv::write(file, content);
        said().clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        // Loaded once and kept: a second load() for the patterns would repeat the warning and
        // break the comparison below.
        const LinePatterns loaded = LinePatterns::load();
        qInstallMessageHandler(previous);
        QCOMPARE(int(loaded.manager()), choice);
        QCOMPARE(QString::fromLatin1(loaded.patterns().join(',')), patterns);
        QCOMPARE(said(), warnings.replaceInStrings(QStringLiteral("FILE"), file));
    }

    // Read when first asked and after each change of the file, never for another file of the
    // folder: every read of this file says its warning again.
    void theWatchedFileIsReadOnlyAfterItChanged() {
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        const QString file = env.settingsDir() + QStringLiteral("/telephony.ini");
        const QString warning = file + QStringLiteral(": the pattern \"ppp[\" is ignored: its \"[\" is not closed.");
        said().clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        WatchedLinePatterns watched(file);
        // Each call asks the watcher anew, which lets QTRY_COMPARE repeat the question while it
        // runs the event loop, until the change has been noticed or the time is up.
        const auto patterns = [&] { return QString::fromLatin1(watched.current().patterns().join(',')); };
        QCOMPARE(patterns(), "ppp*");

        TestEnv::write(file, "[Line]\nPatterns=ppp[, wwan*\n");
        QTRY_COMPARE(patterns(), "wwan*");
        // Writes to a neighbouring file in the same folder, with time for its notifications to
        // arrive. A needless new read would leave the patterns alone but add a second warning,
        // which the check after the loop would find.
        for (int i = 0; i < 3; ++i) {
            TestEnv::write(env.settingsDir() + QStringLiteral("/registry.txt"), QByteArray::number(i));
            QTest::qWait(20);
            QCOMPARE(patterns(), "wwan*");
        }
        QCOMPARE(said(), QStringList{warning});

        // Written in place, at once and of the same size.
        QFile inPlace(file);
        // ReadWrite does not truncate, and "wwan*" and "tun0*" are equally long, so the file keeps
        // its identity and its size. Noticing the change cannot depend on either.
        QVERIFY(inPlace.open(QIODevice::ReadWrite));
        inPlace.write("[Line]\nPatterns=ppp[, tun0*\n");
        inPlace.close();
        QTRY_COMPARE(patterns(), "tun0*");
        // Replaced by a rename, as an editor saves.
        TestEnv::write(file + QStringLiteral(".new"), "[Line]\nPatterns=wwan?\n");
        // The path now leads to another file, so a watch tied to the old one would miss this
        // change. The new text has no faulty pattern and therefore adds no warning.
        QVERIFY(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                         QFile::encodeName(file).constData()) == 0);
        QTRY_COMPARE(patterns(), "wwan?");
        QFile::remove(file);
        QTRY_COMPARE(patterns(), "ppp*");
        qInstallMessageHandler(previous);
        // Two warnings for the two contents that held "ppp[": one read for each, and none added by
        // the rename or the removal.
        QCOMPARE(said(), (QStringList{warning, warning}));
    }

    void matching_data() {
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("ppp0") << "ppp*" << QByteArray("ppp0") << true;
        QTest::newRow("ppp alone") << "ppp*" << QByteArray("ppp") << true;
        QTest::newRow("tun5") << "ppp*" << QByteArray("tun5") << false;
        // A pattern has to fit the whole name, not a part of it: ppp* fits "ppp" with nothing left
        // for the star, but not "xppp0".
        QTest::newRow("a name that only contains ppp") << "ppp*" << QByteArray("xppp0") << false;
        QTest::newRow("a range") << "ppp[0-3]" << QByteArray("ppp4") << false;
        QTest::newRow("one of several") << "ppp*,wwan?" << QByteArray("wwan0") << true;
    }

    void matching() {
        QFETCH(QString, patterns);
        QFETCH(QByteArray, name);
        QFETCH(bool, matches);
        // Uses the parser's pattern list directly, so the defaults and warnings of load() play no
        // part.
        QCOMPARE(LinePatterns(LinePatterns::parseValue(patterns.toLatin1()).patterns).matches(name), matches);
    }
};

// A core application without a display is enough: the watcher test needs an event loop, not
// windows. The moc output is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(tst_LinePatterns)
#include "tst_LinePatterns.moc"
