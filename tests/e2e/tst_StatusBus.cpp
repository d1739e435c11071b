// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a private session bus, timing tun links in a private network namespace:
// its properties and signals as a panel reads them, `konnarit status`, and one instance a user.
#include "logic/allowance/BillingPeriod.h"
#include "logic/history/HistoryFile.h"
#include "logic/monitor/Duration.h"
#include "logic/status/StatusSnapshot.h"
#include "logic/usage/UsageFile.h"
#include "platform/DateTime.h"
#include "support/PrivateDisplay.h"
#include "support/StatusBusClient.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Runs the real program as a child process on a session bus of its own and compares what D-Bus
// clients, the status command and the files on disk say of the same state. Signals are gathered by
// Recorder with their times, calls go through StatusBusClient, and TunLink supplies a link whose
// traffic is known to the byte. The link cases need initTestCase to have entered the namespace
// before any bus or program starts. Bus, environment and processes are local to a test function,
// so cases share only what initTestCase sets.
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

// Every signal of the program's object, with the moment it came.
class Recorder : public QObject {
    Q_OBJECT
public:
    // The time is in milliseconds on the recorder's own clock, taken when the slot runs. It orders
    // and spaces the entries of one recorder and says nothing about the time of day.
    struct Heard {
        qint64 at;
        QDBusMessage message;
    };
    // Kept in order of arrival. Entries are added only while the test's thread handles events, as
    // in QTest::qWait, so a check for silence must wait that way before it looks here.
    QList<Heard> heard;
    QElapsedTimer clock;

    // Must be built before the link comes up, or the start's signal is missed. The slot takes the
    // whole QDBusMessage, so one slot serves signals with different arguments.
    Recorder(QDBusConnection& bus) {
        clock.start();
        for (const QString& name : {QStringLiteral("ConnectionStarted"), QStringLiteral("ConnectionEnded")})
            bus.connect(status::StatusBusName, status::StatusObjectPath, status::StatusInterface, name, this,
                        SLOT(record(QDBusMessage)));
        // PropertiesChanged belongs to the standard Properties interface and not to the program's
        // own, so it needs a subscription of its own. It shares the slot, which keeps notices and
        // connection signals in one sequence.
        bus.connect(status::StatusBusName, status::StatusObjectPath, Properties, QStringLiteral("PropertiesChanged"),
                    this, SLOT(record(QDBusMessage)));
    }

    // Keeps the order of arrival, so first() is the earliest. The list is empty when nothing of
    // that name came: callers wait for an entry before they take first().
    QList<Heard> named(const QString& member) const {
        QList<Heard> found;
        for (const Heard& h : heard) {
            if (h.message.member() == member)
                found << h;
        }
        return found;
    }
    // The signal's arguments are the interface's name, the changed values and the names of
    // invalidated ones, so the map is at index 1. It arrives still marshalled, hence the cast;
    // with no such argument the result is an empty map.
    static QVariantMap changed(const QDBusMessage& message) {
        return qdbus_cast<QVariantMap>(message.arguments().value(1));
    }

public Q_SLOTS:
    void record(const QDBusMessage& message) { heard.append({clock.elapsed(), message}); }
};

// The environment is taken by value, so the caller's copy stays as it was. A bus address already
// in it is replaced.
QProcessEnvironment withBus(QProcessEnvironment environment, const QString& address) {
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    return environment;
}

// The history's date-time text of an ISO 8601 time, as the program writes it.
QString historyText(const QString& iso) {
    // The bus carries ISO times and the history local ones, so the time is turned to local time
    // before it is formatted. Unreadable text becomes "?", which matches no date and makes the
    // comparison fail visibly.
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODate);
    return at.isValid() ? platform::dateTimeText(platform::fromQDateTime(at.toLocalTime())) : QStringLiteral("?");
}

// The members of the interface in an introspection text, sorted: "method Show", "property State s read",
// "signal ConnectionStarted arg 0 name s", ...
QStringList members(const QString& xml, const QString& interface) {
    // One pass over the XML, with the state in three variables: whether the wanted interface is
    // open, the method or signal last opened, and the next argument's number. A signal Foo with
    // one argument a of type s gives "signal Foo" and "signal Foo arg 0 a s".
    QStringList found;
    QXmlStreamReader reader(xml);
    bool inside = false;
    QString current;
    // The argument's number is part of its text, so two arguments that change places still make a
    // different list after the sort.
    int argument = 0;
    // atEnd() is also true after a parse error, so broken XML ends the loop and leaves a shorter
    // list.
    while (!reader.atEnd()) {
        reader.readNext();
        const auto a = reader.attributes();
        if (reader.isStartElement() && reader.name() == QLatin1String("interface"))
            inside = a.value(QLatin1String("name")) == interface;
        else if (reader.isEndElement() && reader.name() == QLatin1String("interface"))
            inside = false;
        // Members of other interfaces, such as the standard ones a live object also lists, are
        // passed over. The interface's own start tag gets past this test but matches none of the
        // branches below.
        if (!inside || !reader.isStartElement())
            continue;
        const QString name = a.value(QLatin1String("name")).toString();
        // Both assignments hang on the one if through the comma operator; splitting them into two
        // statements needs braces. The number goes back to 0 here so that arguments are counted
        // for each method or signal.
        if (reader.name() == QLatin1String("method") || reader.name() == QLatin1String("signal"))
            found << (current = reader.name().toString() + QLatin1Char(' ') + name), argument = 0;
        else if (reader.name() == QLatin1String("property"))
            found << QStringLiteral("property %1 %2 %3")
                         .arg(name, a.value(QLatin1String("type")), a.value(QLatin1String("access")));
        else if (reader.name() == QLatin1String("arg"))
            found << QStringLiteral("%1 arg %2 %3 %4")
                         .arg(current)
                         .arg(argument++)
                         .arg(name, a.value(QLatin1String("type")));
    }
    // Qt lists the properties first; the order of the members tells nothing.
    found.sort();
    return found;
}

} // namespace

