// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportInputs.h"

#include "app/ReportOptions.h"
#include "app/ReportPrint.h"
#include "logic/history/HistoryFile.h"
#include "logic/history/LastHistory.h"
#include "logic/status/StatusSnapshot.h"
#include "platform/Errors.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>

namespace reportcmd {

namespace {

// The history is never larger than this (as the program reads it).
constexpr qint64 MaxHistoryBytes = qint64(1) << 30;

// The history the running instance writes, as it tells on the session bus; empty when none runs
// or it does not answer in time.
QString runningInstanceHistory() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(status::StatusBusName))
        return {};
    QDBusMessage get =
        QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << status::StatusInterface << QStringLiteral("HistoryFile");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    const QString path = qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant().toString();
    return QDir::isAbsolutePath(path) ? path : QString();
}

// The volumes recorded beside the history, where there are any; a broken line of them is named
// and counts for nothing, as in the program.
void readVolumes(const QString& historyPath, Inputs& inputs) {
    const qsizetype slash = historyPath.lastIndexOf(QLatin1Char('/'));
    inputs.usagePath = historyPath.left(slash + 1) + usage::UsageFileName;
    inputs.usageFile = platform::mapRegularFile(inputs.usagePath, MaxHistoryBytes);
    if (inputs.usageFile.status == platform::RegularFile::Status::Read) {
        inputs.usageLines = usage::UsageList::fromFileBytes(inputs.usageFile.data);
        for (const usage::UsageList::BrokenLine& broken : inputs.usageLines.brokenLines()) {
            printError(QStringLiteral("%1:%2: %3; the line is skipped.")
                           .arg(inputs.usagePath, QString::number(broken.number), broken.reason));
            inputs.status = Partial;
        }
        inputs.volumes = inputs.usageLines.match(inputs.lines);
        inputs.lookup = [&volumes = inputs.volumes](qsizetype line) { return volumes.of(line); };
    } else if (inputs.usageFile.status == platform::RegularFile::Status::Unreadable) {
        printError(QStringLiteral("Cannot read the volumes \"%1\": %2")
                       .arg(inputs.usagePath, platform::asSentence(inputs.usageFile.problem)));
        inputs.status = Partial;
    }
}

} // namespace

bool sameFile(const QString& a, const QString& b) {
    const QFileInfo first(a), second(b);
    if (!first.exists() || !second.exists())
        return first.absoluteFilePath() == second.absoluteFilePath();
    return first.canonicalFilePath() == second.canonicalFilePath();
}

QString chooseHistory() {
    const QString here = history::HistoryFileName;
    QString path = runningInstanceHistory();
    QString whose = QStringLiteral("the running Konnarit's history");
    if (path.isEmpty()) {
        path = history::lastHistoryPath().value_or(QString());
        whose = QStringLiteral("the history Konnarit last used");
    }
    if (path.isEmpty() || sameFile(path, here))
        return here;
    printError(QStringLiteral("Reading %1, \"%2\".").arg(whose, path));
    return path;
}

std::optional<int> readInputs(const Options& options, bool chosen, Inputs& inputs) {
    inputs.file = platform::mapRegularFile(options.file, MaxHistoryBytes);
    const platform::MappedRegularFile& file = inputs.file;
    // The program's own history before its first connection: a report of nothing, told in one
    // line (on standard error where a document for scripts or a chart follows, or the period or a
    // check, which the first connection counts in while it runs).
    if (chosen && file.status == platform::RegularFile::Status::Missing) {
        const QString nothing = QStringLiteral("No connection is recorded yet in \"%1\".").arg(options.file);
        if (options.format == Format::Text && options.chart.isEmpty() && !options.period && !options.check) {
            print(stdout, (nothing + QLatin1Char('\n')).toUtf8());
            return std::fflush(stdout) == 0 ? Done : Partial;
        }
        printError(nothing);
    } else if (file.status != platform::RegularFile::Status::Read) {
        printError(QStringLiteral("Cannot read the history \"%1\": %2")
                       .arg(options.file, file.status == platform::RegularFile::Status::Missing
                                              ? QStringLiteral("There is no such file.")
                                              : platform::asSentence(file.problem)));
        return options.check ? NothingToCheck : Partial;
    }
    inputs.lines = history::HistoryLineList::fromFileBytes(file.data);
    readVolumes(options.file, inputs);
    return std::nullopt;
}

} // namespace reportcmd
