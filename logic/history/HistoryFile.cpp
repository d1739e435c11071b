// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryFile.h"

#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"
#include "platform/storage/RegularFile.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

namespace {

// The reason a read that did not give the file raises.
[[noreturn]] void refuseRead(const QString& path, const platform::RegularFile& file) {
    if (file.status == platform::RegularFile::Status::Missing)
        throw platform::FileOpenError(path, QString::fromLocal8Bit(std::strerror(ENOENT)));
    throw platform::FileOpenError(path, file.problem);
}

// Enough of the file for the start's hint: a date comes first on a line.
constexpr qint64 FirstLineBytes = 64 * 1024;

} // namespace

HistoryLineList mapHistoryFile() {
    const QString path = historyFilePath();
    if (path.isEmpty())
        throw platform::FileOpenError(HistoryFileName, NoWorkingDirectory);
    platform::MappedRegularFile file = platform::mapRegularFile(path, MaxHistoryBytes);
    if (file.status != platform::RegularFile::Status::Read)
        refuseRead(path, file);
    return HistoryLineList::fromFileBytes(std::move(file.data), std::move(file.mapping));
}

std::optional<QString> readFirstHistoryLine() {
    const QString path = historyFilePath();
    if (path.isEmpty())
        throw platform::FileOpenError(HistoryFileName, NoWorkingDirectory);
    const platform::RegularFile file = platform::readRegularFileHead(path, MaxHistoryBytes, FirstLineBytes);
    if (file.status != platform::RegularFile::Status::Read)
        refuseRead(path, file);
    // A first line longer than what was read is cut there: its date is at its start.
    const HistoryLineList head = HistoryLineList::fromFileBytes(file.data);
    if (head.isEmpty())
        return std::nullopt;
    return head.first();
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

QString durationFieldText(std::int64_t seconds) {
    if (seconds >= 0 && seconds < 86400)
        return platform::clockText(double(seconds) / 86400.0);
    // A day or more: the true length, the hours as many digits as they take.
    const std::int64_t length = std::max<std::int64_t>(0, seconds);
    const QChar separator = platform::formatSettings().timeSeparator;
    return QStringLiteral("%1%2%3%4%5")
        .arg(length / 3600, 2, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(length / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(length % 60, 2, 10, QLatin1Char('0'));
}

QString buildHistoryLine(platform::TDateTime start, platform::TDateTime end, std::int64_t seconds,
                         const QString& connection) {
    return platform::dateTimeText(start) + Separator + platform::dateTimeText(end) + Separator +
           durationFieldText(seconds) + Separator + connection;
}

std::optional<std::int64_t> longDurationSeconds(const QString& line, QChar separator) {
    QString rest = line;
    takeField(rest);
    takeField(rest);
    const qsizetype end = rest.indexOf(Separator);
    const QStringView field = end < 0 ? QStringView(rest) : QStringView(rest).left(end);
    // Hours of at least two digits, then minutes and seconds of two digits each.
    const qsizetype hourDigits = field.size() - 6;
    if (hourDigits < 2 || hourDigits > 12 || field.at(hourDigits) != separator || field.at(hourDigits + 3) != separator)
        return std::nullopt;
    const auto number = [&field](qsizetype from, qsizetype count) -> std::optional<std::int64_t> {
        std::int64_t value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = field.at(i).unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const auto hours = number(0, hourDigits);
    const auto minutes = number(hourDigits + 1, 2);
    const auto secs = number(hourDigits + 4, 2);
    if (!hours || !minutes || !secs || *hours < 24 || *minutes > 59 || *secs > 59)
        return std::nullopt;
    return *hours * 3600 + *minutes * 60 + *secs;
}

} // namespace history
