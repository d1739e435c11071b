// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/LinkNames.h"
#include "platform/line/Ras.h"
#include "platform/line/Tapi.h"
#include "support/ScriptedLineProvider.h"

#include <QtTest>

#include <cstring>

using namespace platform::ras;
namespace links = platform::links;

namespace {

// Files under a fixture root, each "path=content": a cmdline's arguments are separated by blanks,
// other files get a final newline as the kernel and pppd write them.
void makeTree(const QString& root, const QStringList& files) {
    // Splits each entry at its first '=', so the content itself may contain more of them. A failed
    // check in this helper records the failure and leaves only the helper. The calling test then
    // goes on with whatever files were already written.
    for (const QString& entry : files) {
        const qsizetype equals = entry.indexOf('=');
        const QString path = root + QLatin1Char('/') + entry.left(equals);
        QByteArray content = entry.mid(equals + 1).toUtf8();
        // Imitates the NUL-terminated arguments of /proc: "pppd call office" is stored as
        // "pppd\0call\0office\0". An argument with a blank inside therefore cannot be expressed in
        // a fixture.
        if (path.endsWith(QStringLiteral("/cmdline")))
            content = content.replace(' ', '\0') + '\0';
        else
            content += '\n';
        // QFile creates the file but not its directories, so "proc/55/comm" needs proc/55 made
        // first. Repeating this for the next file of the same process does no harm.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
}

// A process in the fixture's /proc.
QStringList process(int pid, const QString& comm, int parent, const QString& commandLine = {}) {
    // Gives the three files that the lookups read for one process. In stat the parent is the
    // fourth field, after the name in parentheses and the state: process(800, "pon", 1) yields
    // "800 (pon) S 1 800 800 ...". Without a command line, the name stands in as the only
    // argument.
    return {QStringLiteral("proc/%1/comm=%2").arg(pid).arg(comm),
            QStringLiteral("proc/%1/stat=%1 (%2) S %3 %1 %1 0 -1 4194560").arg(pid).arg(comm).arg(parent),
            QStringLiteral("proc/%1/cmdline=%2").arg(pid).arg(commandLine.isEmpty() ? comm : commandLine)};
}

// The command name is exactly "pppd" while the command line starts with a full path. The options
// follow it, separated by single blanks, which makeTree turns into argument ends.
QStringList pppd(int pid, int parent, const QString& options = QStringLiteral("call office")) {
    return process(pid, QStringLiteral("pppd"), parent, QStringLiteral("/usr/sbin/pppd ") + options);
}

// lineInitialize refuses a null callback, so a test that has no interest in the messages still has
// to hand over a function.
void ignore(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}

// Raw memory for an enumeration. It is filled with 0xAA so that untouched bytes can be told from
// cleared ones, and it is one byte longer than its records to show a write past the end. The first
// four bytes hold the record size, which the caller must fill in before the call.
struct Buffer {
    QByteArray bytes;
    explicit Buffer(int records) : bytes(records * int(sizeof(RASCONNA)) + 1, '\xAA') {
        const std::uint32_t size = sizeof(RASCONNA);
        std::memcpy(bytes.data(), &size, sizeof size);
    }
    // The non-const data() detaches the array from any copy. A snapshot taken before the call
    // therefore keeps its old bytes while the enumeration writes through this pointer.
    RASCONNA* records() { return reinterpret_cast<RASCONNA*>(bytes.data()); }
    // Copies the record out instead of pointing into the bytes, so the result stays valid on its
    // own. The index is not checked: it must be below the number of records the buffer was made
    // with.
    RASCONNA record(int i) const {
        RASCONNA r;
        std::memcpy(&r, bytes.constData() + i * sizeof(RASCONNA), sizeof r);
        return r;
    }
};

} // namespace

class tst_Ras : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the connection names, the room in whole records, the expected return code and
    // the names expected in the buffer. When the room is too small, the last column lists just
    // those that fit.
    void enumeratesConnections_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("room"); // records the buffer holds
        QTest::addColumn<std::uint32_t>("result");
        QTest::addColumn<QList<QByteArray>>("entries");

