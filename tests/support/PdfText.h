// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A printed PDF read back with poppler's tools: its pages as laid-out text and its words with
// their boxes in points from the page's top-left corner.

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// Poppler's command-line tools run over a finished PDF and their printed output is cut into pages,
// words and facts that a test can compare. Everything is static and keeps nothing between calls,
// so each call starts a tool again on the file. available() belongs first, because the later calls
// do not report a missing tool, only an empty or negative result. words() yields the list that
// find() then searches.
struct PdfWord {
    int page; // 1-based
    QRectF box;
    QString text;
};

class PdfText {
public:
    static bool available(QString* why) {
        for (const char* tool : {"pdftotext", "pdfinfo"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                *why = QStringLiteral("%1 is not installed (./test installs poppler-utils)").arg(QLatin1String(tool));
                return false;
            }
        }
        return true;
    }

    static int pageCount(const QString& pdf) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
                .match(run(QStringLiteral("pdfinfo"), {pdf}));
        // -1 stands for no "Pages:" line in the output, as when pdfinfo could not read the file,
        // so it differs from any real count.
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    static QString info(const QString& pdf) { return run(QStringLiteral("pdfinfo"), {pdf}); }
    static QString fonts(const QString& pdf) { return run(QStringLiteral("pdffonts"), {pdf}); }

    // One text a page, as `pdftotext -layout` lays it out.
    static QStringList layoutPages(const QString& pdf) {
        QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                                .split(QLatin1Char('\f'));
        // pdftotext ends each page with a form feed, so two pages "A\fB\f" split into "A", "B" and
        // an empty piece, which is dropped here. Only one piece goes: a blank last page keeps its
        // entry.
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }

    static QList<PdfWord> words(const QString& pdf) {
        QList<PdfWord> words;
        const QString xml = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        // The first alternative matches the start of a page element and the second a whole word,
        // so one pass meets both in document order.
        const QRegularExpression word(QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                                                     "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        int page = 0;
        for (auto it = word.globalMatch(xml); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(0).startsWith(QStringLiteral("<page"))) {
                // Words carry no page number of their own: after the second page tag the counter
                // is 2, and the words up to the next tag get page 2.
                ++page;
                continue;
            }
            words.append({page,
                          QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                 QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                          m.captured(5)});
        }
        return words;
    }

    // The first word of that text on that page; a null box when there is none.
    static PdfWord find(const QList<PdfWord>& words, int page, const QString& text) {
        for (const PdfWord& w : words) {
            if (w.page == page && w.text == text)
                return w;
        }
        return {page, QRectF(), text};
    }

private:
    // Gives only the standard output and does not look at the exit status: a tool that cannot
    // start yields an empty string, which the callers turn into -1 or an empty list.
    static QString run(const QString& tool, const QStringList& arguments) {
        QProcess process;
        process.start(tool, arguments);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
};
