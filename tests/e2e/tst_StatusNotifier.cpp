// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a StatusNotifierItem tray: a watcher of our own on a private D-Bus session
// plays the desktop's host, reads the item and its exported menu, and uses them as a host does.
#include "support/PrivateDisplay.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

// The host's side of the tray: items register here, and a host is said to be there.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    QStringList registeredItems() const { return items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // "service" and "path" of each item.
    QList<QPair<QString, QString>> places;
    QStringList items;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& item, const QDBusMessage& message) {
        const bool path = item.startsWith(QLatin1Char('/'));
        places.append({path ? message.service() : item, path ? item : QStringLiteral("/StatusNotifierItem")});
        items.append(item);
        Q_EMIT StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
};

// One entry of a com.canonical.dbusmenu layout.
struct MenuItem {
    int id = 0;
    QVariantMap properties;
    QList<MenuItem> children;
};

MenuItem readItem(const QDBusArgument& argument) {
    MenuItem item;
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children.append(readItem(qvariant_cast<QDBusArgument>(child.variant())));
    }
    argument.endArray();
    argument.endStructure();
    return item;
}

// The pixels of a list of pictures, a(iiay), read off the argument.
QByteArray readPictures(const QDBusArgument& argument) {
    QByteArray all;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray data;
        argument.beginStructure();
        argument >> width >> height >> data;
        argument.endStructure();
        all += data;
    }
    argument.endArray();
    return all;
}

// The title and text of the item's tooltip, (sa(iiay)ss) on the bus.
QString toolTipText(const QVariant& value) {
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(value);
    QString icon, title, text;
    argument.beginStructure();
    argument >> icon;
    readPictures(argument);
    argument >> title >> text;
    argument.endStructure();
    return title + QLatin1Char('|') + text;
}

// The pixels of the item's picture, a(iiay) on the bus.
QByteArray pixels(const QVariant& value) {
    return readPictures(qvariant_cast<QDBusArgument>(value));
}

// What the host shows of an entry: its caption with its access key, a tick, greyed.
QString shown(const MenuItem& item) {
    if (item.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"))
        return QStringLiteral("-");
    QString text = item.properties.value(QStringLiteral("label")).toString();
    if (item.properties.value(QStringLiteral("toggle-type")).toString() == QLatin1String("checkmark"))
        text += item.properties.value(QStringLiteral("toggle-state")).toInt() == 1 ? QStringLiteral(" [x]")
                                                                                   : QStringLiteral(" [ ]");
    if (!item.properties.value(QStringLiteral("enabled"), true).toBool())
        text += QStringLiteral(" (greyed)");
    return text;
}

} // namespace

class TestStatusNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theItemExportsThePopupMenuAndActivates_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("history");
        QTest::newRow("idle") << QByteArray() << "H_istory...";
        // The loopback link is up from the start: a connection timed at once.
        QTest::newRow("a connection timed") << QByteArray("[Line]\nPatterns=lo\n") << "H_istory... (greyed)";
    }
    void theItemExportsThePopupMenuAndActivates() {
        QFETCH(QByteArray, line);
        QFETCH(QString, history);
        PrivateDisplay display;
        QString why;
        if (!display.start(&why, {.windowManager = false, .trayHost = false}) || !display.startSessionBus(&why))
            QSKIP(qPrintable(why));
        QDBusConnection bus = QDBusConnection::connectToBus(display.sessionBus(), display.sessionBus());
        QVERIFY(bus.isConnected());
        Watcher watcher;
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                       QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

        TestEnv env;
        if (!line.isEmpty()) {
            QDir().mkpath(env.settingsDir());
            TestEnv::write(env.settingsDir() + QStringLiteral("/telephony.ini"), line);
        }
        QProcess program;
        QProcessEnvironment environment = env.programEnvironment(display.environment());
        // Under the leak checker: Qt keeps the items it makes for the exported tray menu to the
        // end of the process, and they are told apart from a leak of ours (scripts/lsan.supp) only
        // by the whole stack of their allocation, which Qt's frames hide from the fast unwinder.
        // (A build without the sanitizers ignores the variable.)
        if (const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS")); !asan.isEmpty())
            environment.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":fast_unwind_on_malloc=0"));
        QVERIFY(env.startProgram(program, environment, QProcess::ForwardedErrorChannel));
        QVERIFY2(waitFor([&] { return !watcher.places.isEmpty(); }), "the item never registered");
        const QString service = watcher.places.first().first;
        const QString itemPath = watcher.places.first().second;

        auto call = [&](const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
            message.setArguments(arguments);
            return bus.call(message, QDBus::Block, 5000);
        };
        auto property = [&](const QString& name) {
            const QDBusMessage reply =
                call(itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                     {QStringLiteral("org.kde.StatusNotifierItem"), name});
            return reply.arguments().value(0).value<QDBusVariant>().variant();
        };
        const QString menuPath = property(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QVERIFY2(!menuPath.isEmpty() && menuPath != QLatin1String("/NO_DBUSMENU"), qPrintable(menuPath));

        auto layout = [&] {
            const QDBusMessage reply = call(menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                            QStringLiteral("GetLayout"), {0, -1, QStringList()});
            return readItem(qvariant_cast<QDBusArgument>(reply.arguments().value(1)));
        };
        auto shownMenu = [&] {
            QStringList entries;
            for (const MenuItem& item : layout().children)
                entries.append(shown(item));
            return entries;
        };
        // The history item follows the line within a tick or two of the start.
        QVERIFY2(waitFor([&] { return shownMenu().value(5) == history; }),
                 qPrintable(shownMenu().join(QLatin1Char('|'))));
        QCOMPARE(shownMenu(), (QStringList{"A_bout...", "-", "_Always on Top [ ]", "_Total [ ]", "_Minimized [ ]",
                                           history, "_Settings", "_Help...", "-", "_Exit"}));

        // The picture reaches the host, and turns while a connection is timed.
        const QByteArray picture = pixels(property(QStringLiteral("IconPixmap")));
        QVERIFY(!picture.isEmpty());
        if (!line.isEmpty())
            QVERIFY(waitFor([&] { return pixels(property(QStringLiteral("IconPixmap"))) != picture; }));

        // The tooltip reaches the host, and follows the tick.
        QVERIFY2(waitFor([&] {
                     return toolTipText(property(QStringLiteral("ToolTip"))).contains(QStringLiteral("Konnarit"));
                 }),
                 qPrintable(toolTipText(property(QStringLiteral("ToolTip")))));

        // The host chooses Total: its tick shows.
        const int total = layout().children.value(3).id;
        call(menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
             {total, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        QVERIFY2(waitFor([&] { return shownMenu().value(3) == QLatin1String("_Total [x]"); }),
                 qPrintable(shownMenu().join(QLatin1Char('|'))));
        QVERIFY2(
            waitFor([&] {
                return toolTipText(property(QStringLiteral("ToolTip"))).contains(QStringLiteral("Konnarit  Total = "));
            }),
            qPrintable(toolTipText(property(QStringLiteral("ToolTip")))));

        // Activating the item is the left click: the window hides, and shows again.
        const QString pattern = QStringLiteral("\"Konnarit[^\"]*\": \\(\"konnarit\" \"Konnarit\"\\)\\s+220x17");
        QVERIFY(waitFor([&] { return !display.windows(pattern).isEmpty(); }));
        const QString window = display.windows(pattern).first();
        QVERIFY(waitFor([&] { return display.mapped(window); }));
        call(itemPath, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"), {0, 0});
        QVERIFY(waitFor([&] { return !display.mapped(window); }, 3000));
        QCOMPARE(shownMenu().value(4), QStringLiteral("_Minimized [x]"));
        call(itemPath, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"), {0, 0});
        QVERIFY(waitFor([&] { return display.mapped(window); }, 3000));

        // The window's own right click still opens the menu itself.
        display.click(display.place(window) + QPoint(30, 8), 3);
        QVERIFY(waitFor([&] { return display.popupShown(QStringLiteral("konnarit")); }, 3000));
        display.key(QStringLiteral("Escape"));

        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        QDBusConnection::disconnectFromBus(display.sessionBus());
    }
};

QTEST_GUILESS_MAIN(TestStatusNotifier)
#include "tst_StatusNotifier.moc"
