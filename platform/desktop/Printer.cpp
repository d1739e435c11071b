// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Printer.h"

#include "platform/Errors.h"
#include "platform/desktop/PrintModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QPainter>

namespace platform {

namespace {

// The printing module, loaded at the first job and kept: beside the program in the build tree,
// in the program's private library folder once installed. Raises PrinterError when it is missing.
print::OpenJob printModule() {
    // Filled at most once, by the search below, and static like its result, so that later calls
    // can raise the same reason again.
    static QString failure;
    static const print::OpenJob open = [] {
        const QString bin = QCoreApplication::applicationDirPath();
        const QString name = QStringLiteral(PLATFORM_PRINT_MODULE);
        QStringList reasons;
        // The first folder that yields the entry point wins. With the program in /usr/bin and a
        // private folder of lib/app, the second path is cleaned from /usr/bin/../lib/app to
        // /usr/lib/app.
        for (const QString& dir : {bin, bin + QStringLiteral("/../") + QStringLiteral(PLATFORM_PRIVATE_LIBDIR)}) {
            const QString path = QDir::cleanPath(dir + QLatin1Char('/') + name);
            if (!QFile::exists(path))
                continue;
            // Kept for the program's life and never unloaded (QLibrary's destructor leaves the module
            // mapped): the jobs' objects come from it.
            static QLibrary library;
            library.setFileName(path);
            // resolve() loads the library itself and gives null when either the loading or the
            // symbol lookup fails; the reason is then noted and the next folder tried.
            if (const auto found = reinterpret_cast<print::OpenJob>(library.resolve(print::OpenJobSymbol)))
                return found;
            reasons << library.errorString();
        }
        failure = reasons.isEmpty() ? QStringLiteral("the printing module %1 is not installed").arg(name)
                                    : reasons.join(QStringLiteral("; "));
        // The null is kept as well: after a failed search each later job fails at once, without
        // looking at the disk again.
        return print::OpenJob(nullptr);
    }();
    if (!open)
        throw PrinterError(QStringLiteral("Cannot print: %1.").arg(failure));
    return open;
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
    // Qt draws from the baseline, so the ascent is added: with y = 100 and an ascent of 30, the
    // baseline lies at 130 and the cell's top at 100.
    m_painter->drawText(QPoint(x, y + m_painter->fontMetrics().ascent()), text);
}

int Canvas::textWidth(const QString& text) const {
    return m_painter ? m_painter->fontMetrics().horizontalAdvance(text) : 0;
}

int Canvas::ascent() const {
    return m_painter ? m_painter->fontMetrics().ascent() : 0;
}

// Without a painter the settings just stay in the members; beginDoc() calls this again once it has
// attached one.
void Canvas::apply() {
    if (!m_painter)
        return;
    m_painter->setFont(m_font);
    m_painter->setPen(m_color);
}

Printer::Printer(PrintOutput output) : m_output(std::move(output)) {}

Printer::~Printer() {
    // A painter exists only between a successful beginDoc() and endDoc(), so a finished job is not
    // aborted here.
    if (m_painter) {
        m_job->abort();
        m_painter->end();
    }
}

void Printer::setTitle(const QString& title) {
    m_title = title;
}

void Printer::beginDoc() {
    if (m_painter)
        fail(QStringLiteral("a job is already being printed"));
    print::Opened opened;
    printModule()(m_output, m_title, opened);
    // This message is complete and there is no queue to name, so it bypasses fail().
    if (!opened.noPrinter.isEmpty())
        throw PrinterError(opened.noPrinter);
    // Set before the check below, because fail() puts the queue's name into its message.
    m_queue = opened.queue;
    if (!opened.job)
        fail(opened.reason);
    // Painter and job stay local until begin() succeeds, so a failure leaves printing() false and
    // the canvas detached.
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(opened.job->device()))
        fail(QStringLiteral("the printer could not begin the job"));
    m_job = std::move(opened.job);
    m_painter = std::move(painter);
    m_canvas.m_painter = m_painter.get();
    m_canvas.apply();
    m_page = 1;
}

void Printer::newPage() {
    if (!m_painter)
        fail(QStringLiteral("no job has been begun"));
    if (!m_job->newPage())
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
    // The canvas lets go of the painter before it is destroyed, and all of this state is cleared
    // before either failure is raised: even then the job counts as closed.
    m_canvas.m_painter = nullptr;
    m_painter.reset();
    m_page = 0;
    if (!ended)
        fail(QStringLiteral("the printer could not finish the job"));
    // Asked before events are processed, since the answer is the print library's last error, which
    // another request could overwrite.
    if (const QString refusal = m_job->refusal(); !refusal.isEmpty())
        fail(refusal);
    QCoreApplication::processEvents();
}

int Printer::resolution() const {
    // endDoc() keeps the job object, so the resolution can still be read after it.
    return m_job ? m_job->resolution() : 0;
}

void Printer::fail(const QString& reason) const {
    throw PrinterError(QStringLiteral("Cannot print on \"%1\". %2").arg(m_queue, asSentence(reason)));
}

} // namespace platform
