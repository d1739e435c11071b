// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Printer.h"

#include "platform/Errors.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>
#include <dlfcn.h>

#include <type_traits>

namespace platform {

namespace {

// The print server's library, looked up when a report is printed rather than linked: linked, it
// brings its TLS and Kerberos libraries into every start of the program, some 3 MB. Qt's print
// plugin loads the same library, so both share its state, the last error among it.
struct CupsCalls {
    decltype(&cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&cupsGetOption) getOption = nullptr;
    decltype(&cupsFreeDests) freeDests = nullptr;
    decltype(&cupsLastError) lastError = nullptr;
    decltype(&cupsLastErrorString) lastErrorString = nullptr;
};

const CupsCalls* cups() {
    static const CupsCalls calls = [] {
        CupsCalls found;
        void* library = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return found;
        const auto take = [library](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(library, name));
        };
        take(found.getNamedDest, "cupsGetNamedDest");
        take(found.getOption, "cupsGetOption");
        take(found.freeDests, "cupsFreeDests");
        take(found.lastError, "cupsLastError");
        take(found.lastErrorString, "cupsLastErrorString");
        return found;
    }();
    const bool complete =
        calls.getNamedDest && calls.getOption && calls.freeDests && calls.lastError && calls.lastErrorString;
    return complete ? &calls : nullptr;
}

// Whether the queue takes jobs, as the print server states it.
bool acceptsJobs(const QString& queue) {
    const CupsCalls* c = cups();
    cups_dest_t* dest = c ? c->getNamedDest(CUPS_HTTP_DEFAULT, queue.toLocal8Bit().constData(), nullptr) : nullptr;
    if (!dest)
        return true; // the job itself will meet what is wrong
    const char* accepting = c->getOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const bool accepts = !accepting || qstrcmp(accepting, "false") != 0;
    c->freeDests(1, dest);
    return accepts;
}

} // namespace

void Canvas::setFont(const QFont& font) {
    m_font = font;
    apply();
}

void Canvas::setFontName(const QString& face) {
    m_font.setFamily(face);
    apply();
}

void Canvas::setFontSize(int points) {
    m_font.setPointSize(points);
    apply();
}

void Canvas::setFontStyle(FontStyles style) {
    m_font.setBold(style.testFlag(FontStyle::Bold));
    m_font.setItalic(style.testFlag(FontStyle::Italic));
    m_font.setUnderline(style.testFlag(FontStyle::Underline));
    m_font.setStrikeOut(style.testFlag(FontStyle::StrikeOut));
    apply();
}

void Canvas::setFontColor(const QColor& color) {
    m_color = color;
    apply();
}

void Canvas::textOut(int x, int y, const QString& text) {
    if (!m_painter)
        return;
    m_painter->drawText(QPoint(x, y + m_painter->fontMetrics().ascent()), text);
}

int Canvas::textWidth(const QString& text) const {
    return m_painter ? m_painter->fontMetrics().horizontalAdvance(text) : 0;
}

int Canvas::ascent() const {
    return m_painter ? m_painter->fontMetrics().ascent() : 0;
}

void Canvas::apply() {
    if (!m_painter)
        return;
    m_painter->setFont(m_font);
    m_painter->setPen(m_color);
}

Printer::Printer(PrintOutput output) : m_output(std::move(output)) {}

Printer::~Printer() {
    if (m_painter) {
        m_printer->abort();
        m_painter->end();
    }
}

void Printer::setTitle(const QString& title) {
    m_title = title;
}

void Printer::beginDoc() {
    if (m_painter)
        fail(QStringLiteral("a job is already being printed"));
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (m_output.isPdf()) {
        m_queue = QFileInfo(m_output.pdfFile).fileName();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(m_output.pdfFile);
        printer->setResolution(m_output.dotsPerInch);
    } else {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            throw PrinterError(QPrinterInfo::availablePrinterNames().isEmpty()
                                   ? QStringLiteral("Cannot print: there is no printer.")
                                   : QStringLiteral("Cannot print: no printer is set as the default."));
        }
        m_queue = info.printerName();
        if (!acceptsJobs(m_queue))
            fail(QStringLiteral("the queue is not accepting jobs"));
        printer->setPrinterName(m_queue);
    }
    printer->setDocName(m_title);
    // Positions count from the corner of the area the device can print, as on any printer's
    // device context, not from a margin of the toolkit's own.
    printer->setPageMargins(printer->pageLayout().minimumMargins(), printer->pageLayout().units());
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer.get()))
        fail(QStringLiteral("the printer could not begin the job"));
    m_printer = std::move(printer);
    m_painter = std::move(painter);
    m_canvas.m_painter = m_painter.get();
    m_canvas.apply();
    m_page = 1;
}

void Printer::newPage() {
    if (!m_painter)
        fail(QStringLiteral("no job has been begun"));
    if (!m_printer->newPage())
        fail(QStringLiteral("the printer could not start a new page"));
    ++m_page;
    m_canvas.apply();
    // A long job keeps the desktop alive: repaints, timers and the line go on between pages.
    QCoreApplication::processEvents();
}

void Printer::endDoc() {
    if (!m_painter)
        fail(QStringLiteral("no job has been begun"));
    const bool ended = m_painter->end();
    m_canvas.m_painter = nullptr;
    m_painter.reset();
    m_page = 0;
    if (!ended)
        fail(QStringLiteral("the printer could not finish the job"));
    // Qt hands the job to the print server as the painter ends and keeps no word of the answer;
    // the server's answer to that last request is still the one at hand.
    if (const CupsCalls* c = cups(); !m_output.isPdf() && c && c->lastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        fail(QString::fromUtf8(c->lastErrorString()));
    QCoreApplication::processEvents();
}

int Printer::resolution() const {
    return m_printer ? m_printer->resolution() : 0;
}

void Printer::fail(const QString& reason) const {
    throw PrinterError(QStringLiteral("Cannot print on \"%1\". %2").arg(m_queue, asSentence(reason)));
}

} // namespace platform