        QTest::newRow("no connections") << QStringList() << 4 << 0u << QList<QByteArray>();
        QTest::newRow("Office and Home") << QStringList{"Office", "Home"} << 4 << 0u
                                         << QList<QByteArray>{"Office", "Home"};
        // The two sides of the limit: four names in room for four succeed, while a fifth turns the
        // result into ERROR_BUFFER_TOO_SMALL. The first four records are filled in even then.
        QTest::newRow("four fill the buffer")
            << QStringList{"a", "b", "c", "d"} << 4 << 0u << QList<QByteArray>{"a", "b", "c", "d"};
        QTest::newRow("five are more than it holds") << QStringList{"a", "b", "c", "d", "e"} << 4
                                                     << ERROR_BUFFER_TOO_SMALL << QList<QByteArray>{"a", "b", "c", "d"};
        QTest::newRow("room for none") << QStringList{"Office"} << 0 << ERROR_BUFFER_TOO_SMALL << QList<QByteArray>();
        // Just the control characters go, not the sequence they introduce: after ESC is removed
        // from "\x1b[2J", the printable "[2J" stays in the name.
        QTest::newRow("control characters are dropped")
            << QStringList{QStringLiteral("Off\x01i\tce\r\n"), QStringLiteral("Ho\x7fme\x1b[2J")} << 4 << 0u
            << QList<QByteArray>{"Office", "Home[2J"};
        QTest::newRow("a long name is cut to 256 bytes")
            << QStringList{QString(300, 'x')} << 4 << 0u << QList<QByteArray>{QByteArray(256, 'x')};
        // 255 bytes are taken, and the two-byte é would end at byte 257, one over the limit of
        // 256. It is left out whole, and the "t" behind it, which would have fitted, is not moved
        // up.
        QTest::newRow("the cut keeps whole characters")
            << QStringList{QString(255, 'x') + QStringLiteral("\u00e9t\u00e9")} << 4 << 0u
            << QList<QByteArray>{QByteArray(255, 'x')};
        QTest::newRow("names in UTF-8") << QStringList{QStringLiteral("Büro")} << 4 << 0u
                                        << QList<QByteArray>{"B\xc3\xbcro"};
        QTest::newRow("Unicode line breaks are dropped")
            << QStringList{QStringLiteral("Off\u0085i\u2028ce\u2029\u009b")} << 4 << 0u << QList<QByteArray>{"Office"};
        // The right-to-left override is removed but the letters keep their stored order, so the
        // result is "eciffO" and not "Office".
        QTest::newRow("format characters are dropped")
            << QStringList{QStringLiteral("\u202eeciffO"), QStringLiteral("Ho\u200bme\ufeff")} << 4 << 0u
            << QList<QByteArray>{"eciffO", "Home"};
    }

    void enumeratesConnections() {
        QFETCH(QStringList, names);
        QFETCH(int, room);
        QFETCH(std::uint32_t, result);
        QFETCH(QList<QByteArray>, entries);
        // There is no telephony layer here; the names come from the function alone. The handles
        // are therefore made up by the enumeration and are checked just for being non-zero and
        // distinct.
        Ras ras(nullptr, [names] { return names; });

        // At least one record more than the size passed to the call, so that an overrun lands in
        // memory the test owns and can inspect. With room 0 there are still two records behind a
        // non-null pointer.
        Buffer buffer(std::max(room, 1) + 1);
        const QByteArray before = buffer.bytes;
        std::uint32_t size = std::uint32_t(room * sizeof(RASCONNA));
        // No row has 99 names, so a count that was left unwritten would show.
        std::uint32_t count = 99;
        QCOMPARE(ras.RasEnumConnectionsA(buffer.records(), &size, &count), result);
        // The count is that of the connections, not of the records written: five names in room for
        // four give 5. The size likewise becomes what all of them need, 5 * 412 = 2060 bytes, so a
        // caller can allocate that and try again.
        QCOMPARE(count, std::uint32_t(names.size()));
        if (result == ERROR_BUFFER_TOO_SMALL)
            QCOMPARE(size, std::uint32_t(names.size() * sizeof(RASCONNA)));

        // A set swallows duplicates, so two records sharing a handle would leave it smaller than
        // the list of entries.
        QSet<std::uint32_t> handles;
        for (int i = 0; i < entries.size(); ++i) {
            const RASCONNA record = buffer.record(i);
            QCOMPARE(record.dwSize, std::uint32_t(sizeof(RASCONNA)));
            QVERIFY(record.hrasconn != 0);
            handles.insert(record.hrasconn);
            // The terminator has to be found inside the field first, because the comparison below
            // reads up to the first NUL and would run on into the next field without one.
            QVERIFY(std::memchr(record.szEntryName, '\0', sizeof record.szEntryName));
            QCOMPARE(QByteArray(record.szEntryName), entries[i]);
            QVERIFY(std::memchr(record.szDeviceType, '\0', sizeof record.szDeviceType));
            QVERIFY(std::memchr(record.szDeviceName, '\0', sizeof record.szDeviceName));
        }
        QCOMPARE(handles.size(), entries.size());
        // Nothing is written past the records that fit.
        const qsizetype written = entries.size() * qsizetype(sizeof(RASCONNA));
        // The comparison starts at byte 4 at the earliest, since the first four bytes are the
        // record size the caller supplied. With two entries it starts at 824; with room for none,
        // everything behind the size must be unchanged.
        QCOMPARE(buffer.bytes.mid(std::max<qsizetype>(written, 4)), before.mid(std::max<qsizetype>(written, 4)));
    }

    void theRecordIsTheOld412ByteOne() {
        Ras ras(nullptr, [] { return QStringList{QStringLiteral("Office")}; });
        Buffer buffer(1);
        std::uint32_t size = sizeof(RASCONNA), count = 0;
        QCOMPARE(ras.RasEnumConnectionsA(buffer.records(), &size, &count), 0u);
        const char* bytes = buffer.bytes.constData();
        // Pins the layout by bytes and not by field names: the size and the handle take four bytes
        // each, so the entry name starts at offset 8. Callers built against this layout depend on
        // it.
        QCOMPARE(QByteArray(bytes + 8), QByteArray("Office"));
        // Everything after the names is cleared, the last padding byte included.
        QCOMPARE(bytes[411], '\0');
        // "Office" is six bytes long, so its terminator is at 8 + 6 = 14.
        QCOMPARE(bytes[8 + 6], '\0');
        // Byte 412 is the first one behind the record, the extra byte of Buffer, and must still
        // hold the fill value.
        QCOMPARE(bytes[412], '\xAA');
    }

    // The size in the first record has to be exactly 412. Larger values are refused like smaller
    // ones, including 1648, which is the size of four records and thus of the whole buffer.
    void refuses_data() {
        QTest::addColumn<std::uint32_t>("recordSize");
        QTest::addColumn<std::uint32_t>("result");
        QTest::newRow("a size of 0") << 0u << ERROR_INVALID_SIZE;
        QTest::newRow("a newer record") << 1848u << ERROR_INVALID_SIZE;
        QTest::newRow("the whole buffer's size") << 1648u << ERROR_INVALID_SIZE;
        QTest::newRow("one byte short") << 411u << ERROR_INVALID_SIZE;
    }

    void refuses() {
        QFETCH(std::uint32_t, recordSize);
        QFETCH(std::uint32_t, result);
        Ras ras(nullptr, [] { return QStringList{QStringLiteral("Office")}; });
        Buffer buffer(4);
        // Replaces the correct size that the Buffer constructor stored.
        std::memcpy(buffer.bytes.data(), &recordSize, sizeof recordSize);
        const QByteArray before = buffer.bytes;
        // Room for four records, 4 * 412, is ample for the one connection, so the refusal can come
        // just from the record size. Neither the buffer nor this size may change on refusal.
        std::uint32_t size = 1648, count = 99;
        QCOMPARE(ras.RasEnumConnectionsA(buffer.records(), &size, &count), result);
        QCOMPARE(buffer.bytes, before);
        QCOMPARE(size, 1648u);
        // The buffer still holds the wrong record size here, yet the answer is
        // ERROR_INVALID_PARAMETER: the pointers are checked before the record is looked at.
        QCOMPARE(ras.RasEnumConnectionsA(buffer.records(), nullptr, &count), ERROR_INVALID_PARAMETER);
        QCOMPARE(ras.RasEnumConnectionsA(buffer.records(), &size, nullptr), ERROR_INVALID_PARAMETER);
    }

    // The usual first call of a caller that wants to know how much to allocate. A null buffer has
    // no record size to check, so the call goes straight to the needed size, 2 * 412 = 824, and
    // the count of connections.
    void aSizeQueryWithoutBuffer() {
        Ras ras(nullptr, [] { return QStringList{QStringLiteral("Office"), QStringLiteral("Home")}; });
        std::uint32_t size = 0, count = 0;
        QCOMPARE(ras.RasEnumConnectionsA(nullptr, &size, &count), ERROR_BUFFER_TOO_SMALL);
        QCOMPARE(size, 824u);
        QCOMPARE(count, 2u);
    }

    // While the line is open, its connections are the answer, under their handles and interfaces;
    // a names source answers instead of the line.
    void theOpenLineAnswers_data() {
        QTest::addColumn<bool>("names");
        QTest::newRow("the line's connections") << false;
        QTest::newRow("a names source instead") << true;
    }

    void theOpenLineAnswers() {
        QFETCH(bool, names);
        using namespace platform::tapi;
        const ScriptedLine scripted = scriptedLine();
        // Each connection is a handle, a name and an interface. The control character in the
        // second name shows that names from the line are cleaned in the same way as those from a
        // names source.
        scripted.provider->setConnections({{7, "office", "ppp0"}, {9, "Off\x01ice 2", "ppp1"}});
        // An empty Names function makes Ras ask the telephony layer. A set one takes precedence
        // even though that layer has an open line with two connections.
        Ras ras(scripted.telephony,
                names ? Ras::Names([] { return QStringList{QStringLiteral("Home")}; }) : Ras::Names());
        HLINEAPP app = 0;
        HLINE line = 0;
        std::uint32_t devices = 0;
        // The application must be initialised before the line can be opened, as lineOpen needs its
        // handle. The highest version is passed directly, without a negotiation.
        QCOMPARE(scripted.telephony->lineInitialize(&app, nullptr, ignore, nullptr, &devices), 0);
        QCOMPARE(scripted.telephony->lineOpen(app, 0, &line, HighestApiVersion, 0, 0, LINECALLPRIVILEGE_MONITOR,
                                              LINEMEDIAMODE_DATAMODEM, nullptr),
                 0);

        Buffer buffer(4);
        std::uint32_t size = 4 * sizeof(RASCONNA), count = 0;
        QCOMPARE(ras.RasEnumConnectionsA(buffer.records(), &size, &count), 0u);
        if (names) {
            QCOMPARE(count, 1u);
            QCOMPARE(QByteArray(buffer.record(0).szEntryName), QByteArray("Home"));
        } else {
            QCOMPARE(count, 2u);
            // The handle is the provider's own, not a number given by position, so it matches the
            // call handle that the line's messages use for the same connection.
            QCOMPARE(buffer.record(0).hrasconn, 7u);
            QCOMPARE(QByteArray(buffer.record(0).szEntryName), QByteArray("office"));
            QCOMPARE(QByteArray(buffer.record(0).szDeviceName), QByteArray("ppp0"));
            QCOMPARE(buffer.record(1).hrasconn, 9u);
            QCOMPARE(QByteArray(buffer.record(1).szEntryName), QByteArray("Office 2"));
        }
        // Succeeds with the line still open: an application may be shut down without closing its
        // line first.
        QCOMPARE(scripted.telephony->lineShutdown(app), 0);
    }

    // The function takes and returns UTF-8 bytes, but the characters to drop are chosen by code
    // point. The rows therefore spell out the encoded bytes of each one.
    void withoutControlCharacters_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("clean");
        QTest::newRow("C0 controls and DEL") << QByteArray("\x01Off\x7fice\r\n") << QByteArray("Office");
        // In UTF-8 these controls take two bytes: C2 85 is U+0085. Both bytes have to go, for a C2
        // left behind would be half a character.
        QTest::newRow("C1 controls such as NEXT LINE")
            << QByteArray("Off\xc2\x85ice\xc2\x9b\xc2\x80") << QByteArray("Office");
        QTest::newRow("line and paragraph separators")
            << QByteArray("Off\xe2\x80\xa8ice\xe2\x80\xa9") << QByteArray("Office");
        // The literal is split after \xae because a hex escape takes in every hex digit that
        // follows, and the "e" of "eciffO" is one. The blank between the marks is an ordinary
        // character and stays.
        QTest::newRow("bidirectional controls")
            << QByteArray("\xe2\x80\xae"
                          "eciffO\xe2\x80\xac \xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\x8f")
            << QByteArray("eciffO x");
        QTest::newRow("zero-width characters and the byte order mark") << QByteArray("\xef\xbb\xbfOf\xe2\x80\x8b"
                                                                                     "f\xe2\x80\x8ci\xe2\x80\x8d"
                                                                                     "ce\xe2\x81\xa0")
                                                                       << QByteArray("Office");
        // F3 A0 80 81 is U+E0001, which needs two units in UTF-16. A filter that looked at single
        // 16-bit units would not recognise it.
        QTest::newRow("a soft hyphen and tag characters beyond the first plane")
            << QByteArray("Off\xc2\xadice\xf3\xa0\x80\x81\xf3\xa0\x81\x81") << QByteArray("Office");
        // The no-break space C2 A0 shares its first byte with the C1 controls, and the euro sign
        // E2 82 AC shares its own with the line separators. A test on the first byte alone would
        // wrongly drop both.
        QTest::newRow("other characters stay") << QByteArray("B\xc3\xbcro \xc2\xa0\xe2\x82\xac \xf0\x9f\x93\x9e")
                                               << QByteArray("B\xc3\xbcro \xc2\xa0\xe2\x82\xac \xf0\x9f\x93\x9e");
        // Malformed input is replaced, not dropped or passed through, so the result is valid UTF-8
        // whatever came in. FC cannot start a character and becomes EF BF BD.
        QTest::newRow("a Latin-1 byte becomes U+FFFD") << QByteArray("B\xfcro") << QByteArray("B\xef\xbf\xbdro");
        QTest::newRow("half a character at the end") << QByteArray("Office\xc2") << QByteArray("Office\xef\xbf\xbd");
        // C1 does not occur in valid UTF-8, so the two bytes are not joined into a character; each
        // becomes a U+FFFD of its own.
        QTest::newRow("NEXT LINE in an overlong form")
            << QByteArray("Off\xc1\x85ice") << QByteArray("Off\xef\xbf\xbd\xef\xbf\xbdice");
    }

    void withoutControlCharacters() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, clean);
        QCOMPARE(links::withoutControlCharacters(text), clean);
    }

    void readersFromBytes_data() {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("read");
        // The result of the "pid" reader is the number, a blank and the interface name. A file
        // with one line has no interface, which leaves the blank at the end.
        QTest::newRow("a pid file") << "pid" << QByteArray("1234\n") << "1234 ";
        QTest::newRow("a link name file") << "pid" << QByteArray(" 1234 \n ppp0 \n") << "1234 ppp0";
        QTest::newRow("a pid file of words") << "pid" << QByteArray("pppd\n") << "0 ";
        // A pid that is not positive reads as 0, meaning none, but the interface on the second
        // line is still read.
        QTest::newRow("a negative pid") << "pid" << QByteArray("-1\nppp0") << "0 ppp0";
        QTest::newRow("an empty pid file") << "pid" << QByteArray() << "0 ";
        QTest::newRow("a stat line") << "parent" << QByteArray("55 (pppd) S 800 55 55 0") << "800";
        // The command name may itself contain ") S 9 (", so the parent has to be counted from the
        // last closing parenthesis. Starting from the first one would give 9 instead of 801.
        QTest::newRow("a command name with blanks and parentheses")
            << "parent" << QByteArray("55 (a) S 9 (b) S 801 55") << "801";
        QTest::newRow("a stat line cut short") << "parent" << QByteArray("55 (pppd) S") << "0";
        QTest::newRow("no command name") << "parent" << QByteArray("55 pppd S 800") << "0";
        // The length is given because the constructor would otherwise stop at the first NUL: 5
        // bytes for "pppd", 5 for "call" and 7 for "office", terminators included, make 17. The
        // final NUL ends an argument and does not begin an empty one.
        QTest::newRow("a command line") << "cmdline" << QByteArray("pppd\0call\0office\0", 17) << "pppd|call|office";
        QTest::newRow("an empty argument kept") << "cmdline" << QByteArray("pppd\0\0x\0", 8) << "pppd||x";
        QTest::newRow("a kernel thread's empty command line") << "cmdline" << QByteArray() << "";
        QTest::newRow("a comm") << "comm" << QByteArray("pppd\n") << "pppd";
        QTest::newRow("names from linkname over call") << "name" << QByteArray("pppd call a linkname b") << "b";
        QTest::newRow("the interface from ifname over unit")
            << "interface" << QByteArray("pppd unit 3 ifname wwan0") << "wwan0";
        QTest::newRow("the interface from unit") << "interface" << QByteArray("pppd unit 3") << "ppp3";
        QTest::newRow("a unit that is no number") << "interface" << QByteArray("pppd unit x") << "";
        // The option is the last argument, so there is no value to take: the search must stop at
        // the end of the list and give an empty name.
        QTest::newRow("an option without its value") << "name" << QByteArray("pppd call") << "";
    }

    void readersFromBytes() {
        QFETCH(QString, reader);
        QFETCH(QByteArray, content);
        QFETCH(QString, read);
        QString result;
        if (reader == "pid") {
            const links::PidFile file = links::parsePidFile(content);
            result = QString::number(file.pid) + ' ' + QString::fromLatin1(file.interfaceName);
        } else if (reader == "parent") {
            result = QString::number(links::parseParentPid(content));
        } else if (reader == "cmdline") {
            // The separator makes an empty argument visible: "pppd", "" and "x" come out as
            // "pppd||x".
            result = QString::fromLatin1(links::parseCommandLine(content).join('|'));
        } else if (reader == "comm") {
            result = QString::fromLatin1(links::parseComm(content));
        } else if (reader == "name") {
            result = QString::fromLatin1(links::nameFromArguments(content.split(' ')));
        } else {
            result = QString::fromLatin1(links::interfaceFromArguments(content.split(' ')));
        }
        QCOMPARE(result, read);
    }

    void pppdOf_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("interfaceName");
        QTest::addColumn<qint64>("pid");

        // One pppd with pid 55, claimed for ppp0 by its pid file and started by NetworkManager.
        // Several rows use it as the process that must not be taken for another link.
        const QStringList vpn =
            QStringList{"run/ppp0.pid=55"} + pppd(55, 800, "call myvpn") + process(800, "NetworkManager", 1);
        QTest::newRow("a modem's link is not the VPN's pppd") << vpn << QByteArray("wwan0") << qint64(0);
        QTest::newRow("a modem's link is not the only pppd's")
            << pppd(55, 800, "call myvpn") + process(800, "NetworkManager", 1) << QByteArray("wwan0") << qint64(0);
        // An option that names the interface is proof enough for a name like wwan0. Without one,
        // as in the rows above, the sole running pppd is not assumed to be behind it.
        QTest::newRow("a modem's link run by pppd's ifname option")
            << pppd(55, 1, "call gsm ifname wwan0") << QByteArray("wwan0") << qint64(55);
        // Being the only pppd does not suffice when a pid file has already assigned it to ppp0;
        // the answer for ppp1 is then 0.
        QTest::newRow("the only pppd, when its pid file names another interface")
            << vpn << QByteArray("ppp1") << qint64(0);
        QTest::newRow("the only pppd, when its link name file names another interface")
            << QStringList{"run/ppp-myvpn.pid=55\nppp0"} + pppd(55, 1, "call myvpn") << QByteArray("ppp1") << qint64(0);
        // The elimination goes by candidates: 55 belongs to ppp0 and drops out, which leaves 56 as
        // the one possible process for ppp1.
        QTest::newRow("the only pppd no pid file gives to another interface")
            << vpn + pppd(56, 1, "call office") << QByteArray("ppp1") << qint64(56);
        QTest::newRow("the link name file of the interface itself")
            << QStringList{"run/ppp-work.pid=56\nppp1"} + pppd(55, 1, "call a") + pppd(56, 1, "call b")
            << QByteArray("ppp1") << qint64(56);
        QTest::newRow("the only pppd running") << pppd(55, 1) << QByteArray("ppp1") << qint64(55);
        // The fallback to the only pppd needs a name of the form "ppp" with a number; "pppx" does
        // not qualify.
        QTest::newRow("a name pppd does not give") << pppd(55, 1) << QByteArray("pppx") << qint64(0);
    }

    void pppdOf() {
        QFETCH(QStringList, files);
        QFETCH(QByteArray, interfaceName);
        QFETCH(qint64, pid);
        QTemporaryDir root;
        makeTree(root.path(), files);
        QCOMPARE(links::pppdOf(interfaceName, root.path()), pid);
        // With no process found there is no application to name, and the entry falls back to the
        // interface name, so it is not left empty.
        if (pid == 0) {
            QCOMPARE(links::applicationName(interfaceName, root.path()), QByteArray());
            QCOMPARE(links::entryName(interfaceName, root.path()), interfaceName);
        }
    }

    // The processes are looked through only for a link of pppd's kind; pid files name any link.
    void theProcessesAreLookedThroughOnlyForALinkOfPppdsKind_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("pid");
        using links::LinkKind;
        QTest::newRow("pppd's unit, the only pppd running") << pppd(55, 1) << int(LinkKind::Ppp) << qint64(55);
        // Two processes run, so the fallback to a single one cannot decide; "unit 1" stands for
        // ppp1 and selects 56.
        QTest::newRow("pppd's unit, found by its unit option")
            << pppd(55, 1, "call a unit 0") + pppd(56, 1, "call b unit 1") << int(LinkKind::Ppp) << qint64(56);
        QTest::newRow("a tunnel's link, though one pppd runs") << pppd(55, 1) << int(LinkKind::Other) << qint64(0);
        QTest::newRow("a tunnel's link, though a pppd's options name it")
            << pppd(55, 1, "call a unit 1") << int(LinkKind::Other) << qint64(0);
        // Kind Other rules out the search through the processes but not the pid files, which are
        // read for the interface by name. The second line of a link name file serves the same
        // purpose in the next row.
        QTest::newRow("a link of any kind named by pppd's pid file")
            << QStringList{"run/ppp1.pid=55"} + pppd(55, 1) << int(LinkKind::Other) << qint64(55);
        QTest::newRow("a link of any kind named by pppd's link name file")
            << QStringList{"run/ppp-work.pid=55\nppp1"} + pppd(55, 1) << int(LinkKind::Other) << qint64(55);
    }

    void theProcessesAreLookedThroughOnlyForALinkOfPppdsKind() {
        QFETCH(QStringList, files);
        QFETCH(int, kind);
        QFETCH(qint64, pid);
        QTemporaryDir root;
        makeTree(root.path(), files);
        const auto linkKind = links::LinkKind(kind);
        // The interface is ppp1 in all the rows, so a different answer for the same files comes
        // from the kind and not from the name.
        QCOMPARE(links::pppdOf("ppp1", root.path(), linkKind), pid);
        // namesOf has to agree with the separate lookups. The fixtures' processes have parent 1,
        // so the application is "pppd" itself whenever a process is found.
        const links::LinkNames names = links::namesOf("ppp1", root.path(), linkKind);
        QCOMPARE(names.applicationName, pid == 0 ? QByteArray() : QByteArray("pppd"));
        QCOMPARE(names.entryName, links::entryName("ppp1", root.path(), linkKind));
    }

    void applicationName_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("name");

        // The whole path of a lookup: the pid file of ppp0 gives 1234, its stat gives the parent
        // 800, and the comm of 800 is the application's name.
        QTest::newRow("the parent of the pppd in the pid file")
            << QStringList{"run/ppp0.pid=1234"} + pppd(1234, 800) + process(800, "NetworkManager", 1)
            << QByteArray("NetworkManager");
        // Process 1 and a systemd parent say nothing about who wanted the connection, so in such
        // cases the name is that of pppd itself. The same happens when the parent has no entry in
        // /proc.
        QTest::newRow("a detached pppd") << QStringList{"run/ppp0.pid=1234"} + pppd(1234, 1) << QByteArray("pppd");
        QTest::newRow("a pppd of the user's service manager")
            << QStringList{"run/ppp0.pid=1234"} + pppd(1234, 700) + process(700, "systemd", 1) << QByteArray("pppd");
        QTest::newRow("a parent that is gone")
            << QStringList{"run/ppp0.pid=1234"} + pppd(1234, 800) << QByteArray("pppd");
        QTest::newRow("control characters in the parent's name")
            << QStringList{"run/ppp0.pid=1234"} + pppd(1234, 800) + process(800, "po\x1b[1mn\x7f", 1)
            << QByteArray("po[1mn");
        QTest::newRow("pid files kept in /var/run")
            << QStringList{"var/run/ppp0.pid=1234"} + pppd(1234, 800) + process(800, "pon", 1) << QByteArray("pon");
        // The pid may have been reused: 1234 is now a shell, so the pid file does not count. With
        // no pppd elsewhere the name stays empty.
        QTest::newRow("a stale pid file and no pppd")
            << QStringList{"run/ppp0.pid=1234"} + process(1234, "bash", 1) << QByteArray();
        QTest::newRow("no pppd at all") << process(800, "NetworkManager", 1) << QByteArray();
        QTest::newRow("found by its unit option")
            << pppd(55, 800, "call office unit 0") + pppd(56, 1, "unit 1") + process(800, "pon", 1)
            << QByteArray("pon");
        QTest::newRow("found by its ifname option")
            << pppd(55, 1, "ifname ppp7") + pppd(56, 800, "ifname ppp0") + process(800, "pon", 1) << QByteArray("pon");
        QTest::newRow("the only pppd running") << pppd(55, 800) + process(800, "wvdial", 1) << QByteArray("wvdial");
        // Neither process says which interface it runs, so the answer is empty and not one of them
        // picked at random.
        QTest::newRow("two pppds that could be it")
            << pppd(55, 800) + pppd(56, 800) + process(800, "pon", 1) << QByteArray();
        // The only pppd running, but "unit 1" ties it to ppp1, which excludes it for ppp0.
        QTest::newRow("only another interface's pppd")
            << pppd(55, 800, "unit 1") + process(800, "pon", 1) << QByteArray();
    }

    void applicationName() {
        QFETCH(QStringList, files);
        QFETCH(QByteArray, name);
        QTemporaryDir root;
        makeTree(root.path(), files);
        QCOMPARE(links::applicationName("ppp0", root.path()), name);
        QCOMPARE(links::namesOf("ppp0", root.path()).applicationName, name);
    }

    void entryName_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("name");

        // The base of several rows: a pid file for ppp0 and a pppd called with the peer "office".
        // A row that expects "office" shows that its additional file was passed over.
        const QStringList running = QStringList{"run/ppp0.pid=1234"} + pppd(1234, 1, "call office");
        // The name is the part of the file name between "ppp-" and ".pid". It takes precedence
        // over the peer on the command line.
        QTest::newRow("pppd's link name file")
            << running + QStringList{"run/ppp-work.pid=1234\nppp0"} << QByteArray("work");
        QTest::newRow("a link name file of another interface")
            << running + QStringList{"run/ppp-home.pid=1234\nppp1"} << QByteArray("office");
        // The interface matches but the pid 999 is not that of the running pppd, so the file is
        // taken as left over and the peer name is used.
        QTest::newRow("a stale link name file")
            << QStringList{"run/ppp-home.pid=999\nppp0"} + running << QByteArray("office");
        QTest::newRow("linkname on the command line")
            << QStringList{"run/ppp0.pid=1234"} + pppd(1234, 1, "call office linkname work") << QByteArray("work");
        QTest::newRow("the peer it was called with") << running << QByteArray("office");
        QTest::newRow("the last call counts")
            << QStringList{"run/ppp0.pid=1234"} + pppd(1234, 1, "call a call b") << QByteArray("b");
        // The literal is split because the "f" of "fice" would otherwise be read as a further
        // digit of the escape before it.
        QTest::newRow("control characters in the peer name")
            << QStringList{"run/ppp0.pid=1234"} + pppd(1234, 1,
                                                       "call of\x01\x1b"
                                                       "fice")
            << QByteArray("office");
        // Neither a link name nor a peer is given, just a device, so the interface name serves as
        // the entry.
        QTest::newRow("a pppd that names no peer")
            << QStringList{"run/ppp0.pid=1234"} + pppd(1234, 1, "/dev/ttyS0") << QByteArray("ppp0");
        QTest::newRow("nothing known") << QStringList() << QByteArray("ppp0");
    }

    void entryName() {
        QFETCH(QStringList, files);
        QFETCH(QByteArray, name);
        QTemporaryDir root;
        makeTree(root.path(), files);
        QCOMPARE(links::entryName("ppp0", root.path()), name);
        QCOMPARE(links::namesOf("ppp0", root.path()).entryName, name);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_Ras)
#include "tst_Ras.moc"
