// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryLines.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace history {

namespace {

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

qsizetype countLineFeeds(const char* data, qsizetype size) {
    qsizetype lines = 0;
    const char* end = data + size;
    while (const void* lf = std::memchr(data, '\n', size_t(end - data))) {
        ++lines;
        data = static_cast<const char*>(lf) + 1;
    }
    return lines;
}

} // namespace

// The program writes UTF-8; a line edited by hand in a single-byte encoding is still read whole
// (as Latin-1) rather than losing its characters, and the lines around it keep theirs.
QString decodeLine(QByteArrayView bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

HistoryLineList::HistoryLineList(std::initializer_list<QString> lines) {
    for (const QString& line : lines)
        append(line);
}

HistoryLineList::HistoryLineList(const QStringList& lines) {
    append(lines);
}

HistoryLineList HistoryLineList::fromFileBytes(QByteArray data) {
    HistoryLineList list;
    const qsizetype n = data.size();
    const bool hasNul = data.contains('\0');
    char* base = data.data();
    // Counted first, so that the table is made once at its size: it is most of what the lines
    // cost beyond the file's own bytes.
    list.m_spans.reserve(size_t(countLineFeeds(base, n) + 1));
    qsizetype start = 0;
    while (start < n) {
        const char* lf = static_cast<const char*>(std::memchr(base + start, '\n', size_t(n - start)));
        const qsizetype segmentEnd = lf ? lf - base : n;
        const char* cr = static_cast<const char*>(std::memchr(base + start, '\r', size_t(segmentEnd - start)));
        qsizetype lineEnd = segmentEnd;
        qsizetype next = lf ? segmentEnd + 1 : n;
        if (cr) {
            // CR LF, or a lone CR that ends the line on its own.
            lineEnd = cr - base;
            if (lineEnd + 1 != segmentEnd)
                next = lineEnd + 1;
        }
        qsizetype size = lineEnd - start;
        // A NUL is taken out of its line and reading goes on: it must not cost the lines after it.
        if (hasNul)
            size = std::remove(base + start, base + lineEnd, '\0') - (base + start);
        list.m_spans.push_back({start, size});
        start = next;
    }
    list.m_read = std::move(data);
    return list;
}

QByteArray HistoryLineList::toFileBytes() const {
    qsizetype total = 0;
    for (const Span& span : m_spans)
        total += span.size + 2;
    QByteArray data(total, Qt::Uninitialized);
    char* out = data.data();
    for (qsizetype i = 0; i < size(); ++i) {
        const QByteArrayView bytes = bytesAt(i);
        if (!bytes.isEmpty())
            std::memcpy(out, bytes.data(), size_t(bytes.size()));
        out += bytes.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    return data;
}

QByteArrayView HistoryLineList::bytesAt(qsizetype i) const {
    const Span& span = m_spans[size_t(i)];
    if (span.start < m_read.size())
        return {m_read.constData() + span.start, span.size};
    return {m_added.constData() + (span.start - m_read.size()), span.size};
}

QString HistoryLineList::at(qsizetype i) const {
    return decodeLine(bytesAt(i));
}

QString HistoryLineList::value(qsizetype i) const {
    return i >= 0 && i < size() ? at(i) : QString();
}

void HistoryLineList::appendBytes(QByteArrayView bytes) {
    m_spans.push_back({m_read.size() + m_added.size(), bytes.size()});
    m_added.append(bytes);
}

void HistoryLineList::append(const QString& line) {
    appendBytes(line.toUtf8());
}

void HistoryLineList::append(const HistoryLineList& lines) {
    if (&lines == this) {
        const HistoryLineList copy = lines;
        append(copy);
        return;
    }
    for (qsizetype i = 0; i < lines.size(); ++i)
        appendBytes(lines.bytesAt(i));
}

void HistoryLineList::append(const QStringList& lines) {
    for (const QString& line : lines)
        append(line);
}

void HistoryLineList::clear() {
    m_read.clear();
    m_added.clear();
    m_spans.clear();
    m_spans.shrink_to_fit();
}

QStringList HistoryLineList::toStringList() const {
    QStringList lines;
    lines.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        lines.append(at(i));
    return lines;
}

bool operator==(const HistoryLineList& a, const HistoryLineList& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.bytesAt(i) != b.bytesAt(i) && a.at(i) != b.at(i))
            return false;
    }
    return true;
}

bool operator==(const HistoryLineList& a, const QStringList& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

} // namespace history
