// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QString>

#include <memory>

class QPainter;

namespace platform {

namespace print {
class Job;
}

enum class FontStyle { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
Q_DECLARE_FLAGS(FontStyles, FontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(FontStyles)

// The canvas of a printer page: a font with face, size in points, style and colour, and text
// written at device positions from the top-left corner of the printable area.
class Canvas {
public:
    void setFont(const QFont& font);
    QFont font() const { return m_font; }
    void setFontName(const QString& face);
    void setFontSize(int points);
    void setFontStyle(FontStyles style);
    void setFontColor(const QColor& color);

    // The position is the top-left corner of the text's cell, not its baseline.
    void textOut(int x, int y, const QString& text);
    // In device units, in the font as it is now; 0 before the first page.
    int textWidth(const QString& text) const;
    int ascent() const;

private:
    friend class Printer;
    void apply();

    QPainter* m_painter = nullptr;
    QFont m_font;
    QColor m_color = Qt::black;
};

// Where a job goes: the system's default print queue, or a PDF file at a resolution.
struct PrintOutput {
    QString pdfFile; // empty: the system's default queue
    int dotsPerInch = 0;

    static PrintOutput systemQueue() { return {}; }
    static PrintOutput pdf(const QString& file, int dotsPerInch) { return {file, dotsPerInch}; }
    bool isPdf() const { return !pdfFile.isEmpty(); }
};

// The current printer: the system's default print queue, used without a dialog, unless its
// owner names a PDF file instead. One object is one job; a job left open is closed when the
// object goes (Qt's queue engine cannot withdraw it, so what was drawn goes out). Qt's printer is
// loaded with the printing module when the first job begins (PrintModule.h).
class Printer {
public:
    explicit Printer(PrintOutput output = PrintOutput::systemQueue());
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // The name under which the job is listed in the queue.
    void setTitle(const QString& title);

    // Begins the job on its first page, page number 1. Raises PrinterError naming the queue
    // (or saying there is none) and the reason.
    void beginDoc();
    void newPage();
    // Hands the job to the queue; raises PrinterError when the queue refuses it.
    void endDoc();

    bool printing() const { return m_painter != nullptr; }
    int pageNumber() const { return m_page; }
    // Dots per inch of the queue, known once the job has begun.
    int resolution() const;
    QString queue() const { return m_queue; }
    Canvas& canvas() { return m_canvas; }

private:
    [[noreturn]] void fail(const QString& reason) const;

    PrintOutput m_output;
    std::unique_ptr<print::Job> m_job;
    std::unique_ptr<QPainter> m_painter;
    Canvas m_canvas;
    QString m_title;
    QString m_queue;
    int m_page = 0;
};

} // namespace platform
