// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryLines.h"

#include "logic/history/ByteScan.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace history {

// The program writes UTF-8; a line edited by hand in a single-byte encoding is still read whole
// (as Latin-1) rather than losing its characters, and the lines around it keep theirs.
QString decodeLine(QByteArrayView bytes) {
    if (scan::isAscii(bytes.data(), bytes.size()))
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
    list.m_read = std::move(data);
    list.m_indexed = list.m_read.isEmpty();
    return list;
}

HistoryLineList HistoryLineList::fromFileBytes(QByteArray data, std::shared_ptr<const void> owner) {
    HistoryLineList list = fromFileBytes(std::move(data));
    list.m_owner = std::move(owner);
    return list;
}

void HistoryLineList::makeIndex() const {
    m_indexed = true;
    splitLines(m_read.constData(), m_read.size(), [this](qsizetype start, qsizetype end, bool nul, bool last) {
        qsizetype size = end - start;
        // A NUL is taken out of its line and reading goes on: it must not cost the lines after it.
        if (nul) {
            // Scanned on in the bytes as read, which the removal leaves alone past this line.
            char* bytes = m_read.data();
            size = std::remove(bytes + start, bytes + end, '\0') - (bytes + start);
            // The NULs a crashed file system leaves at the end are no line, as a line end there
            // adds none.
            if (last && size == 0)
                return;
        }
        m_spans.push_back({start, size});
    });
}

std::vector<HistoryLineList::Piece> HistoryLineList::pieces(qsizetype bytes) const {
    std::vector<Piece> made;
    bytes = std::max<qsizetype>(bytes, 1);
    if (m_indexed) {
        // As many lines a piece as the bytes of an average line make.
        const qsizetype n = m_spans.size();
        const qsizetype total = m_read.size() + m_added.size();
        const qsizetype perPiece = std::max<qsizetype>(1, n > 0 ? bytes / std::max<qsizetype>(1, total / n) : 1);
        for (qsizetype from = 0; from < n; from += perPiece)
            made.push_back(Piece(this, true, from, std::min(n, from + perPiece)));
        return made;
    }
    // Cut only after a LF: it ends a line whether a CR stands before it or not, so every piece
    // splits into the lines the whole would, and only the last piece can end without a line end.
    const char* base = m_read.constData();
    const qsizetype n = m_read.size();
    qsizetype from = 0;
    while (from < n) {
        qsizetype to = n;
        if (n - from > bytes) {
            const qsizetype lf = scan::findByte(base, from + bytes - 1, n, '\n');
            to = lf < 0 ? n : lf + 1;
        }
        made.push_back(Piece(this, false, from, to));
        from = to;
    }
    return made;
}

std::vector<HistoryLineList::Piece> HistoryLineList::piecesFromTheEnd(qsizetype first, qsizetype largest) const {
    std::vector<Piece> made;
    qsizetype size = std::max<qsizetype>(first, 1);
    largest = std::max(largest, size);
    if (m_indexed) {
        const qsizetype n = m_spans.size();
        const qsizetype total = m_read.size() + m_added.size();
        const qsizetype lineBytes = n > 0 ? std::max<qsizetype>(1, total / n) : 1;
        for (qsizetype to = n; to > 0;) {
            const qsizetype from = std::max<qsizetype>(0, to - std::max<qsizetype>(1, size / lineBytes));
            made.push_back(Piece(this, true, from, to));
            to = from;
            size = std::min(largest, size * 2);
        }
        return made;
    }
    // Cut only after a LF, as pieces() cuts: after the last one at least `size` bytes back.
    const std::string_view bytes(m_read.constData(), size_t(m_read.size()));
    for (qsizetype to = m_read.size(); to > 0;) {
        qsizetype from = 0;
        if (to - size > 0) {
            const size_t lf = bytes.rfind('\n', size_t(to - size - 1));
            from = lf == std::string_view::npos ? 0 : qsizetype(lf) + 1;
        }
        made.push_back(Piece(this, false, from, to));
        to = from;
        size = std::min(largest, size * 2);
    }
    return made;
}

QString HistoryLineList::first() const {
    if (m_indexed)
        return at(0);
    // The first line alone, as the index would find it.
    const char* base = m_read.constData();
    qsizetype end = 0;
    while ((end = scan::findLineBreakOrNul(base, end, m_read.size())) < m_read.size() && base[end] == '\0')
        ++end;
    QByteArray line(base, end);
    line.replace('\0', QByteArrayView());
    return decodeLine(line);
}

qint64 HistoryLineList::fileSize() const {
    index();
    qint64 total = 0;
    m_spans.forEach([&total](const Span& span) { total += span.size + 2; });
    return total;
}

QByteArray HistoryLineList::toFileBytes() const {
    QByteArray data(qsizetype(fileSize()), Qt::Uninitialized);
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

QString HistoryLineList::at(qsizetype i) const {
    return decodeLine(bytesAt(i));
}

QString HistoryLineList::value(qsizetype i) const {
    return i >= 0 && i < size() ? at(i) : QString();
}

void HistoryLineList::appendBytes(QByteArrayView bytes) {
    index();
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
    m_owner.reset();
    m_added.clear();
    m_spans.clear();
    m_indexed = true;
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
