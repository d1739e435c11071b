// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The history's lines in memory: every line keeps the bytes it was read with, over one buffer for
// the whole file. A line the program did not change is written back exactly as it was read (a line
// edited by hand in a single-byte encoding too), and years of connections cost little more than
// the file itself.

#include "logic/history/ByteScan.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace history {

class HistoryLineList {
public:
    HistoryLineList() = default;
    HistoryLineList(std::initializer_list<QString> lines);
    explicit HistoryLineList(const QStringList& lines);

    // A line ends at CR LF, a lone CR or a lone LF; a NUL is dropped from its line; a last line
    // without a line end counts unless it held NULs alone; a line end at the very end adds no
    // empty line.
    static HistoryLineList fromFileBytes(QByteArray data);
    // The same over bytes that `owner` keeps valid (a mapping of the file): the list and its copies
    // hold it, so the bytes live as long as any of them.
    static HistoryLineList fromFileBytes(QByteArray data, std::shared_ptr<const void> owner);
    // Every line followed by CR LF; no lines give no bytes.
    QByteArray toFileBytes() const;
    // The size of toFileBytes(), without making them.
    qint64 fileSize() const;

    qsizetype size() const {
        index();
        return m_spans.size();
    }
    qsizetype count() const { return size(); }
    // Any byte read but a NUL makes a line.
    bool isEmpty() const {
        if (m_indexed)
            return m_spans.empty();
        return std::all_of(m_read.cbegin(), m_read.cend(), [](char c) { return c == '\0'; });
    }
    // The text of a line: UTF-8, or Latin-1 where its bytes are not UTF-8.
    QString at(qsizetype i) const;
    QString value(qsizetype i) const; // empty past either end
    QString first() const;
    QString last() const { return at(size() - 1); }
    // The line's bytes as they will be written, without the line end.
    QByteArrayView bytesAt(qsizetype i) const {
        index();
        return view(m_spans[i]);
    }

    // Each line's bytes in order, with its index: f(qsizetype, QByteArrayView). Lines not indexed
    // yet are found on the way, and no index is made: a report or a tree goes through them once.
    template <typename F> void forEachLine(F&& f) const {
        if (!m_indexed) {
            walkBytes(m_read.constData(), m_read.size(), f);
            return;
        }
        qsizetype i = 0;
        m_spans.forEach([&](const Span& span) { f(i++, view(span)); });
    }

    // A run of whole lines, for walks that read the parts of a list apart (on threads of their
    // own): the parts of pieces() have every line once, in order, as forEachLine gives them.
    class Piece {
    public:
        // The index of the piece's first line; -1 while the lines are not indexed (the pieces
        // before this one have to be walked to know it).
        qsizetype firstLine() const { return m_indexed ? m_from : -1; }
        // f(qsizetype, QByteArrayView) for each line of the piece, indexes from 0 in the piece.
        template <typename F> void forEachLine(F&& f) const {
            if (!m_indexed) {
                walkBytes(m_list->m_read.constData() + m_from, m_to - m_from, f);
                return;
            }
            for (qsizetype i = m_from; i < m_to; ++i)
                f(i - m_from, m_list->view(m_list->m_spans[i]));
        }

    private:
        friend class HistoryLineList;
        Piece(const HistoryLineList* list, bool indexed, qsizetype from, qsizetype to)
            : m_list(list), m_indexed(indexed), m_from(from), m_to(to) {}
        const HistoryLineList* m_list;
        bool m_indexed; // m_from and m_to are indexes of lines; else places in the bytes read
        qsizetype m_from;
        qsizetype m_to;
    };
    // The lines in pieces of about `bytes` bytes of whole lines; none where nothing was read. The
    // pieces read the list, which must outlive them and stay as it is meanwhile.
    std::vector<Piece> pieces(qsizetype bytes) const;
    // The same from the end back, the last piece first: of about `first` bytes, each piece before
    // twice the one after it up to `largest`. A walk back that stops near the end, as most do, reads
    // little more than it needs.
    std::vector<Piece> piecesFromTheEnd(qsizetype first, qsizetype largest) const;

    void append(const QString& line);
    void append(const HistoryLineList& lines); // the lines' bytes as they are
    void append(const QStringList& lines);
    HistoryLineList& operator+=(const QString& line) {
        append(line);
        return *this;
    }
    HistoryLineList& operator+=(const HistoryLineList& lines) {
        append(lines);
        return *this;
    }
    HistoryLineList& operator+=(const QStringList& lines) {
        append(lines);
        return *this;
    }
    void clear();

    QStringList toStringList() const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QString;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QString;

