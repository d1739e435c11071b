// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "platform/storage/MachineInfo.h"
#include "platform/storage/Registry.h"
#include "support/NotAFile.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

// Registers the enum with Qt's meta-type system, which the data table below needs to store it as a
// column and fetch it back by type.
Q_DECLARE_METATYPE(SpecialKind)

namespace {

// Both paths begin with a backslash, so they are resolved from the root whatever key is open. That
// lets a test open one after the other on the same object without closing the first.
const QString Version = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
const QString CpuKey = QStringLiteral("\\Enum\\Root\\*PNP0C01\\0000");

// The password source is handed over as a plain function pointer, which can't carry test data, so
// the entry goes through this global. An empty optional stands for a user without a password
// entry.
std::optional<machine::PasswdEntry> g_passwd;
std::optional<machine::PasswdEntry> fixturePasswd() {
    return g_passwd;
}

QString fixture(const QString& name) {
    return QStringLiteral(KONNARIT_SOURCE_DIR "/tests/data/registry/") + name;
}

// The monitor's LoadTotaly and SaveTotaly, as the registry sees them.
QString loadTotal() {
    // A fresh object on each call means that the answer comes from what is stored, not from a key
    // left open by an earlier step.
    Registry registry;
    // Opened with create set, so even a load puts the first key into the hive. The subkey below is
    // opened without it and must stay absent until something is saved.
    registry.openKey(QStringLiteral("Tavq001"), true);
    if (!registry.openKey(QStringLiteral("Identification"), false))
        return QStringLiteral("(no subkey)");
    if (!registry.valueExists(QStringLiteral("Total")))
        return QStringLiteral("(no value)");
    return registry.readString(QStringLiteral("Total"));
}

// A failed QVERIFY in here records the failure and returns from this helper alone; the calling
// test runs on. Tests therefore check the stored result themselves afterwards.
void saveTotal(const QString& total) {
    Registry registry;
    QVERIFY(registry.openKey(QStringLiteral("Tavq001"), true));
    QVERIFY(registry.openKey(QStringLiteral("Identification"), true));
    registry.writeString(QStringLiteral("Total"), total);
}

// Replaces the whole hive behind the back of any open Registry, as an editor would. The folder is
// made first because a new test environment may not have it yet.
void writeHive(const TestEnv& env, const QByteArray& text) {
    QDir().mkpath(env.settingsDir());
    TestEnv::write(userHivePath(), text);
}

// Lowers the file size limit for the time of one write: the nearest thing to a full disk that
// also stops root.
class FileSizeLimit {
public:
    // Lowers the soft limit and leaves the hard one as it was, because an unprivileged process can
    // raise its soft limit again but not its hard one. The limit counts for the whole process, so
    // keep the object's life short.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // By default, writing past the limit raises SIGXFSZ, which ends the process. With the
        // signal ignored, the write fails with an error that the code under test can report. This
        // must come before the limit is lowered.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse: the limit goes back up first, so there is no moment with a low
    // limit and the deadly default handler.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// Tests Registry from the outside: values go in through its calls and are checked in the hive
// text, or text is written by hand and read through its calls. Qt Test runs init and cleanup
// around each test function and each data row, so every row starts with its own home folder and an
// empty password entry. The user root is backed by the file at userHivePath(); the local machine
// root is built from system files and must not touch that file.
class TestRegistry : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup() {
        // Without this, a login set by one row would still be there for a later row that expects
        // no password entry.
        g_passwd.reset();
        // Give a folder made read-only by a test back to the temporary directory's clean-up.
        QFile::setPermissions(m_env->settingsDir(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Comes last, since the permission call above still asks the environment for the folder's
        // path.
        m_env.reset();
    }

    void firstLoadCreatesTheKeyButNotTheSubkey() {
        QCOMPARE(loadTotal(), QStringLiteral("(no subkey)"));
        const QByteArray hive = TestEnv::read(userHivePath());
        QVERIFY2(hive.contains("[HKEY_CURRENT_USER\\Tavq001]\n"), hive.constData());
        QVERIFY2(!hive.contains("Identification"), hive.constData());
        // Qt's permission flags use one hex digit per class of user, so 0x0077 covers all group
        // and other bits. The result must be empty: the folder is open to its owner alone.
        QCOMPARE(QFileInfo(m_env->settingsDir()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(userHivePath(), m_env->settingsDir() + QStringLiteral("/registry.txt"));
    }

    void saveCreatesTheSubkeyAndTheValue() {
        saveTotal(QStringLiteral("3723"));
        QVERIFY(TestEnv::read(userHivePath())
                    .contains("[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"Total\"=\"3723\"\n"));
        QCOMPARE(loadTotal(), QStringLiteral("3723"));
        saveTotal(QStringLiteral("-5"));
        QCOMPARE(loadTotal(), QStringLiteral("-5"));
        // The second save must replace the line. A count of 2 would mean that the new value was
        // added beside the old one.
        QCOMPARE(TestEnv::read(userHivePath()).count("\"Total\""), 1);
    }

    void pathsAreRelativeToTheOpenKeyOrAbsolute() {
        Registry registry;
        QVERIFY(registry.openKey(QStringLiteral("Tavq001"), true));
        QVERIFY(registry.openKey(QStringLiteral("Identification"), true));
        QCOMPARE(registry.currentPath(), QStringLiteral("Tavq001\\Identification"));
        // A failed open must leave the current key as it was, which the next check confirms.
        // Callers can go on using the object after a false result.
        QVERIFY(!registry.openKey(QStringLiteral("Tavq001"), false)); // relative: Identification\Tavq001
        QCOMPARE(registry.currentPath(), QStringLiteral("Tavq001\\Identification"));
        QVERIFY(registry.openKey(QStringLiteral("\\TAVQ001"), false));
        QCOMPARE(registry.currentPath(), QStringLiteral("Tavq001")); // spelled as first written
        // Without a leading backslash the name is looked up below the open key, here Tavq001, and
        // without regard to case. The same name with a backslash is looked for at the root and is
        // not there.
        QVERIFY(registry.keyExists(QStringLiteral("identification")));
        QVERIFY(registry.keyExists(QStringLiteral("\\Tavq001\\Identification")));
        QVERIFY(!registry.keyExists(QStringLiteral("\\Identification")));
        registry.closeKey();
        // After closing, the current path is empty, which means the root, so the next relative
        // path starts from there.
        QCOMPARE(registry.currentPath(), QString());
        QVERIFY(registry.openKey(QStringLiteral("Tavq001\\Identification"), false));
        // A control character in a key name makes the open return false even with create set, and
        // nothing of the name may reach the file.
        QVERIFY(!registry.openKey(QStringLiteral("\\Bad\x01Name"), true));
        QVERIFY(!TestEnv::read(userHivePath()).contains("Bad"));
    }

    void readsByType_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text"); // "!": reading raises RegistryError
        QTest::newRow("string") << QByteArray("\"Total\"=\"3723\"") << int(ValueType::String) << "3723";
        QTest::newRow("expand string") << QByteArray("\"Total\"=expand:\"3723\"") << int(ValueType::ExpandString)
                                       << "3723";
        // The bytes are UTF-16 in little-endian order: 33,00 is "3", 37,00 is "7" and 00,00 is the
        // terminator, which must be dropped from the text. The result is "37", two characters
        // long.
        QTest::newRow("string with a NUL at the end")
            << QByteArray("\"Total\"=hex(1):33,00,37,00,00,00") << int(ValueType::String) << "37";
        // Hex e8b is 3723, and the next row holds the same number as two bytes, low byte first.
        // Neither is turned into text: reading a number or bytes as a string must raise an error.
        QTest::newRow("dword") << QByteArray("\"Total\"=dword:00000e8b") << int(ValueType::DWord) << "!";
        QTest::newRow("binary") << QByteArray("\"Total\"=hex:8b,0e") << int(ValueType::Binary) << "!";
        QTest::newRow("missing") << QByteArray("\"Other\"=\"1\"") << int(ValueType::None) << "";
        // A value without quotes or a type prefix can't be parsed, so it counts as missing: type
        // None, empty text and no error.
        QTest::newRow("unreadable line") << QByteArray("\"Total\"=3723") << int(ValueType::None) << "";
    }
    void readsByType() {
        QFETCH(QByteArray, line);
        QFETCH(int, type);
        QFETCH(QString, text);
        writeHive(*m_env, "[HKEY_CURRENT_USER\\Tavq001\\Identification]\n" + line + '\n');
        Registry registry;
        QVERIFY(registry.openKey(QStringLiteral("Tavq001\\Identification"), false));
        // Asked for in lower case while the file says "Total", so this also checks that value
        // names ignore case.
        QCOMPARE(int(registry.valueType(QStringLiteral("total"))), type);
        QCOMPARE(registry.valueExists(QStringLiteral("Total")), type != int(ValueType::None));
        // A missing value is read here too and must give an empty string. Only a value that exists
        // with the wrong type raises.
        if (text != QLatin1String("!")) {
            QCOMPARE(registry.readString(QStringLiteral("Total")), text);
            return;
        }
        try {
            registry.readString(QStringLiteral("Total"));
            QFAIL("no error");
        } catch (const RegistryError& error) {
            QCOMPARE(
                error.message(),
                QStringLiteral("Invalid data type for 'Total' in \"%1\". It is not a text value.").arg(userHivePath()));
        }
    }

    // One object stays open while the file changes under it, so a copy of the hive kept from the
    // first read would fail here.
    void anOutsideEditIsSeenAtTheNextRead() {
        saveTotal(QStringLiteral("1"));
        Registry registry;
        QVERIFY(registry.openKey(QStringLiteral("Tavq001\\Identification"), false));
        QCOMPARE(registry.readString(QStringLiteral("Total")), QStringLiteral("1"));
        writeHive(*m_env, "[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"Total\"=\"99\"\n");
        QCOMPARE(registry.readString(QStringLiteral("Total")), QStringLiteral("99"));
        QCOMPARE(loadTotal(), QStringLiteral("99"));

        // The key taken away under an open registry: reads find nothing, a write makes it again.
        writeHive(*m_env, "; emptied\n");
        QCOMPARE(registry.readString(QStringLiteral("Total")), QString());
        QVERIFY(!registry.keyExists(QStringLiteral("\\Tavq001")));
        // The object still remembers its open path although the key has gone from the file. The
        // write must put back both headers and the value, and keep the comment line that is now
        // there.
        registry.writeString(QStringLiteral("Total"), QStringLiteral("7"));
        QCOMPARE(loadTotal(), QStringLiteral("7"));
        QVERIFY(TestEnv::read(userHivePath()).startsWith("; emptied\n"));
    }

    void aWriteKeepsEverythingElse() {
        // Mixes what a rewrite could easily spoil: CRLF line ends, comments, escaped quotes, a
        // line that can't be parsed, another root and a last line without a line end. As the key
        // and the value already exist, the one permitted difference is 10 becoming 11.
        const QByteArray before("; my notes\r\n[HKEY_CURRENT_USER\\Tavq001]\r\n\"Mine\"=dword:00000001\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Tavq001\\Identification]\r\n\"Total\"=\"10\"\r\n"
                                "\"Note\"=\"say \\\"hi\\\"\"\r\nthis line is broken\r\n\r\n"
                                "[HKEY_LOCAL_MACHINE\\Elsewhere]\r\n\"X\"=\"y\"\r\n[HKEY_CURRENT_USER\\Other]");
        writeHive(*m_env, before);
        saveTotal(QStringLiteral("11"));
        QByteArray expected = before;
        expected.replace("\"Total\"=\"10\"", "\"Total\"=\"11\"");
        QCOMPARE(TestEnv::read(userHivePath()), expected);
    }

    void aStringRoundTripsThroughTheFile() {
        // Holds the characters that need care in a quoted line: quotes, backslashes, a percent
        // sign, non-ASCII letters and a line break. The backslash at the end matters most, since
        // written unescaped it would swallow the closing quote.
        const QString tricky = QStringLiteral("\"quoted\" C:\\dir\\ 100% ünïcode\nsecond line\\");
        {
            // The writing object is gone before the reading one is made, so the text must come
            // back from the file.
            Registry registry;
            QVERIFY(registry.openKey(QStringLiteral("Tavq001"), true));
            registry.writeString(QStringLiteral("Na\"me\\"), tricky);
            // An empty value name is allowed and addresses the key's default value.
            registry.writeString(QString(), QStringLiteral("default"));
        }
        Registry registry;
        QVERIFY(registry.openKey(QStringLiteral("Tavq001"), false));
        QCOMPARE(registry.readString(QStringLiteral("na\"ME\\")), tricky);
        QCOMPARE(registry.readString(QString()), QStringLiteral("default"));
        try {
            // A line break is accepted in a value's text but refused in its name. The error must
            // mention the name so that the user can tell which value failed.
            registry.writeString(QStringLiteral("two\nlines"), QStringLiteral("x"));
            QFAIL("no error");
        } catch (const RegistryError& error) {
            QVERIFY2(error.message().contains(QLatin1String("two")), qPrintable(error.message()));
        }
    }

    void aFailedWriteRaisesAndLeavesTheOldFile_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("read-only folder") << "read-only";
        QTest::newRow("read-only hive (mode 0444)") << "read-only hive";
        QTest::newRow("file size limit (full disk)") << "full";
        QTest::newRow("settings folder is a file") << "not a folder";
    }
    void aFailedWriteRaisesAndLeavesTheOldFile() {
        QFETCH(QString, failure);
        if (failure == QLatin1String("not a folder")) {
            // A plain file takes the folder's place, so there is no hive to save first and the
            // folder can't be made. In the other rows a value of 10 is stored before the failure
            // is set up.
            TestEnv::write(m_env->settingsDir(), "a file");
        } else {
            saveTotal(QStringLiteral("10"));
        }
        const QByteArray before = TestEnv::read(userHivePath());
        std::unique_ptr<FileSizeLimit> limit;
        if (failure == QLatin1String("read-only")) {
            if (::geteuid() == 0)
                QSKIP("root writes into a read-only folder; the file size limit row covers root");
            // The execute bit stays so that paths through the folder still resolve; the missing
            // write bit stops files from being created or renamed there.
            QVERIFY(QFile::setPermissions(m_env->settingsDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else if (failure == QLatin1String("full")) {
            // The limit is exactly the present size. Replacing "10" with "123456789" makes the
            // hive 7 bytes longer, so writing the new text can't finish.
            limit = std::make_unique<FileSizeLimit>(before.size());
        } else if (failure == QLatin1String("read-only hive")) {
            // The folder stays writable, and POSIX lets a file be replaced by renaming another
            // over it whatever its own mode is. The hive's read-only mode must therefore be
            // respected on purpose, and this row demands that.
            QVERIFY(QFile::setPermissions(userHivePath(),
                                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }

        QString message;
        try {
            // All three steps sit in one try block because the row decides which fails. With a
            // file in the folder's place, no key exists and creating the first one already needs a
            // write.
            Registry registry;
            registry.openKey(QStringLiteral("Tavq001"), true);
            registry.openKey(QStringLiteral("Identification"), true);
            registry.writeString(QStringLiteral("Total"), QStringLiteral("123456789"));
        } catch (const RegistryError& error) {
            message = error.message();
        }
        // Lifted before the checks, as the limit would also hit the test log if that goes to a
        // file.
        limit.reset();
        QVERIFY2(message.contains(QLatin1Char('"') + userHivePath() + QLatin1Char('"')), qPrintable(message));
        if (failure == QLatin1String("read-only hive"))
            QVERIFY2(message.endsWith(QStringLiteral("It is read-only.")), qPrintable(message));
        QCOMPARE(TestEnv::read(userHivePath()), before);
        // Hidden files are listed too, so that a temporary file left by the failed write is found
        // whatever its name. At most the hive itself may remain.
        const QStringList left = QDir(m_env->settingsDir()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left.size() <= 1, qPrintable(left.join(QLatin1Char(' '))));
    }

    void anUnreadableHiveIsReadAsEmptyAndNeverReplaced_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link loop") << "loop";
        QTest::newRow("folder") << "folder";
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("permission denied") << "denied";
    }
    void anUnreadableHiveIsReadAsEmptyAndNeverReplaced() {
        QFETCH(QString, kind);
        QDir().mkpath(m_env->settingsDir());
        const QByteArray path = QFile::encodeName(userHivePath());
        if (kind == QLatin1String("loop")) {
            // The target is relative to the link's own folder, so the link points to itself and
            // following it fails with a loop error.
            QCOMPARE(::symlink("registry.txt", path.constData()), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(userHivePath()));
        } else if (kind == QLatin1String("fifo")) {
            // Opening a pipe for reading normally waits for a writer, and none will come. A plain
            // open in the code under test would hang here instead of failing.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else {
            if (::geteuid() == 0)
                QSKIP("root reads any file; the other rows cover root");
            // A good hive with a value in it, so that the empty results below come from the denied
            // access and not from an empty file.
            writeHive(*m_env, "[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"Total\"=\"10\"\n");
            QVERIFY(QFile::setPermissions(userHivePath(), QFileDevice::Permissions()));
        }
        // lstat looks at the entry itself. With stat, the link loop would fail, and a link would
        // be judged by its target.
        struct stat before {};
        QCOMPARE(::lstat(path.constData(), &before), 0);

        Registry registry;
        // Reads treat the hive as empty and stay quiet. The calls that would have to write are the
        // ones that raise, in the loop below.
        QVERIFY(!registry.openKey(QStringLiteral("Tavq001\\Identification"), false));
        QVERIFY(!registry.keyExists(QStringLiteral("Tavq001")));
        QCOMPARE(registry.readString(QStringLiteral("Total")), QString());
        // Tries both ways to change the hive: first creating a key, then writing a value with no
        // key open. Each must raise on its own, also after the other has failed.
        for (int call = 0; call < 2; ++call) {
            QString message;
            try {
                if (call == 0)
                    registry.openKey(QStringLiteral("Tavq001"), true);
                else
                    registry.writeString(QStringLiteral("Total"), QStringLiteral("1"));
            } catch (const RegistryError& error) {
                message = error.message();
            }
            QVERIFY2(message.contains(userHivePath()) && message.contains(QLatin1String("cannot be read")),
                     qPrintable(message));
        }
        struct stat after {};
        QCOMPARE(::lstat(path.constData(), &after), 0);
        // A hive replaced by a new file would get another inode, and the mode holds both the file
        // type and the permissions. Together they show that the entry is the old one, unchanged.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QFile::setPermissions(userHivePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void localMachineIsMadeFromTheSystem_data() {
        QTest::addColumn<QString>("cpuinfo"); // fixture name, empty for none
        QTest::addColumn<QByteArray>("login");
        QTest::addColumn<QByteArray>("gecos");
        QTest::addColumn<QByteArray>("organization"); // "-": no file
        QTest::addColumn<QString>("owner");           // "-": no value
        QTest::addColumn<QString>("organizationValue");
        QTest::addColumn<QString>("cpu"); // "-": no key
        QTest::newRow("x86, full name before the commas")
            << "cpuinfo-x86" << QByteArray("jdoe") << QByteArray("Jane Doe,Room 12,555-1234,") << QByteArray("-")
            << "Jane Doe"
            << "-"
            << "Intel(R) Xeon(R) CPU E5-2670 0 @ 2.60GHz";
        // An empty full name falls back to the login name, so the owner is "pi". The line end
        // after the organization is trimmed.
        QTest::newRow("old arm names it Processor")
            << "cpuinfo-arm" << QByteArray("pi") << QByteArray("") << QByteArray("Raspberry Club\n") << "pi"
            << "Raspberry Club"
            << "ARMv7 Processor rev 4 (v7l)";
        // ",,," has an empty first field, so the login name is used here as well. An organization
        // file of nothing but white space gives no value at all, not an empty one.
        QTest::newRow("arm64 has no model name")
            << "cpuinfo-arm64" << QByteArray("kim") << QByteArray(",,,") << QByteArray("  \n\n") << "kim"
            << "-"
            << "-";
        // The organization is the first line that isn't blank, with its outer spaces removed; the
        // "x" below it is ignored. The full name is trimmed in the same way.
        QTest::newRow("mips names it cpu model") << "cpuinfo-mips" << QByteArray("op") << QByteArray("  Operator  ")
                                                 << QByteArray("\n  Acme Ltd  \nx\n") << "Operator"
                                                 << "Acme Ltd"
                                                 << "MIPS 24Kc V7.4";
        // The part before the first comma is "& Family". The ampersand becomes the login name with
        // a capital first letter, so "smith" gives "Smith Family".
        QTest::newRow("ampersand stands for the login name")
            << "" << QByteArray("smith") << QByteArray("& Family,,") << QByteArray("-") << "Smith Family"
            << "-"
            << "-";
        QTest::newRow("utf-8 full name") << "" << QByteArray("zoe") << QByteArray("Zo\xc3\xab \xc3\x85sa")
                                         << QByteArray("-") << "Zoë Åsa"
                                         << "-"
                                         << "-";
        QTest::newRow("no password entry") << "" << QByteArray() << QByteArray() << QByteArray("-") << "-"
                                           << "-"
                                           << "-";
    }
    void localMachineIsMadeFromTheSystem() {
        QFETCH(QString, cpuinfo);
        QFETCH(QByteArray, login);
        QFETCH(QByteArray, gecos);
        QFETCH(QByteArray, organization);
        QFETCH(QString, owner);
        QFETCH(QString, organizationValue);
        QFETCH(QString, cpu);

        const QString etc = m_env->home() + QStringLiteral("/etc");
        const QString proc = m_env->home() + QStringLiteral("/proc");
        QDir().mkpath(etc);
        QDir().mkpath(proc);
        if (!cpuinfo.isEmpty())
            QVERIFY(QFile::copy(fixture(cpuinfo), proc + QStringLiteral("/cpuinfo")));
        if (organization != "-")
            TestEnv::write(etc + QStringLiteral("/organization"), organization);
        // With an empty login the global stays unset, and the registry must then have no owner
        // value instead of an empty one.
        if (!login.isEmpty())
            g_passwd = machine::PasswdEntry{login, gecos};

        // The about box's reads.
        Registry registry(RootKey::LocalMachine, machine::Sources{etc, proc, &fixturePasswd});
        QVERIFY(registry.openKey(Version, false));
        QCOMPARE(registry.valueExists(QStringLiteral("RegisteredOwner")), owner != QLatin1String("-"));
        QCOMPARE(registry.readString(QStringLiteral("RegisteredOwner")),
                 owner == QLatin1String("-") ? QString() : owner);
        QVERIFY(registry.openKey(Version, false));
        QCOMPARE(registry.valueExists(QStringLiteral("RegisteredOrganization")),
                 organizationValue != QLatin1String("-"));
        QCOMPARE(registry.readString(QStringLiteral("RegisteredOrganization")),
                 organizationValue == QLatin1String("-") ? QString() : organizationValue);
        // Without a CPU name the whole key is missing, so the open itself fails. The owner and
        // organization differ: their key is there and just the value is absent.
        QCOMPARE(registry.openKey(CpuKey, false), cpu != QLatin1String("-"));
        if (cpu != QLatin1String("-"))
            QCOMPARE(registry.readString(QStringLiteral("CPU")), cpu);
        registry.closeKey();
        // Reading the local machine root must leave no user hive behind.
        QVERIFY(!QFile::exists(userHivePath()));
    }

    void specialFilesInPlaceOfItsFilesAreNotRead_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<SpecialKind>("kind");
        // Three files times three kinds gives nine rows. A FIFO can block the reader, /dev/zero
        // never ends and a socket can't be opened as a file, so each breaks a plain read in its
        // own way.
        for (const char* file : {"registry.txt", "etc/organization", "proc/cpuinfo"}) {
            QTest::addRow("%s is a FIFO", file) << file << SpecialKind::Fifo;
            QTest::addRow("%s is a link to /dev/zero", file) << file << SpecialKind::LinkToDevZero;
            QTest::addRow("%s is a socket", file) << file << SpecialKind::Socket;
        }
    }
    void specialFilesInPlaceOfItsFilesAreNotRead() {
        QFETCH(QString, file);
        QFETCH(SpecialKind, kind);
        const QString root = m_env->home() + QStringLiteral("/system");
        QDir().mkpath(root + QStringLiteral("/etc"));
        QDir().mkpath(root + QStringLiteral("/proc"));
        QDir().mkpath(m_env->settingsDir());
        const QString path = file == QLatin1String("registry.txt") ? userHivePath() : root + QLatin1Char('/') + file;
        QString why;
        QVERIFY2(makeSpecialFile(path, kind, &why), qPrintable(why));
        Registry machine(RootKey::LocalMachine,
                         machine::Sources{root + QStringLiteral("/etc"), root + QStringLiteral("/proc"), {}});
        // This key must exist even if nothing could be read for it; just the values that depend on
        // the file are left out.
        QVERIFY(machine.openKey(Version, false));
        QVERIFY(!machine.valueExists(QStringLiteral("RegisteredOrganization")));
        QVERIFY(!machine.openKey(CpuKey, false));

        Registry user;
        // Creating a key needs a write to the hive, so a special file there must raise an error
        // that names both the path and the kind of file. In the other rows the user's hive has to
        // work as usual.
        if (file == QLatin1String("registry.txt")) {
            try {
                user.openKey(QStringLiteral("Tavq001"), true);
                QFAIL("the hive was replaced");
            } catch (const RegistryError& error) {
                QVERIFY2(error.message().contains(userHivePath()) && error.message().contains(specialKindText(kind)),
                         qPrintable(error.message()));
            }
            // A regular file that is no link would mean that the special file had been replaced by
            // a new hive.
            QVERIFY(!QFileInfo(path).isFile() || QFileInfo(path).isSymLink());
        } else {
            QVERIFY(user.openKey(QStringLiteral("Tavq001"), true));
        }
    }

    void localMachineIsReadOnly() {
        Registry registry(RootKey::LocalMachine);
        // Creating an unknown key here returns false and doesn't raise, while an existing key
        // opens even with create set. It is the attempt to write a value that raises.
        QVERIFY(!registry.openKey(QStringLiteral("\\SOFTWARE\\Konnarit"), true));
        QVERIFY(registry.openKey(Version, true));
        try {
            registry.writeString(QStringLiteral("RegisteredOwner"), QStringLiteral("me"));
            QFAIL("no error");
        } catch (const RegistryError& error) {
            QVERIFY2(error.message().contains(QLatin1String("RegisteredOwner")), qPrintable(error.message()));
        }
        QVERIFY(!QFile::exists(m_env->settingsDir()));
    }

    void localMachineOfThisSystemHasAnOwner() {
        // Uses the real system sources, so the result depends on the machine. Some containers run
        // under a user id without a password entry, and there is no owner to expect then.
        if (!::getpwuid(::getuid()))
            QSKIP("this user has no entry in the password database");
        Registry registry(RootKey::LocalMachine);
        QVERIFY(registry.openKey(Version, false));
        QVERIFY(!registry.readString(QStringLiteral("RegisteredOwner")).isEmpty());
    }
};

// Uses a core application without a GUI, so no display is needed. The .moc include after it must
// stay, because a class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_Registry.moc"
