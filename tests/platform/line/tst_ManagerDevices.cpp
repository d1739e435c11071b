// SPDX-License-Identifier: GPL-3.0-or-later
// Which of the network manager's devices are links of the line, from its picture of them.
#include "platform/line/ManagerDevices.h"

#include <QtTest>

using namespace platform::tapi;
using namespace platform::tapi::manager;

namespace {

// "veth0 100 1 AC1" (interface, state, metered, active connection), "ttyUSB0/ppp0 …" for a device
// whose traffic goes over another link, "lo 100 4 AC9 loopback".
Device device(const QString& words) {
    // Splitting on one space keeps empty parts, so the words have fixed places. The first three
    // are read by index and must be there; the fourth and fifth go through value(), which gives an
    // empty string when the row leaves them out.
    const QStringList w = words.split(QLatin1Char(' '));
    Device d;
    const QStringList names = w[0].split(QLatin1Char('/'));
    d.interfaceName = names[0].toUtf8();
    // A first word without a slash leaves this empty; "ttyUSB0/ppp0" gives ttyUSB0 as the device's
    // own interface and ppp0 as the one its traffic uses.
    d.ipInterface = names.value(1).toUtf8();
    d.state = w[1].toUInt();
    d.metered = w[2].toUInt();
    // "-" gives the same empty path as leaving the word out. A placeholder is still needed if a
    // type is to follow, since the type is read from the fifth place.
    d.activeConnection = w.value(3) == "-" ? QString() : w.value(3);
    d.type = w.value(4) == "loopback" ? DeviceTypeLoopback : 1;
    return d;
}

} // namespace

class tst_ManagerDevices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with lineLinks() by its name and runs that once for each row. QFETCH
    // there finds the columns by the names and types given here.
    void lineLinks_data() {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("links"); // "veth0 connected Phone hotspot; …"
        const int metered = int(LinePatterns::Manager::Metered), all = int(LinePatterns::Manager::All),
                  off = int(LinePatterns::Manager::Off);
        // AC1 "Phone hotspot" activated, AC2 "Office" activating, AC3 deactivating, AC4 nameless.
        QTest::newRow("metered and activated")
            << QStringList{"veth0 100 1 AC1"} << metered << "veth0 connected Phone hotspot";
        QTest::newRow("guess-yes counts as metered")
            << QStringList{"wlan0 100 3 AC1"} << metered << "wlan0 connected Phone hotspot";
        QTest::newRow("not metered, guess-no and unknown are not the line's")
            << QStringList{"eth0 100 2 AC1", "eth1 100 4 AC1", "eth2 100 0 AC1"} << metered << "";
        // State 70 with an activating connection counts as proceeding, and 100 with an activated
        // one as connected. Their metered values, 2 and 0, would keep both out under the metered
        // choice.
        QTest::newRow("all of them with all") << QStringList{"eth0 100 2 AC1", "eth2 70 0 AC2"} << all
                                              << "eth0 connected Phone hotspot; eth2 proceeding Office";
        QTest::newRow("the loopback never") << QStringList{"lo 100 4 AC1 loopback"} << all << "";
        QTest::newRow("none with off") << QStringList{"veth0 100 1 AC1"} << off << "";
        // The start lies above 30: state 40 gives a link, while 30 and 20 give none even though
        // these devices are metered.
        QTest::newRow("proceeding from its preparation")
            << QStringList{"veth0 40 1 AC2", "veth1 30 1 -", "veth2 20 1 -"} << metered << "veth0 proceeding Office";
        // Either side can end a link: veth0 and veth2 by their own states 110 and 120, veth1 by
        // its connection AC3, although its device still says 100.
        QTest::newRow("deactivating is the end")
            << QStringList{"veth0 110 1 AC1", "veth1 100 1 AC3", "veth2 120 1 AC1"} << metered << "";
        // AC4 is known with an empty name and AC5 has no entry in the map; both hold the link at
        // proceeding. The space after each "proceeding" comes from the empty third field of the
        // format in lineLinks().
        QTest::newRow("activated but its name not yet known: still proceeding")
            << QStringList{"veth0 100 1 AC4", "veth1 100 1 AC5"} << metered << "veth0 proceeding ; veth1 proceeding ";
        QTest::newRow("a modem's traffic goes over its IP interface")
            << QStringList{"ttyUSB0/ppp0 100 3 AC1"} << metered << "ppp0 connected Phone hotspot";
        // Only the escape character and the direction override go; the printable "[2J" after the
        // escape stays in the expected name.
        QTest::newRow("a name's control and format characters are dropped")
            << QStringList{"veth0 100 1 AC6"} << metered << "veth0 connected Evil[2J name";
    }

    void lineLinks() {
        QFETCH(QStringList, devices);
        QFETCH(int, choice);
        QFETCH(QString, links);
        std::map<QString, Device> byPath;
        for (int i = 0; i < devices.size(); ++i)
            byPath[QStringLiteral("/D/%1").arg(i)] = device(devices[i]);
        const std::map<QString, ActiveConnection> actives{
            {QStringLiteral("AC1"), {"Phone hotspot", ActiveActivated}},
            {QStringLiteral("AC2"), {"Office", ActiveActivating}},
            {QStringLiteral("AC3"), {"Old", ActiveDeactivating}},
            {QStringLiteral("AC4"), {"", ActiveActivated}},
            {QStringLiteral("AC6"), {"Evil\x1b[2J\u202e name", ActiveActivated}},
        };
        QStringList seen;
        // The links come in the result's own order, by interface name and not by device path, and
        // the expected strings have to follow it. A phase other than Connected is written as
        // "proceeding".
        for (const auto& [name, link] : manager::lineLinks(byPath, actives, LinePatterns::Manager(choice)))
            seen << QStringLiteral("%1 %2 %3")
                        .arg(QString::fromUtf8(name),
                             link.phase == LinkTracker::Managed::Connected ? QStringLiteral("connected")
                                                                           : QStringLiteral("proceeding"),
                             QString::fromUtf8(link.name));
        QCOMPARE(seen.join(QStringLiteral("; ")), links);
    }

    // Each activation of a connection is a new active connection: its path marks the link's
    // connection as this one, for a later run to tell it from the next.
    void aLinkCarriesItsActiveConnection() {
        // The second device is in preparation with no active connection, so it must still give a
        // link, but one with an empty activation.
        const std::map<QString, Device> devices{{QStringLiteral("/D/0"), device(QStringLiteral("veth0 100 1 /AC/7"))},
                                                {QStringLiteral("/D/1"), device(QStringLiteral("veth1 40 1 -"))}};
        const std::map<QString, ActiveConnection> actives{
            {QStringLiteral("/AC/7"), {"Phone hotspot", ActiveActivated}}};
        const LineLinks links = manager::lineLinks(devices, actives, LinePatterns::Manager::Metered);
        // Checked first because a failed QCOMPARE leaves the test, so that at() below is not
        // reached with a link missing.
        QCOMPARE(links.size(), std::size_t(2));
        QCOMPARE(links.at("veth0").activation, QStringLiteral("/AC/7"));
        QCOMPARE(links.at("veth1").activation, QString()); // proceeding, with none yet
    }
};

QTEST_GUILESS_MAIN(tst_ManagerDevices)
#include "tst_ManagerDevices.moc"