        const_iterator() = default;
        const_iterator(const HistoryLineList* list, qsizetype index) : m_list(list), m_index(index) {}
        QString operator*() const { return m_list->at(m_index); }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++m_index;
            return old;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const HistoryLineList* m_list = nullptr;
        qsizetype m_index = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Lists are equal when their texts are.
    friend bool operator==(const HistoryLineList& a, const HistoryLineList& b);
    friend bool operator==(const HistoryLineList& a, const QStringList& b);

private:
    struct Span {
        qsizetype start; // in m_read, or m_read.size() plus the place in m_added
        qsizetype size;
    };
    // The spans in blocks of a fixed size: the table grows without copying itself or asking for
    // memory at every line, and holds no more than one block spare.
    class SpanTable {
    public:
        static constexpr qsizetype BlockBits = 12;
        static constexpr qsizetype BlockSize = qsizetype(1) << BlockBits;

        SpanTable() = default;
        SpanTable(const SpanTable& other) { *this = other; }
        SpanTable(SpanTable&& other) noexcept : m_blocks(std::move(other.m_blocks)), m_size(other.m_size) {
            other.m_size = 0;
        }
        SpanTable& operator=(const SpanTable& other) {
            if (this != &other) {
                clear();
                other.forEach([this](const Span& span) { push_back(span); });
            }
            return *this;
        }
        SpanTable& operator=(SpanTable&& other) noexcept {
            m_blocks = std::move(other.m_blocks);
            m_size = other.m_size;
            other.m_size = 0;
            return *this;
        }

        qsizetype size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        const Span& operator[](qsizetype i) const { return m_blocks[size_t(i >> BlockBits)][i & (BlockSize - 1)]; }
        void push_back(const Span& span) {
            const qsizetype at = m_size & (BlockSize - 1);
            if (at == 0)
                m_blocks.push_back(std::make_unique_for_overwrite<Span[]>(size_t(BlockSize)));
            m_blocks.back()[at] = span;
            ++m_size;
        }
        template <typename F> void forEach(F&& f) const {
            qsizetype left = m_size;
            for (const std::unique_ptr<Span[]>& block : m_blocks) {
                const qsizetype n = left < BlockSize ? left : BlockSize;
                for (qsizetype i = 0; i < n; ++i)
                    f(block[i]);
                left -= n;
            }
        }
        void clear() {
            std::vector<std::unique_ptr<Span[]>>().swap(m_blocks);
            m_size = 0;
        }

    private:
        std::vector<std::unique_ptr<Span[]>> m_blocks;
        qsizetype m_size = 0;
    };
    QByteArrayView view(const Span& span) const {
        if (span.start < m_read.size())
            return {m_read.constData() + span.start, span.size};
        return {m_added.constData() + (span.start - m_read.size()), span.size};
    }
    void appendBytes(QByteArrayView bytes);
    // Finds the lines of m_read on first use: the program reads the file at its start, and needs
    // only its first line until the history is shown or saved.
    void index() const {
        if (!m_indexed)
            makeIndex();
    }
    void makeIndex() const;
    // The lines of `n` bytes at `base` as forEachLine gives them, indexes from 0. A line with a NUL
    // is given without it, from a copy that lives as long as the walk.
    template <typename F> static void walkBytes(const char* base, qsizetype n, F& f) {
        std::vector<QByteArray> cleaned;
        qsizetype i = 0;
        splitLines(base, n, [&](qsizetype start, qsizetype end, bool nul, bool last) {
            QByteArrayView bytes(base + start, end - start);
            if (nul) {
                QByteArray copy = bytes.toByteArray();
                copy.replace('\0', QByteArrayView());
                if (last && copy.isEmpty())
                    return;
                cleaned.push_back(std::move(copy));
                bytes = cleaned.back();
            }
            f(i++, bytes);
        });
    }
    // The lines of `n` bytes at `base`, as the index finds them: f(start, end, hasNul, isLast) for
    // each, the line end left out.
    template <typename F> static void splitLines(const char* base, qsizetype n, F&& f) {
        qsizetype start = 0;
        qsizetype at = 0;
        bool nul = false;
        for (;;) {
            at = scan::findLineBreakOrNul(base, at, n);
            if (at == n) {
                if (start < n)
                    f(start, n, nul, true);
                break;
            }
            if (base[at] == '\0') {
                nul = true;
                ++at;
                continue;
            }
            f(start, at, nul, false);
            // CR LF, or a lone CR or LF.
            if (base[at] == '\r' && at + 1 < n && base[at + 1] == '\n')
                ++at;
            start = ++at;
            nul = false;
        }
    }

    // The file as read; line ends and dropped NULs stay in it, unreferenced.
    mutable QByteArray m_read;
    std::shared_ptr<const void> m_owner; // of m_read's bytes, when they are not its own
    QByteArray m_added;                  // lines appended since, kept apart so that an append never copies m_read
    mutable SpanTable m_spans;
    mutable bool m_indexed = true;
};

// The text of one line's bytes: UTF-8 when they are valid UTF-8, else Latin-1.
QString decodeLine(QByteArrayView bytes);

} // namespace history
