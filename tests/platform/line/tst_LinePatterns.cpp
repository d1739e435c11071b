// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/LinePatterns.h"
#include "support/TestEnv.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform::tapi;

class tst_LinePatterns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theSettingsFile_data() {
        // null: no file; "<dir>": a folder in its place; "<fifo>": a named pipe that offers a file
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("patterns");
        QTest::newRow("no file") << QByteArray() << "ppp*";
        QTest::newRow("a folder in its place") << QByteArray("<dir>") << "ppp*";
        QTest::newRow("a named pipe in its place") << QByteArray("<fifo>") << "ppp*";
        QTest::newRow("more than 64 KiB") << QByteArray("[Line]\nPatterns=wwan*\n" + QByteArray(65536, ';')) << "ppp*";
        QTest::newRow("a mobile modem too") << QByteArray("[Line]\nPatterns=ppp*,wwan*\n") << "ppp*,wwan*";
        QTest::newRow("blanks and CR LF") << QByteArray("[Line]\r\n  Patterns = ppp* ,  wwan* \r\n") << "ppp*,wwan*";
        QTest::newRow("comments, other sections, any case")
            << QByteArray("[Other]\nPatterns=eth*\n; wwan for the stick\n# note\n[line]\npatterns=wwan*\n") << "wwan*";
        QTest::newRow("the last Patterns line counts") << QByteArray("[Line]\nPatterns=a*\nPatterns=b*\n") << "b*";
        QTest::newRow("an empty value") << QByteArray("[Line]\nPatterns=\n") << "ppp*";
        QTest::newRow("unusable patterns are left out")
            << QByteArray("[Line]\nPatterns=a b, x/y, ,ppp[0-3]\n") << "ppp[0-3]";
        QTest::newRow("no usable pattern") << QByteArray("[Line]\nPatterns=a b, x/y\n") << "ppp*";
        QTest::newRow("a key outside the section") << QByteArray("Patterns=wwan*\n") << "ppp*";
        QTest::newRow("binary noise") << QByteArray("\x00\xff[Line\x01]=\n\x7f", 9) << "ppp*";
    }

    void theSettingsFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, patterns);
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
            std::signal(SIGPIPE, SIG_IGN);
            writer = std::thread([path] {
                const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
                if (fd < 0)
                    return;
                const QByteArray text = "[Line]\nPatterns=wwan*\n";
                [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
                ::close(fd);
            });
        } else if (!content.isNull()) {
            TestEnv::write(file, content);
        }
        const QString loaded = QString::fromLatin1(LinePatterns::load().patterns().join(','));
        if (writer.joinable()) {
            // Lets the writer go if it is still waiting for a reader.
            const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            writer.join();
            ::close(reader);
        }
        QCOMPARE(loaded, patterns);
    }

    void matching_data() {
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("ppp0") << "ppp*" << QByteArray("ppp0") << true;
        QTest::newRow("ppp alone") << "ppp*" << QByteArray("ppp") << true;
        QTest::newRow("tun5") << "ppp*" << QByteArray("tun5") << false;
        QTest::newRow("a name that only contains ppp") << "ppp*" << QByteArray("xppp0") << false;
        QTest::newRow("a range") << "ppp[0-3]" << QByteArray("ppp4") << false;
        QTest::newRow("one of several") << "ppp*,wwan?" << QByteArray("wwan0") << true;
    }

    void matching() {
        QFETCH(QString, patterns);
        QFETCH(QByteArray, name);
        QFETCH(bool, matches);
        QCOMPARE(LinePatterns(LinePatterns::parseValue(patterns.toLatin1())).matches(name), matches);
    }
};

QTEST_GUILESS_MAIN(tst_LinePatterns)
#include "tst_LinePatterns.moc"
