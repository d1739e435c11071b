// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryFile.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QStringDecoder>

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
    return platform::paths::currentDir() + QLatin1Char('/') + HistoryFileName;
}

bool historyFileExists() {
    return QFileInfo::exists(historyFilePath());
}

QStringList decodeLines(const QByteArray& bytes) {
    QByteArray data = bytes;
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);

    // The program writes UTF-8; a file edited by hand in a single-byte encoding is still read
    // whole (as Latin-1) rather than losing its characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = QString::fromLatin1(data);

    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QByteArray encodeLines(const QStringList& lines) {
    QByteArray data;
    for (const QString& line : lines) {
        data += line.toUtf8();
        data += "\r\n";
    }
    return data;
}

QStringList readHistoryFile() {
    return decodeLines(platform::readWholeFile(historyFilePath()));
}

void writeHistoryFile(const QStringList& lines) {
    platform::writeFileAtomically(historyFilePath(), encodeLines(lines));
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

} // namespace history
