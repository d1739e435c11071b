// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/HistoryFile.h"

#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"

#include <QFileInfo>

namespace history {

const QString HistoryFileName = QStringLiteral("Monitor.log");

namespace {

const QString Separator = QStringLiteral("  ");

// Removes the text up to and including the next two-blank separator and gives what stood
// before it; with no separator left the field is empty and one character goes.
QString takeField(QString& rest) {
    const qsizetype at = rest.indexOf(Separator);
    if (at < 0) {
        rest.remove(0, 1);
        return {};
    }
    const QString field = rest.left(at);
    rest.remove(0, at + Separator.size());
    return field;
}

} // namespace

QString historyFilePath() {
    const QString dir = platform::paths::currentDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + HistoryFileName;
}

bool historyFileExists() {
    const QString path = historyFilePath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

namespace {

const QString NoWorkingDirectory = QStringLiteral("The working directory no longer exists.");

} // namespace

// Far more than a lifetime of connections; a larger file is not the program's and is not read.
const qint64 MaxHistoryBytes = qint64(1) << 30;

QStringList decodeLines(const QByteArray& data) {
    return HistoryLineList::fromFileBytes(data).toStringList();
}

QByteArray encodeLines(const QStringList& lines) {
    return HistoryLineList(lines).toFileBytes();
}

HistoryLineList readHistoryFile() {
    const QString path = historyFilePath();
    if (path.isEmpty())
        throw platform::FileOpenError(HistoryFileName, NoWorkingDirectory);
    return HistoryLineList::fromFileBytes(platform::readWholeFile(path, {}, MaxHistoryBytes));
}

void writeHistoryFile(const HistoryLineList& lines) {
    const QString path = historyFilePath();
    if (path.isEmpty())
        throw platform::FileCreateError(HistoryFileName, NoWorkingDirectory);
    // Never a file the next read would refuse: the new lines stay unsaved, for the rescue at exit.
    if (lines.fileSize() > MaxHistoryBytes)
        throw HistoryFullError(path, QStringLiteral("It would grow past 1 GiB, the most that is read back; move "
                                                    "the old history aside (the help tells how)"));
    platform::writeFileAtomically(path, lines.toFileBytes());
}

QString FindMot(const QString& text) {
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : text.left(blank);
}

QString GetDayTime(const QString& line) {
    QString rest = line;
    takeField(rest);
    takeField(rest);
    return rest.left(8);
}

HistoryFields splitHistoryLine(const QString& line) {
    QString rest = line;
    HistoryFields fields;
    fields.start = takeField(rest);
    fields.end = takeField(rest);
    fields.duration = takeField(rest);
    fields.connection = rest;
    return fields;
}

QString buildHistoryLine(platform::TDateTime start, platform::TDateTime end, const QString& connection) {
    return platform::dateTimeText(start) + Separator + platform::dateTimeText(end) + Separator +
           platform::clockText(end - start) + Separator + connection;
}

QString buildHistoryLine(platform::TDateTime start, platform::TDateTime end, std::int64_t seconds,
                         const QString& connection) {
    const std::int64_t ofDay = (seconds % 86400 + 86400) % 86400;
    return platform::dateTimeText(start) + Separator + platform::dateTimeText(end) + Separator +
           platform::clockText(double(ofDay) / 86400.0) + Separator + connection;
}

} // namespace history
