// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "platform/storage/IntConvert.h"
#include "platform/storage/Profile.h"
#include "support/FileSizeLimit.h"
#include "support/NotAFile.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

// Lets a SpecialKind travel inside a QVariant, which is how addColumn and QFETCH hand a row's
// value to the test.
Q_DECLARE_METATYPE(SpecialKind)

class TestProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the whole grammar strToInt accepts: leading blanks, one optional sign, an
    // optional 0x, 0X or $ prefix, then digits up to the end of the text. Anything after the last
    // digit makes the text no number at all, even a single blank.
    void integerConversion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -999 stands for "does not convert"
        QTest::newRow("decimal") << "510" << 510;
        QTest::newRow("leading blanks") << "   20" << 20;
        QTest::newRow("plus") << "+7" << 7;
        QTest::newRow("minus") << "-35" << -35;
        QTest::newRow("0x") << "0x1FE" << 510;
        QTest::newRow("0X lower digits") << "0X1fe" << 510;
        QTest::newRow("dollar") << "$1FE" << 510;
        QTest::newRow("negative hex") << "-$10" << -16;
        // Hex digits fill a 32-bit pattern that is then read as signed, so eight F's, 4294967295
        // unsigned, come out as -1. Decimal text gets no such wrap: 2147483648 is refused below.
        // Nine hex digits, as in $100000000, need a 33rd bit and are refused too.
        QTest::newRow("hex wraps") << "$FFFFFFFF" << -1;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        // The literal has to be a long long first, since 2147483648 does not fit an int; the cast
        // then yields the smallest int exactly.
        QTest::newRow("smallest") << "-2147483648" << int(-2147483648LL);
        QTest::newRow("too large") << "2147483648" << -999;
        QTest::newRow("hex too large") << "$100000000" << -999;
        QTest::newRow("unit after the number") << "300px" << -999;
        QTest::newRow("trailing blank") << "5 " << -999;
        QTest::newRow("word") << "false" << -999;
        QTest::newRow("yes") << "yes" << -999;
        QTest::newRow("empty") << "" << -999;
        QTest::newRow("sign alone") << "-" << -999;
        QTest::newRow("prefix alone") << "0x" << -999;
        QTest::newRow("blank between sign and digits") << "- 5" << -999;
    }
    // Works only as long as no row really expects -999, because that number marks a refusal here
    // and also fills in for an empty result in the comparison.
    void integerConversion() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const auto value = strToInt(text);
        // For a text that must be refused, the failure message shows the number strToInt made of
        // it.
        if (expected == -999)
            QVERIFY2(!value, qPrintable(QString::number(value.value_or(0))));
        else
            QCOMPARE(value.value_or(-999), expected);
    }

    // Reads a file with CRLF line ends whose section and key are spelled in another case than the
    // lookups use. A value that does not convert to a number counts as absent, so the caller's
    // default comes back.
    void readsValuesAndDefaults() {
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       "[position]\r\nLEFT = 0x1FE\r\nTop=300px\r\n[Menu]\r\nAlwaysonTop=2\r\nTotal=false\r\n"
                       "Reduced=-1\r\n[Connections]\r\nAllRas=yes\r\nName=\"quoted\"\r\n");
        const ProfileFile ini(QStringLiteral("Monitor.ini"));
        QCOMPARE(ini.readInteger(QStringLiteral("Position"), QStringLiteral("Left"), 510), 510);
        // "300px" is not cut down to 300: the unit spoils the whole number and the default 20 is
        // returned.
        QCOMPARE(ini.readInteger(QStringLiteral("Position"), QStringLiteral("Top"), 20), 20);
        // Together with Reduced=-1 below, this shows that a flag is true for numbers other than 1
        // as well.
        QCOMPARE(ini.readBool(QStringLiteral("Menu"), QStringLiteral("AlwaysonTop"), false), true);
        QCOMPARE(ini.readBool(QStringLiteral("Menu"), QStringLiteral("Total"), false), false);
        QCOMPARE(ini.readBool(QStringLiteral("Menu"), QStringLiteral("Reduced"), false), true);
        // The word "yes" is no number, so the result is the default that was passed in, not a
        // reading of the word.
        QCOMPARE(ini.readBool(QStringLiteral("Connections"), QStringLiteral("AllRas"), true), true);
        // One pair of double quotes around the value is taken off on reading.
        QCOMPARE(ini.readString(QStringLiteral("Connections"), QStringLiteral("Name"), {}), QStringLiteral("quoted"));
        QCOMPARE(ini.readString(QStringLiteral("Nowhere"), QStringLiteral("Key"), QStringLiteral("dflt")),
                 QStringLiteral("dflt"));
    }

    void valuesReadAsTheFileHasThem_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("value");
        QTest::newRow("UTF-8") << QByteArray("Name=zw\xc3\xb6lf \xe6\x9d\xb1\xe4\xba\xac")
                               << QStringLiteral("zwölf 東京");
        // The byte E9 announces a three-byte sequence in UTF-8, but the "t" after it cannot
        // continue one. The line is therefore read as Latin-1, where E9 is é.
        QTest::newRow("Latin-1 that is no UTF-8") << QByteArray("Name=\xe9t\xe9") << QStringLiteral("été");
    }
    void valuesReadAsTheFileHasThem() {
        QFETCH(QByteArray, line);
        QFETCH(QString, value);
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        // Only the line under test comes from the row; the section header around it is plain ASCII
        // and cannot sway how the bytes are decoded.
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), "[Connections]\r\n" + line + "\r\n");
        const ProfileFile ini(QStringLiteral("Monitor.ini"));
        QCOMPARE(ini.readString(QStringLiteral("Connections"), QStringLiteral("Name"), QString()), value);
    }

    // Checks the round trip and the bytes on disk separately, because a wrong encoding used both
    // for writing and for reading would still give the same text back.
    void aWrittenValueReadsBackWhole() {
        TestEnv env;
        ProfileFile ini(QStringLiteral("Monitor.ini"));
        ini.writeString(QStringLiteral("Connections"), QStringLiteral("Name"), QStringLiteral("Łódź 東京"));
        QCOMPARE(ini.readString(QStringLiteral("Connections"), QStringLiteral("Name"), QString()),
                 QStringLiteral("Łódź 東京"));
        // The literal is split before the "d" because a hex escape takes in as many hex digits as
        // follow, and "d" is one. The line feeds at both ends show that the value stands alone on
        // its line, without quotes.
        QVERIFY(TestEnv::read(env.settingsDir() + QStringLiteral("/Monitor.ini"))
                    .contains("\nName=\xc5\x81\xc3\xb3"
                              "d\xc5\xba \xe6\x9d\xb1\xe4\xba\xac\n"));
    }

    void missingFileGivesDefaults() {
        TestEnv env;
        const ProfileFile ini(QStringLiteral("Monitor.ini"));
        QCOMPARE(ini.readInteger(QStringLiteral("Position"), QStringLiteral("Left"), 510), 510);
        QCOMPARE(ini.readBool(QStringLiteral("Connections"), QStringLiteral("AllRas"), true), true);
        // Reading must leave no trace: the settings folder comes into being with the first write,
        // not with a lookup.
        QVERIFY(!QFile::exists(env.settingsDir()));
    }

    // Pins the cap on what one read returns: of 1500 characters written, the first 1023 at most
    // come back, with no error to tell the caller that the value was cut.
    void fetchesAtMost1023Characters() {
        TestEnv env;
        ProfileFile ini(QStringLiteral("Monitor.ini"));
        ini.writeString(QStringLiteral("S"), QStringLiteral("K"), QString(1500, QLatin1Char('7')));
        QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("K"), {}).size(), 1023);
    }

    // Sections and keys stand in the order in which they were first written, not sorted. A new
    // file gets plain line feeds, and flags are stored as 1 and 0.
    void firstWriteCreatesTheFolderAndOrdersSections() {
        TestEnv env;
        ProfileFile ini(QStringLiteral("Monitor.ini"));
        ini.writeInteger(QStringLiteral("Position"), QStringLiteral("Left"), -35);
        ini.writeInteger(QStringLiteral("Position"), QStringLiteral("Top"), 20);
        ini.writeBool(QStringLiteral("Menu"), QStringLiteral("AlwaysonTop"), true);
        ini.writeBool(QStringLiteral("Connections"), QStringLiteral("AllRas"), false);
        QCOMPARE(TestEnv::read(env.settingsDir() + QStringLiteral("/Monitor.ini")),
                 QByteArray("[Position]\nLeft=-35\nTop=20\n[Menu]\nAlwaysonTop=1\n[Connections]\nAllRas=0\n"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(env.settingsDir()).constData(), &st), 0);
        // The mask leaves the nine permission bits. A folder made with the usual defaults would
        // commonly be 0755, so 0700 has to be asked for when it is created.
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    // A write changes one line and carries the rest over byte for byte: comments, unknown keys,
    // unknown sections and blank lines. The file's own CRLF line ends are used for the new lines
    // as well.
    void rewriteKeepsEverythingElse() {
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        const QString path = env.settingsDir() + QStringLiteral("/Monitor.ini");
        // The last line has no line end on purpose: before a section can be appended, one must be
        // supplied, or its header would run on from "x=y".
        TestEnv::write(
            path,
            "; hand-written\r\n[Menu]\r\nOther=keep me\r\nTotal=0\r\n\r\n[Position]\r\nLeft=1\r\n\r\n[Mine]\r\nx=y");
        ProfileFile ini(QStringLiteral("Monitor.ini"));
        // Section and key are found without regard to case. The key's line is written anew in the
        // caller's spelling, TOTAL, while the header stays [Menu] as the user had it.
        ini.writeBool(QStringLiteral("menu"), QStringLiteral("TOTAL"), true);
        // The new key goes right after the section's last key, ahead of the blank line, so the gap
        // before [Mine] survives.
        ini.writeInteger(QStringLiteral("Position"), QStringLiteral("Top"), 20);
        ini.writeBool(QStringLiteral("Connections"), QStringLiteral("AllRas"), true);
        QCOMPARE(
            TestEnv::read(path),
            QByteArray("; hand-written\r\n[Menu]\r\nOther=keep me\r\nTOTAL=1\r\n\r\n[Position]\r\nLeft=1\r\nTop=20\r\n"
                       "\r\n[Mine]\r\nx=y\r\n[Connections]\r\nAllRas=1\r\n"));
    }

    // The old contents must outlive a write that runs out of room, so the new text cannot be
    // written over the old file in place.
    void failedWriteNamesTheFileAndKeepsIt() {
        TestEnv env;
        ProfileFile ini(QStringLiteral("Monitor.ini"));
        ini.writeInteger(QStringLiteral("Position"), QStringLiteral("Left"), 1);
        const QString path = env.settingsDir() + QStringLiteral("/Monitor.ini");
        const QByteArray before = TestEnv::read(path);
        {
            // The limit equals the present file, "[Position]" and "Left=1" with their line feeds:
            // 18 bytes. The new text needs 117, so the write fails partway. The block ends the
            // limit before the checks that follow.
            FileSizeLimit full{rlim_t(before.size())};
            try {
                ini.writeString(QStringLiteral("Position"), QStringLiteral("Left"), QString(100, QLatin1Char('9')));
                QFAIL("the write succeeded");
            } catch (const ProfileError& error) {
                QVERIFY2(error.message().contains(path), qPrintable(error.message()));
            }
        }
        QCOMPARE(TestEnv::read(path), before);
        // Hidden files are listed too, so that a half-written temporary file left in the folder
        // would show up.
        QCOMPARE(QDir(env.settingsDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"Monitor.ini"});
    }

    // A settings file the user made read-only keeps what it holds, and the error says why.
    void readOnlyFileIsLeftAsItIs() {
        TestEnv env;
        ProfileFile ini(QStringLiteral("Monitor.ini"));
        ini.writeInteger(QStringLiteral("Position"), QStringLiteral("Left"), 1);
        const QString path = env.settingsDir() + QStringLiteral("/Monitor.ini");
        const QByteArray before = TestEnv::read(path);
        // Renaming a new file over an old one needs write permission for the folder only. The
        // file's own mode has to be looked at for the write to be refused.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        try {
            ini.writeInteger(QStringLiteral("Menu"), QStringLiteral("Total"), 1);
            QFAIL("a read-only settings file was replaced");
        } catch (const ProfileError& error) {
            // One arg() call fills both places marked %1, so the path appears twice in the
            // expected message.
            QCOMPARE(error.message(), QStringLiteral("Unable to write to \"%1\". Cannot create file \"%1\". It is "
                                                     "read-only.")
                                          .arg(path));
        }
        QCOMPARE(TestEnv::read(path), before);
        QCOMPARE(QDir(env.settingsDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"Monitor.ini"});
    }

    // Each kind is one that a plain open and read would handle badly: opening a FIFO waits for a
    // writer, and /dev/zero never ends.
    void specialFileInItsPlaceIsNeitherReadNorReplaced_data() {
        QTest::addColumn<SpecialKind>("kind");
        QTest::newRow("FIFO") << SpecialKind::Fifo;
        QTest::newRow("folder") << SpecialKind::Folder;
        QTest::newRow("symbolic link to /dev/zero") << SpecialKind::LinkToDevZero;
        QTest::newRow("socket") << SpecialKind::Socket;
    }
    void specialFileInItsPlaceIsNeitherReadNorReplaced() {
        QFETCH(SpecialKind, kind);
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        const QString path = env.settingsDir() + QStringLiteral("/Monitor.ini");
        QString why;
        QVERIFY2(makeSpecialFile(path, kind, &why), qPrintable(why));
        ProfileFile ini(QStringLiteral("Monitor.ini"));
        // A read reports nothing about the odd file; it acts as if the key were missing. Only a
        // write, below, throws.
        QCOMPARE(ini.readInteger(QStringLiteral("Position"), QStringLiteral("Left"), 510), 510);
        try {
            ini.writeInteger(QStringLiteral("Position"), QStringLiteral("Left"), 2);
            QFAIL("the write succeeded");
        } catch (const ProfileError& error) {
            // The two-argument form of arg() fills both places in one pass, so a percent sign in
            // the path is not taken for a place marker.
            QCOMPARE(error.message(),
                     QStringLiteral("Unable to write to \"%1\". It %2.").arg(path, specialKindText(kind)));
        }
        // A replacement by rename would put an ordinary file where the link was, so the link must
        // still be there, and the other kinds must not have turned into regular files.
        QCOMPARE(QFileInfo(path).isSymLink(), kind == SpecialKind::LinkToDevZero);
        QVERIFY(!QFileInfo(path).isFile() || QFileInfo(path).isSymLink());
    }

    void settingsFileTooLargeToBeOursIsNeitherReadNorReplaced() {
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        const QString path = env.settingsDir() + QStringLiteral("/Monitor.ini");
        QFile big(path);
        // Growing the empty file by resize gives it a length of 16777217 bytes, one more than 16
        // MiB, without writing them.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(16) * 1024 * 1024 + 1)); // sparse
        big.close();
        ProfileFile ini(QStringLiteral("Monitor.ini"));
        QCOMPARE(ini.readInteger(QStringLiteral("Position"), QStringLiteral("Left"), 510), 510);
        QVERIFY_THROWS_EXCEPTION(ProfileError, ini.writeInteger(QStringLiteral("Position"), QStringLiteral("Left"), 2));
        // The unchanged length shows that the refused write neither cut the file short nor put a
        // small one in its place.
        QCOMPARE(QFileInfo(path).size(), qint64(16) * 1024 * 1024 + 1);
    }

    void settingsFolderThatIsAFileFailsClearly() {
        TestEnv env;
        // A regular file takes the folder's own name, so the folder can be neither created nor
        // entered.
        TestEnv::write(env.settingsDir(), "not a folder");
        ProfileFile ini(QStringLiteral("Monitor.ini"));
        try {
            ini.writeInteger(QStringLiteral("Position"), QStringLiteral("Left"), 2);
            QFAIL("the write succeeded");
        } catch (const ProfileError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("Monitor.ini")), qPrintable(error.message()));
        }
        QCOMPARE(TestEnv::read(env.settingsDir()), QByteArray("not a folder"));
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestProfile)
#include "tst_Profile.moc"
