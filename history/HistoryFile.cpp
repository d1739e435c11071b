// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryFile.h"

#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace history {

// Keeps the history as a text file in the current directory and takes its lines apart. Reading
// goes from the path through the whole file's bytes to decoded lines, and writing goes back the
// same way and replaces the file atomically. A line holds start, end, duration and connection with
// two blanks between them, because the date and time texts have single blanks inside. With no
// current directory the path is empty, which reading and writing turn into an exception.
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

// The program writes UTF-8; a line edited by hand in a single-byte encoding is still read whole
// (as Latin-1) rather than losing its characters, and the lines around it keep theirs.
QString decodeLine(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

const QString NoWorkingDirectory = QStringLiteral("The working directory no longer exists.");

} // namespace

// The first NUL ends the text. CR LF, a lone CR and a lone LF each end one line, so "a\r\n\r\nb"
// gives "a", "" and "b".
QStringList decodeLines(const QByteArray& bytes) {
    QByteArrayView data(bytes);
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data = data.first(nul);

    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(decodeLine(data.sliced(start, i - start)));
        if (c == '\r' && i + 1 < n && data.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // A last line without a line end is kept, while a file that ends in one gets no extra empty
    // line.
    if (start < n)
        lines.append(decodeLine(data.sliced(start)));
    return lines;
}

// The last line gets its CR LF too, so decodeLines gives back the same count of lines, empty ones
// included.
QByteArray encodeLines(const QStringList& lines) {
    QByteArray data;
    for (const QString& line : lines) {
        data += line.toUtf8();
        data += "\r\n";
    }
    return data;
}

QStringList readHistoryFile() {
    const QString path = historyFilePath();
    if (path.isEmpty())
        throw platform::FileOpenError(HistoryFileName, NoWorkingDirectory);
    return decodeLines(platform::readWholeFile(path));
}

void writeHistoryFile(const QStringList& lines) {
    const QString path = historyFilePath();
    if (path.isEmpty())
        throw platform::FileCreateError(HistoryFileName, NoWorkingDirectory);
    platform::writeFileAtomically(path, encodeLines(lines));
}

// The blank is not part of the result; text without one gives an empty string, not the whole text.
QString FindMot(const QString& text) {
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : text.left(blank);
}

// Drops start and end, then takes the eight characters of an hh:mm:ss duration without checking
// them; a shorter rest comes back as it is.
QString GetDayTime(const QString& line) {
    QString rest = line;
    takeField(rest);
    takeField(rest);
    return rest.left(8);
}

// The connection is all that is left after three fields, so a name with two blanks inside stays
// whole. A line with no separator loses three characters: "abcd" gives three empty fields and the
// connection "d".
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

} // namespace history