// m_noLinks is empty when the private namespace was entered; otherwise it holds the reason. Cases
// that make a link skip with that text, while the others run either way. A slot with a _data
// partner runs once for each of its rows.
class TestStatusBus : public QObject {
    Q_OBJECT

    QString m_noLinks;

private Q_SLOTS:
    void initTestCase() {
        // Before any bus or display: what is started from here on shares the namespace.
        QString why;
        // A failure is only noted, not reported as a failed test, since the cases without a link
        // can still run.
        if (!TunLink::enterPrivateLinkNamespace(&why))
            m_noLinks = why;
        // This sets the format in the test's own process, not in the program. Dates formatted here
        // by historyText are compared with text the program wrote, so both sides must use the same
        // separator.
        platform::formatSettings().dateSeparator = QLatin1Char('/');
    }

    // Compares the live introspection with the committed XML as sorted lists, so a member added,
    // removed or changed on either side fails, while a mere change of order does not.
    void theInterfaceIsTheCommittedOne() {
        PrivateDisplay bus;
        QString why;
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        // Declared after the bus and the environment, so it is destroyed before them. When a check
        // fails and returns early, QProcess's destructor kills the program while its home and bus
        // still exist.
        QProcess program;
        QVERIFY(env.startProgram(program, withBus(env.programEnvironment(), bus.sessionBus()),
                                 QProcess::ForwardedChannels));
        StatusBusClient test(bus.sessionBus());
        // A started process need not have its service on the bus yet, so this comes before the
        // first real call.
        QVERIFY(test.answering());
        const QDBusMessage introspection =
            test.call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        // An error reply carries a message here instead of XML; that parses to an empty list,
        // which cannot equal the committed one.
        const QString live = introspection.arguments().value(0).toString();
        QFile committed(QStringLiteral(KONNARIT_SOURCE_DIR "/data/org.konnarit.Konnarit1.xml"));
        QVERIFY(committed.open(QIODevice::ReadOnly));
        const QStringList expected = members(QString::fromUtf8(committed.readAll()), status::StatusInterface);
        // Two empty lists would compare equal. The lower bound shows that the file was parsed and
        // the interface found in it; arguments count as entries too.
        QVERIFY(expected.size() > 20);
        QCOMPARE(members(live, status::StatusInterface), expected);
        // terminate() sends SIGTERM, which the program must treat as an ordinary end with exit
        // code 0.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
    }

