// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StatusCommand.h"

#include "logic/allowance/Allowance.h"
#include "logic/status/StatusFormat.h"
#include "logic/status/StatusSnapshot.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDateTime>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int UsageError = 2;
constexpr int NothingToTalkTo = 3;

enum class Form { Text, Json, Waybar };

void say(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    // Read line by line through a pipe, by a panel: each line goes at once.
    std::fflush(stream);
}

// The allowance's first warned share, where a panel's module turns "warning": the bus carries the
// period's figures but not the shares, which only the user's settings file holds. Read once.
int firstWarn() {
    static const int first = [] {
        const QList<int> warn = allowance::readAllowance(QStringLiteral("Monitor.ini")).warn;
        return warn.isEmpty() ? 80 : warn.first();
    }();
    return first;
}

QString render(const status::StatusSnapshot& snapshot, Form form) {
    switch (form) {
    case Form::Text:
        return status::statusLine(snapshot);
    case Form::Json:
        return QString::fromUtf8(QJsonDocument(status::statusJson(snapshot)).toJson(QJsonDocument::Compact));
    case Form::Waybar:
        return QString::fromUtf8(
            QJsonDocument(status::waybarJson(snapshot, firstWarn())).toJson(QJsonDocument::Compact));
    }
    return {};
}

// Follows the instance's PropertiesChanged and prints a line whenever what it prints changes.
// The elapsed time changes every second and is not signalled: while a connection is timed, it
// is counted here from the connection's start, and the line printed again as its second turns.
class Follower : public QObject {
    Q_OBJECT
public:
    Follower(status::StatusSnapshot snapshot, Form form) : m_snapshot(std::move(snapshot)), m_form(form) {
        m_second.setSingleShot(true);
        m_second.setTimerType(Qt::PreciseTimer);
        connect(&m_second, &QTimer::timeout, this, [this] { print(); });
    }

    // Takes the elapsed time from the clock while a connection is timed, prints the line when it
    // changed, and waits for the next second while one is timed.
    void print() {
        const QDateTime now = QDateTime::currentDateTime();
        if (m_snapshot.connectionStart != m_startText) {
            m_startText = m_snapshot.connectionStart;
            m_start = QDateTime::fromString(m_startText, Qt::ISODate);
        }
        const bool timed = m_start.isValid() && m_snapshot.state == QLatin1String("logging");
        if (timed)
            m_snapshot.elapsed = std::max<qint64>(0, m_start.secsTo(now));
        const QString line = render(m_snapshot, m_form);
        if (line != m_printed) {
            m_printed = line;
            say(stdout, line + QLatin1Char('\n'));
        }
        if (!timed) {
            m_second.stop();
            return;
        }
        // A little after the turn of the second, so that the second read then is the new one.
        const qint64 intoSecond = now.toMSecsSinceEpoch() % 1000;
        m_second.start(int(1000 - intoSecond) + 20);
    }
    status::StatusSnapshot& snapshot() { return m_snapshot; }

public Q_SLOTS:
    void propertiesChanged(const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.value(0).toString() != status::StatusInterface)
            return;
        m_snapshot.update(qdbus_cast<QVariantMap>(arguments.value(1)));
        print();
    }

private:
    status::StatusSnapshot m_snapshot;
    Form m_form;
    QString m_printed;
    QTimer m_second;
    QString m_startText;
    QDateTime m_start;
};

} // namespace

int runStatusCommand(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeAt(1);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the state of the running Konnarit."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("text (one line, as the window shows it; the default) or json "
                                                   "(every property as one object)."),
                                    QStringLiteral("form"), QStringLiteral("text"));
    const QCommandLineOption watch(QStringLiteral("watch"),
                                   QStringLiteral("Print a line at the start and at every change (JSON unless "
                                                  "--format text), until the program ends."));
    const QCommandLineOption waybar(QStringLiteral("waybar"),
                                    QStringLiteral("Print the objects a Waybar custom module with "
                                                   "\"return-type\": \"json\" reads: text, tooltip, alt (the "
                                                   "state), class (the state, and warning or critical near "
                                                   "the allowance's limit) and percentage."));
    parser.addOptions({help, format, watch, waybar});
    const QString usage = QStringLiteral("Usage: konnarit status [options]\n") +
                          parser.helpText().section(QLatin1Char('\n'), 1) +
                          QStringLiteral("\nExit status: 0, 2 for a bad option, 3 when Konnarit is not running.\n");
    auto usageError = [&usage](const QString& reason) {
        say(stderr, QStringLiteral("konnarit status: %1\n").arg(reason) + usage);
        return UsageError;
    };
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(help)) {
        say(stdout, usage);
        return 0;
    }
    const QString formName = parser.value(format);
    if (formName != QLatin1String("text") && formName != QLatin1String("json"))
        return usageError(QStringLiteral("Unknown format '%1': text or json.").arg(formName));
    if (parser.isSet(waybar) && parser.isSet(format))
        return usageError(QStringLiteral("--waybar has a form of its own; leave --format out."));
    const Form form = parser.isSet(waybar) ? Form::Waybar
                      : formName == QLatin1String("json") || (parser.isSet(watch) && !parser.isSet(format))
                          ? Form::Json
                          : Form::Text;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        say(stderr, QStringLiteral("konnarit status: there is no session bus (%1), so no running Konnarit can be "
                                   "reached.\n")
                        .arg(bus.lastError().message()));
        return NothingToTalkTo;
    }
    const auto notRunning = [] {
        say(stderr, QStringLiteral("konnarit status: Konnarit is not running.\n"));
        return NothingToTalkTo;
    };

    // Subscribed before the first read, so that no change falls between the two.
    Follower follower({}, form);
    QDBusServiceWatcher gone(status::StatusBusName, bus, QDBusServiceWatcher::WatchForUnregistration);
    if (parser.isSet(watch)) {
        bus.connect(status::StatusBusName, status::StatusObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("PropertiesChanged"), &follower, SLOT(propertiesChanged(QDBusMessage)));
        QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &app, [] { QCoreApplication::exit(0); });
    }
    if (!bus.interface()->isServiceRegistered(status::StatusBusName))
        return notRunning();
    QDBusMessage getAll =
        QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    getAll << status::StatusInterface;
    const QDBusMessage reply = bus.call(getAll, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (!bus.interface()->isServiceRegistered(status::StatusBusName))
            return notRunning();
        say(stderr, QStringLiteral("konnarit status: Konnarit did not answer: %1\n").arg(reply.errorMessage()));
        return NothingToTalkTo;
    }
    follower.snapshot() = status::StatusSnapshot::fromProperties(qdbus_cast<QVariantMap>(reply.arguments().value(0)));
    follower.print();
    if (!parser.isSet(watch))
        return 0;
    // It may have ended between the subscription and the first read.
    if (!bus.interface()->isServiceRegistered(status::StatusBusName))
        return 0;
    // The bytes are read from the line only for those who show them (the JSON and Waybar's
    // tooltip do, the text line does not), for as long as the caller is on the bus.
    if (form != Form::Text)
        bus.asyncCall(QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath,
                                                     status::StatusInterface, QStringLiteral("WatchCounters")));
    return QCoreApplication::exec();
}

#include "StatusCommand.moc"