    // What the bus's Properties interface answers that it cannot do: its standard errors.
    void propertiesRefuseWithTheStandardErrors_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("error");
        // Set takes its value as a D-Bus variant. The QDBusVariant wrapper gives the argument that
        // type; a bare string would be sent as a plain string and change the call's signature.
        const QVariant value = QVariant::fromValue(QDBusVariant(QStringLiteral("logging")));
        // This row and the next differ only in the property's name: State exists and may only be
        // read, Mood does not exist. The two must be told apart by their errors.
        QTest::newRow("Set of a property") << "Set" << QVariantList{status::StatusInterface, "State", value}
                                           << "org.freedesktop.DBus.Error.PropertyReadOnly";
        QTest::newRow("Set of a property it has not") << "Set" << QVariantList{status::StatusInterface, "Mood", value}
                                                      << "org.freedesktop.DBus.Error.UnknownProperty";
        QTest::newRow("GetAll of an interface it has not")
            << "GetAll" << QVariantList{"org.example.Other"} << "org.freedesktop.DBus.Error.UnknownInterface";
        // State is a real name on the program's interface, so the error must come from the foreign
        // interface's name and not from the property.
        QTest::newRow("Get of an interface it has not")
            << "Get" << QVariantList{"org.example.Other", "State"} << "org.freedesktop.DBus.Error.UnknownInterface";
        QTest::newRow("Set on an interface it has not") << "Set" << QVariantList{"org.example.Other", "State", value}
                                                        << "org.freedesktop.DBus.Error.UnknownInterface";
    }
    // Each row gets a fresh bus and a fresh program, so a call in one row cannot colour the state
    // another row sees.
    void propertiesRefuseWithTheStandardErrors() {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, error);
        PrivateDisplay bus;
        QString why;
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        QProcess program;
        QVERIFY(env.startProgram(program, withBus(env.programEnvironment(), bus.sessionBus()),
                                 QProcess::ForwardedChannels));
        StatusBusClient test(bus.sessionBus());
        QVERIFY(test.answering());
        const QDBusMessage reply = test.call(Properties, method, arguments);
        // errorName() is empty for an ordinary reply, so a call that was accepted fails here as
        // well.
        QCOMPARE(reply.errorName(), error);
        // The rows for Set offer "logging" as the new value; reading idle afterwards shows that
        // nothing of it was taken, and that the service still answers.
        QCOMPARE(test.properties().value(QStringLiteral("State")).toString(), QStringLiteral("idle"));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
    }

    // A call far larger than any of the interface's is refused with an error, and the service
    // answers again at once; the loss of its connection is told once, however often it comes.
    void aHugeCallLeavesTheServiceReachable() {
        // The program's standard error is read at the end, so its channels are kept separate here
        // instead of being forwarded to the test's output.
        PrivateDisplay bus;
        QString why;
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        QProcess program;
        QVERIFY(
            env.startProgram(program, withBus(env.programEnvironment(), bus.sessionBus()), QProcess::SeparateChannels));
        StatusBusClient test(bus.sessionBus());
        QVERIFY(test.answering());
        // Two rounds are needed for the count at the end: with a single loss, a notice told once
        // and a notice told every time would look the same.
        for (int round = 1; round <= 2; ++round) {
            // 100 MiB, in two arrays: one array may hold 64 MiB at most.
            QDBusMessage huge = QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath,
                                                               status::StatusInterface, QStringLiteral("Show"));
            // Each array is 50 << 20 = 52,428,800 bytes, below the limit of 67,108,864 for one
            // array. Together they make 104,857,600 bytes, which still fits D-Bus's limit of 128
            // MiB for a whole message, so the client can build and send it.
            huge << QByteArray(50 << 20, 'x') << QByteArray(50 << 20, 'x');
            const QDBusMessage refused = test.connection.call(huge, QDBus::Block, 60000);
            QCOMPARE(refused.type(), QDBusMessage::ErrorMessage);
            QDBusMessage shown;
            // The service may be away from the bus for a moment, so Show is tried until it gets a
            // reply. The last reply is kept outside the lambda so that its error can go into the
            // failure message.
            QVERIFY2(waitFor(
                         [&] {
                             shown = test.call(status::StatusInterface, QStringLiteral("Show"));
                             return shown.type() == QDBusMessage::ReplyMessage;
                         },
                         15000),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(shown.errorMessage())));
            QCOMPARE(test.properties().value(QStringLiteral("State")).toString(), QStringLiteral("idle"));
        }
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        // Both rounds have passed by now, yet the loss may stand in the output only once.
        QCOMPARE(err.count(QLatin1String("connection to the session bus was lost")), 1);
        QVERIFY2(err.contains(QLatin1String("it is connected again.")), qPrintable(err));
    }

    // Idle: nothing on the bus. Logging: the values as they change, Elapsed as it is when read and
    // never told, the bytes the link carried and the period of the allowance. The end: the signal says what
    // the history's new line and its usage line say.
    void theValuesFollowAConnectionAndOnlyChangesAreSent() {
        if (!m_noLinks.isEmpty())
            QSKIP(qPrintable(m_noLinks));
        PrivateDisplay bus;
        QString why;
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        // With IPv6 off the kernel sends nothing of its own through the link.
        QVERIFY2(TunLink::disableIpv6(&why), qPrintable(why));
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        // Written before the program starts, so the allowance is in force from its first status.
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       "[Allowance]\r\nTime=40:00:00\r\nData=10G\r\n");
        QProcess program;
        QVERIFY(env.startProgram(program, withBus(env.programEnvironment(), bus.sessionBus()),
                                 QProcess::ForwardedChannels));
        StatusBusClient test(bus.sessionBus());
        // Subscribed before the first call is answered, on the same connection the calls use, so
        // the idle check further down covers the program's start as well.
        Recorder recorder(test.connection);
        QVERIFY(test.answering());

        // Kept to the end of the test: the recorded notices are applied to these values one by one
        // and must lead to the final ones.
        QVariantMap before = test.properties();
        // The status, and the history this instance writes, by its absolute path.
        QCOMPARE(before.keys().size(), status::statusPropertyNames().size() + 1);
        // HistoryFile is the one property beyond statusPropertyNames(), hence the added 1 in the
        // count above.
        QCOMPARE(before.value(QStringLiteral("HistoryFile")).toString(),
                 QDir(env.workDir()).absoluteFilePath(QStringLiteral("Monitor.log")));
        QCOMPARE(before.value(QStringLiteral("State")).toString(), QStringLiteral("idle"));
        QCOMPARE(before.value(QStringLiteral("StatusText")).toString(), QStringLiteral("Monitoring RAS"));
        QCOMPARE(before.value(QStringLiteral("ConnectionName")).toString(), QString());
        QCOMPARE(before.value(QStringLiteral("ConnectionStart")).toString(), QString());
        const QStringList allowance{QStringLiteral("AllowanceSeconds"), QStringLiteral("AllowanceBytes")};
        // Skipping four names relies on the order of statusPropertyNames(): from the fifth on they
        // are read as numbers, which must be 0 while idle. The two allowance values are let
        // through here and checked below.
        for (const QString& name : status::statusPropertyNames().mid(4))
            QVERIFY2(allowance.contains(name) || before.value(name).toLongLong() == 0, qPrintable(name));
        QCOMPARE(before.value(QStringLiteral("AllowanceSeconds")).toLongLong(), 40 * 3600);
        // The G in the settings is decimal: 10G is 10,000,000,000 bytes and not 10 times 2 to the
        // 30th, 10,737,418,240.
        QCOMPARE(before.value(QStringLiteral("AllowanceBytes")).toULongLong(), 10'000'000'000ULL);
        // The comparisons above convert the values and would not notice another type on the wire.
        // Clients see these types, so they are checked apart: signed 64 bits for seconds, unsigned
        // 64 bits for bytes.
        QCOMPARE(before.value(QStringLiteral("Elapsed")).metaType(), QMetaType::fromType<qlonglong>());
        QCOMPARE(before.value(QStringLiteral("ReceivedBytes")).metaType(), QMetaType::fromType<qulonglong>());

        // An idle stretch: no signal at all.
        QTest::qWait(6000);
        QCOMPARE(recorder.heard.size(), 0);

        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why), qPrintable(why));
        QVERIFY2(ppp0.setUp(&why), qPrintable(why));
        const QDateTime up = QDateTime::currentDateTime();
        QVERIFY(waitFor([&] { return !recorder.named(QStringLiteral("ConnectionStarted")).isEmpty(); }));
        const QDBusMessage started = recorder.named(QStringLiteral("ConnectionStarted")).first().message;
        QCOMPARE(started.arguments().value(0).toString(), QStringLiteral("ppp0"));
        // The exact text is kept, since ConnectionStart and the end's signal must repeat it
        // character for character.
        const QString start = started.arguments().value(1).toString();
        // The program finds the link by itself, so its start may differ from the moment noted here
        // by up to two seconds in either direction.
        QVERIFY2(qAbs(QDateTime::fromString(start, Qt::ISODate).secsTo(up)) <= 2, qPrintable(start));

        // Packets written into the tun device count as received, those sent out through the link
        // as sent. The sums are 84 + 1500 + 28 = 1612 received and 60 + 1400 = 1460 sent, 3072
        // together.
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        for (int size : {84, 1500, 28}) {
            QVERIFY2(ppp0.writePacket(TunLink::ipv4Packet(size), &why), qPrintable(why));
            received += std::uint64_t(size);
        }
        for (int size : {60, 1400}) {
            QVERIFY2(ppp0.sendPacket(TunLink::ipv4Packet(size), &why), qPrintable(why));
            sent += std::uint64_t(size);
        }
        // The counters are read every ten seconds at most.
        QVariantMap during;
        // The packets of both directions are already through when this wait begins. The map that
        // first shows all received bytes is kept, so the checks below look at one reading and not
        // at values from different moments.
        QVERIFY2(waitFor(
                     [&] {
                         during = test.properties();
                         return during.value(QStringLiteral("ReceivedBytes")).toULongLong() == received;
                     },
                     25000),
                 qPrintable(during.value(QStringLiteral("ReceivedBytes")).toString()));
        QCOMPARE(during.value(QStringLiteral("SentBytes")).toULongLong(), sent);
        QCOMPARE(during.value(QStringLiteral("PeriodBytes")).toULongLong(), received + sent);
        QVERIFY(during.value(QStringLiteral("ProjectedBytes")).toULongLong() >= received + sent);
        // The history was empty, so the period holds this connection alone and its seconds are the
        // elapsed ones. One second of difference is allowed.
        QVERIFY2(qAbs(during.value(QStringLiteral("PeriodSeconds")).toLongLong() -
                      during.value(QStringLiteral("Elapsed")).toLongLong()) <= 1,
                 qPrintable(during.value(QStringLiteral("PeriodSeconds")).toString()));
        QVERIFY(during.value(QStringLiteral("ProjectedSeconds")).toLongLong() >=
                during.value(QStringLiteral("PeriodSeconds")).toLongLong());
        QCOMPARE(during.value(QStringLiteral("State")).toString(), QStringLiteral("logging"));
        QVERIFY(during.value(QStringLiteral("StatusText")).toString().startsWith(QLatin1String("Logging: ")));
        QCOMPARE(during.value(QStringLiteral("ConnectionName")).toString(), QStringLiteral("ppp0"));
        QCOMPARE(during.value(QStringLiteral("ConnectionStart")).toString(), start);
        QVERIFY2(during.value(QStringLiteral("Elapsed")).toLongLong() >= 4,
                 qPrintable(during.value("Elapsed").toString()));
        // The history opens only between connections.
        const QDBusMessage history = test.call(status::StatusInterface, QStringLiteral("ShowHistory"));
        QCOMPARE(history.errorName(), QStringLiteral("org.konnarit.Konnarit1.Error.NotNow"));

        ppp0.closeCarrier();
        QVERIFY(waitFor([&] { return !recorder.named(QStringLiteral("ConnectionEnded")).isEmpty(); }));
        // Gives late notices time to reach the recorder before the final values are read; one
        // still on its way would make the followed status differ from them.
        QTest::qWait(2500);
        const QVariantMap after = test.properties();
        QCOMPARE(after.value(QStringLiteral("State")).toString(), QStringLiteral("idle"));
        QCOMPARE(after.value(QStringLiteral("ConnectionName")).toString(), QString());
        QCOMPARE(after.value(QStringLiteral("ConnectionStart")).toString(), QString());
        QCOMPARE(after.value(QStringLiteral("Elapsed")).toLongLong(), 0);

        // The end's signal is the history's new line.
        const QStringList lines = history::decodeLines(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log")));
        // The home is new, so the file holds this connection's line and no other.
        QCOMPARE(lines.size(), 1);
        const history::HistoryFields line = history::splitHistoryLine(lines.first());
        const QList<QVariant> ended = recorder.named(QStringLiteral("ConnectionEnded")).first().message.arguments();
        // In order: the connection's name, its start, its end, its seconds, the bytes received and
        // the bytes sent.
        QCOMPARE(ended.size(), 6);
        QCOMPARE(ended.value(0).toString(), line.connection);
        QCOMPARE(ended.value(1).toString(), start);
        QCOMPARE(historyText(ended.value(1).toString()), line.start);
        QCOMPARE(historyText(ended.value(2).toString()), line.end);
        // A duration that cannot be read becomes -1, which no real number of seconds equals.
        QCOMPARE(ended.value(3).toLongLong(), qlonglong(monitor::durationToSeconds(line.duration).value_or(-1)));
        QCOMPARE(ended.value(3).metaType(), QMetaType::fromType<qlonglong>());
        // Its bytes are the usage line's, which are what crossed the link.
        const QByteArray usageLine = TestEnv::read(env.workDir() + QStringLiteral("/Monitor.usage"));
        // The whole file is compared, so it must hold exactly one line: the key, 1612 and 1460,
        // set apart by two spaces and ended by CR LF. The key is computed from the history line's
        // text, which ties the usage line to it.
        QCOMPARE(usageLine, usage::lineKey(lines.first().toUtf8()).toByteArray() + "  " +
                                QByteArray::number(ended.value(4).toULongLong()) + "  " +
                                QByteArray::number(ended.value(5).toULongLong()) + "\r\n");
        QCOMPARE(ended.value(4).toULongLong(), quint64(received));
        QCOMPARE(ended.value(5).toULongLong(), quint64(sent));
        QCOMPARE(ended.value(4).metaType(), QMetaType::fromType<qulonglong>());
        QCOMPARE(after.value(QStringLiteral("TotalSeconds")).toLongLong(), ended.value(3).toLongLong());
        // The period holds the connection, from its history and usage lines.
        QCOMPARE(after.value(QStringLiteral("PeriodSeconds")).toLongLong(), ended.value(3).toLongLong());
        QCOMPARE(after.value(QStringLiteral("PeriodBytes")).toULongLong(), quint64(received + sent));
        QCOMPARE(after.value(QStringLiteral("ReceivedBytes")).toULongLong(), 0ULL);
        QCOMPARE(after.value(QStringLiteral("AllowanceSeconds")).toLongLong(), 40 * 3600);

        // Every notice carries changed values only, and a watcher that applies them has the values.
        // Elapsed changes every second and is never told: a client counts it from the start.
        status::StatusSnapshot followed = status::StatusSnapshot::fromProperties(before);
        const qint64 startedAt = recorder.named(QStringLiteral("ConnectionStarted")).first().at;
        const qint64 endedAt = recorder.named(QStringLiteral("ConnectionEnded")).first().at;
        int noticesWhileLogging = 0;
        // Replays the notices in the order they came. The values known so far are read before a
        // notice is applied; applied first, every value would look unchanged.
        for (const Recorder::Heard& h : recorder.named(QStringLiteral("PropertiesChanged"))) {
            QCOMPARE(h.message.arguments().value(0).toString(), status::StatusInterface);
            const QVariantMap changed = Recorder::changed(h.message);
            QVERIFY(!changed.isEmpty());
            QVERIFY2(!changed.contains(QStringLiteral("Elapsed")), qPrintable(changed.keys().join(' ')));
            const QVariantMap known = followed.properties();
            for (auto it = changed.constBegin(); it != changed.constEnd(); ++it)
                QVERIFY2(known.value(it.key()) != *it, qPrintable(it.key() + QStringLiteral(" sent unchanged")));
            followed.update(changed);
            if (h.at > startedAt && h.at < endedAt)
                ++noticesWhileLogging;
        }
        // Equality here means that no change went untold. Elapsed, which is never sent, does not
        // disturb it: it is 0 both before and after the connection.
        QCOMPARE(followed, status::StatusSnapshot::fromProperties(after));
        // While logging, the notices are the line's and the counters' (two readings every ten
        // seconds at most), never one a second.
        const qint64 loggedSeconds = (endedAt - startedAt) / 1000;
        // The division is in whole numbers: 20 seconds allow 3 + 4 = 7 notices, 8 seconds allow 3
        // + 1 = 4. The lower bound of 8 seconds keeps the test meaningful, since one notice a
        // second would then already exceed the limit.
        QVERIFY2(loggedSeconds >= 8 && noticesWhileLogging <= 3 + loggedSeconds / 5,
                 qPrintable(QStringLiteral("%1 notices in %2 s").arg(noticesWhileLogging).arg(loggedSeconds)));

        // Idle again: nothing more.
        const qsizetype heard = recorder.heard.size();
        QTest::qWait(2000);
        QCOMPARE(recorder.heard.size(), heard);

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        // The name must leave the bus together with the process.
        QVERIFY(waitFor([&] { return !test.owned(); }));
    }

    // Without an allowance the line's counters are read only for a client that shows them, from
    // its WatchCounters until it leaves the bus.
    void theCountersAreReadOnlyForAClientThatShowsThem() {
        if (!m_noLinks.isEmpty())
            QSKIP(qPrintable(m_noLinks));
        PrivateDisplay bus;
        QString why;
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        QVERIFY2(TunLink::disableIpv6(&why), qPrintable(why));
        // No Monitor.ini is written here, so there is no allowance that would call for the
        // counters by itself.
        TestEnv env;
        QProcess program;
        QVERIFY(env.startProgram(program, withBus(env.programEnvironment(), bus.sessionBus()),
                                 QProcess::ForwardedChannels));
        StatusBusClient test(bus.sessionBus());
        QVERIFY(test.answering());
        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
        QVERIFY(waitFor([&] { return test.properties().value(QStringLiteral("State")) == QStringLiteral("logging"); }));
        // Each call asks the bus anew. Merely reading the property does not make this client one
        // that shows the counters, as the 0 below proves.
        const auto received = [&] { return test.properties().value(QStringLiteral("ReceivedBytes")).toULongLong(); };

        // Nobody shows them: past a reading's ten seconds, nothing has been read.
        QVERIFY2(ppp0.writePacket(TunLink::ipv4Packet(84), &why), qPrintable(why));
        QTest::qWait(12000);
        QCOMPARE(received(), 0ULL);

        {
            // The braces set the watcher's lifetime: it is destroyed at their end and its
            // connection leaves the bus, which is the only notice the program gets.
            StatusBusClient watcher(bus.sessionBus());
            QCOMPARE(watcher.call(status::StatusInterface, QStringLiteral("WatchCounters")).type(),
                     QDBusMessage::ReplyMessage);
            // The 84 bytes went through before anyone watched. They appear now because the link's
            // counter is read as it stands, not counted from the moment of the call.
            QVERIFY2(waitFor([&] { return received() == 84; }, 15000), qPrintable(QString::number(received())));
        }
        // Gone from the bus: what comes now is not read.
        QVERIFY2(ppp0.writePacket(TunLink::ipv4Packet(1500), &why), qPrintable(why));
        QTest::qWait(12000);
        // A further reading would give 84 + 1500 = 1584. The last value read stays; it does not
        // fall back to 0 when the watcher leaves.
        QCOMPARE(received(), 84ULL);

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
    }

    // What a Waybar module runs, across a connection; it ends with the program.
    void statusWatchFollowsAConnectionForWaybar() {
        if (!m_noLinks.isEmpty())
            QSKIP(qPrintable(m_noLinks));
        PrivateDisplay bus;
        QString why;
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        // Half of an hour's allowance used in this period: the panel's percentage.
        const allowance::BillingPeriod period = allowance::billingPeriod(1, QDateTime::currentDateTime());
        // Date-times are counted in days, so 60.0 / 86400 is one minute and 1800.0 / 86400 half an
        // hour. The line starts a minute into the period, and its 1800 seconds are half of the
        // 3600 allowed below.
        const platform::TDateTime first = allowance::fromLocalDateTime(period.start) + 60.0 / 86400;
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.log"),
                       history::encodeLines(
                           {history::buildHistoryLine(first, first + 1800.0 / 86400, 1800, QStringLiteral("ppp0"))}));
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), "[Allowance]\r\nTime=1:00:00\r\n");
        const QProcessEnvironment environment = withBus(env.programEnvironment(), bus.sessionBus());
        QProcess program;
        QVERIFY(env.startProgram(program, environment, QProcess::ForwardedChannels));
        StatusBusClient test(bus.sessionBus());
        QVERIFY(test.answering());

        // Runs the command once to its end and returns its standard output. It gets the program's
        // own environment, without which it would not find the same bus.
        auto status = [&](const QStringList& arguments) {
            QProcess once;
            once.setProcessEnvironment(environment);
            once.start(TestEnv::programPath(), QStringList{QStringLiteral("status")} + arguments);
            once.waitForFinished(10000);
            return QString::fromUtf8(once.readAllStandardOutput());
        };
        // The total is zero although the history already holds half an hour; only the percentage
        // counts that line.
        QCOMPARE(status({}), QStringLiteral("Monitoring RAS  Total = 00:00:00  50% of the allowance used\n"));
        const QJsonObject json =
            QJsonDocument::fromJson(status({QStringLiteral("--format"), QStringLiteral("json")}).toUtf8()).object();
        QCOMPARE(json.value(QStringLiteral("State")).toString(), QStringLiteral("idle"));
        QCOMPARE(json.value(QStringLiteral("SchemaVersion")).toInt(), 1);

        QProcess watch;
        watch.setProcessEnvironment(environment);
        watch.start(TestEnv::programPath(),
                    {QStringLiteral("status"), QStringLiteral("--watch"), QStringLiteral("--waybar")});
        QVERIFY(watch.waitForStarted());
        QList<QJsonObject> objects;
        QString broken;
        auto read = [&] {
            // Only whole lines are taken, so an object that is still being written is left for the
            // next call. A line that is no object is remembered for a check outside, because
            // QVERIFY in a lambda would leave only the lambda.
            while (watch.canReadLine()) {
                const QByteArray line = watch.readLine();
                QJsonParseError error;
                const QJsonDocument document = QJsonDocument::fromJson(line, &error);
                if (!document.isObject())
                    broken = QString::fromUtf8(line);
                objects << document.object();
            }
        };
        // Takes in all waiting lines and then looks at the last one alone, so it answers for the
        // present state and may pass over earlier ones; those stay in the list for the checks
        // below.
        auto seen = [&](const QString& className) {
            read();
            return !objects.isEmpty() && objects.last().value(QStringLiteral("class")).toString() == className;
        };
        QVERIFY(waitFor([&] { return seen(QStringLiteral("idle")); }));

        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why), qPrintable(why));
        QVERIFY2(ppp0.setUp(&why), qPrintable(why));
        QVERIFY(waitFor([&] { return seen(QStringLiteral("logging")); }));
        // "ppp0 00:00:03": the connection's name and its time, at least three seconds in.
        const QRegularExpression timed(QStringLiteral("^ppp0 00:00:(\\d\\d)$"));
        // Gives 7 for "ppp0 00:00:07" and -1 for any other text, including times from one minute
        // on.
        auto secondsShown = [&](const QJsonObject& object) {
            const QRegularExpressionMatch match = timed.match(object.value(QStringLiteral("text")).toString());
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        QVERIFY(waitFor([&] {
            read();
            return secondsShown(objects.last()) >= 3;
        }));
        ppp0.closeCarrier();
        QVERIFY(waitFor([&] { return seen(QStringLiteral("idle")); }));
        QVERIFY2(broken.isEmpty(), qPrintable(broken));

        QStringList texts;
        // QJsonObject sorts its keys, so the expected list is in alphabetical order. The
        // percentage must be a whole number: 1800 seconds and ten more are 1810 of 3600, or 50.3
        // percent, and must be given as 50.
        for (const QJsonObject& object : objects) {
            QCOMPARE(object.keys(), (QStringList{"alt", "class", "percentage", "text", "tooltip"}));
            // Half the allowance, below its first warned share: the class is the state alone.
            QCOMPARE(object.value(QStringLiteral("alt")), object.value(QStringLiteral("class")));
            // The allowance used: half of it before, a little more with the connection.
            QCOMPARE(object.value(QStringLiteral("percentage")).toInt(-1), 50);
            texts << object.value(QStringLiteral("text")).toString();
        }
        // Each change once, the seconds in order.
        int lastSecond = -1;
        int secondsLines = 0;
        for (const QJsonObject& object : objects) {
            // Strictly rising seconds rule out a line sent twice and a step back. A second may be
            // left out, as a line may come late.
            if (const int second = secondsShown(object); second >= 0) {
                QVERIFY2(second > lastSecond, qPrintable(texts.join(QLatin1Char('|'))));
                lastSecond = second;
                ++secondsLines;
            }
        }
        QVERIFY2(secondsLines >= 2, qPrintable(texts.join(QLatin1Char('|'))));
        // removeDuplicates() returns how many texts it took out, so 0 means that none came twice.
        // It changes the list, so it comes after the messages that print it.
        QCOMPARE(texts.removeDuplicates(), 0);
        // The prefix leaves one digit for the seconds, so the connection must last less than ten.
        // A longer wait between setting up the link and closing it would break this.
        QVERIFY(objects.last().value(QStringLiteral("text")).toString().startsWith(QLatin1String("Total 00:00:0")));

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        // The watch gets no signal of its own: it must notice that the program has gone and end
        // with success.
        QVERIFY2(watch.waitForFinished(5000), "the watch did not end with the program");
        QCOMPARE(watch.exitCode(), 0);
    }

    // No instance: exit 3 with the reason, whether there is a bus or none.
    void statusWithoutAnInstanceSaysSo_data() {
        QTest::addColumn<bool>("bus");
        QTest::addColumn<QString>("said");
        // Here the program does run, so the answer must name the missing bus and not a missing
        // program. The text stops at the bracket because only the beginning is compared; the other
        // row gives its whole line.
        QTest::newRow("no session bus, the program running") << false << "konnarit status: there is no session bus (";
        QTest::newRow("a session bus, no program") << true << "konnarit status: Konnarit is not running.\n";
    }
    void statusWithoutAnInstanceSaysSo() {
        QFETCH(bool, bus);
        QFETCH(QString, said);
        PrivateDisplay session;
        QString why;
        if (bus && !session.startSessionBus(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        const QProcessEnvironment environment =
            bus ? withBus(env.programEnvironment(), session.sessionBus()) : env.programEnvironment();
        QProcess program;
        if (!bus) {
            // It runs as before, and says once that it is not on a bus.
            QVERIFY(env.startProgram(program, environment, QProcess::SeparateChannels));
            // Without a bus the program cannot be asked whether it is up, so a file it writes in
            // its settings directory serves as the sign. Half a second later it must still be
            // running.
            QVERIFY(waitFor([&] { return QFile::exists(env.settingsDir() + QStringLiteral("/registry.txt")); }));
            QTest::qWait(500);
            QCOMPARE(program.state(), QProcess::Running);
        }
        QProcess status;
        status.setProcessEnvironment(environment);
        // Even with --watch the command must end instead of waiting for an instance to appear.
        status.start(TestEnv::programPath(), {QStringLiteral("status"), QStringLiteral("--watch")});
        QVERIFY(status.waitForFinished(10000));
        QCOMPARE(status.exitCode(), 3);
        // The reason goes to standard error alone, so a reader of the output is not handed a
        // message as if it were a status.
        QCOMPARE(status.readAllStandardOutput(), QByteArray());
        const QString error = QString::fromLocal8Bit(status.readAllStandardError());
        QVERIFY2(error.startsWith(said), qPrintable(error));
        if (!bus) {
            program.terminate();
            QVERIFY(program.waitForFinished(10000));
            QCOMPARE(program.exitCode(), 0);
            const QString told = QString::fromLocal8Bit(program.readAllStandardError());
            QCOMPARE(told.count(QStringLiteral("there is no session bus")), 1);
        }
    }

    void badOptionsAreUsageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        // The reason is the exact text between "konnarit status: " and the end of the first line;
        // the usage text must also appear in the output.
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'.";
        QTest::newRow("unknown format") << QStringList{"--format", "xml"} << "Unknown format 'xml': text or json.";
        QTest::newRow("format without a value") << QStringList{"--format"} << "Missing value after '--format'.";
        QTest::newRow("waybar with a format")
            << QStringList{"--waybar", "--format", "json"} << "--waybar has a form of its own; leave --format out.";
        QTest::newRow("an argument") << QStringList{"now"} << "Unexpected argument 'now'.";
    }
    // Neither a bus nor a program is started here. Exit code 2 instead of 3 therefore shows that
    // the options are judged before an instance is looked for.
    void badOptionsAreUsageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        TestEnv env;
        QProcess status;
        status.setProcessEnvironment(env.programEnvironment());
        status.start(TestEnv::programPath(), QStringList{QStringLiteral("status")} + arguments);
        QVERIFY(status.waitForFinished(10000));
        QCOMPARE(status.exitCode(), 2);
        const QString error = QString::fromLocal8Bit(status.readAllStandardError());
        QVERIFY2(error.startsWith(QStringLiteral("konnarit status: ") + reason + QLatin1Char('\n')), qPrintable(error));
        QVERIFY(error.contains(QLatin1String("Usage: konnarit status [options]")));
    }
};

// Builds a QCoreApplication, which gives the signals and processes their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestStatusBus)
#include "tst_StatusBus.moc"
