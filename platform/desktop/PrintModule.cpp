// SPDX-License-Identifier: GPL-3.0-or-later
// The printing module: Qt's printer on the system's default queue, or on a PDF file. Loaded by
// `Printer` when a job begins (PrintModule.h).
#include "platform/desktop/PrintModule.h"

#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

#include <exception>
#include <type_traits>

namespace platform::print {

namespace {

// Whether the queue takes jobs, as the print server states it.
bool acceptsJobs(const QString& queue) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.toLocal8Bit().constData(), nullptr);
    if (!dest)
        return true; // the job itself will meet what is wrong
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const bool accepts = !accepting || qstrcmp(accepting, "false") != 0;
    cupsFreeDests(1, dest);
    return accepts;
}

class PrinterJob final : public Job {
public:
    PrinterJob(std::unique_ptr<QPrinter> printer, bool toQueue) : m_printer(std::move(printer)), m_toQueue(toQueue) {}

    QPaintDevice* device() override { return m_printer.get(); }
    bool newPage() override { return m_printer->newPage(); }
    void abort() override { m_printer->abort(); }
    int resolution() const override { return m_printer->resolution(); }

    QString refusal() const override {
        // Qt hands the job to the print server as the painter ends and keeps no word of the
        // answer; the server's answer to that last request is still the one at hand (Qt's print
        // plugin and this module share the server's library, its last error among it).
        if (m_toQueue && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
            return QString::fromUtf8(cupsLastErrorString());
        return {};
    }

private:
    std::unique_ptr<QPrinter> m_printer;
    bool m_toQueue;
};

void open(const PrintOutput& output, const QString& title, Opened& opened) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (output.isPdf()) {
        opened.queue = QFileInfo(output.pdfFile).fileName();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(output.pdfFile);
        printer->setResolution(output.dotsPerInch);
    } else {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            opened.noPrinter = QPrinterInfo::availablePrinterNames().isEmpty()
                                   ? QStringLiteral("Cannot print: there is no printer.")
                                   : QStringLiteral("Cannot print: no printer is set as the default.");
            return;
        }
        opened.queue = info.printerName();
        if (!acceptsJobs(opened.queue)) {
            opened.reason = QStringLiteral("the queue is not accepting jobs");
            return;
        }
        printer->setPrinterName(opened.queue);
    }
    printer->setDocName(title);
    // Positions count from the corner of the area the device can print, as on any printer's
    // device context, not from a margin of the toolkit's own.
    printer->setPageMargins(printer->pageLayout().minimumMargins(), printer->pageLayout().units());
    opened.job = std::make_unique<PrinterJob>(std::move(printer), !output.isPdf());
}

} // namespace

} // namespace platform::print

extern "C" Q_DECL_EXPORT void platformOpenPrintJob(const platform::PrintOutput& output, const QString& title,
                                                   platform::print::Opened& opened) {
    // Nothing may be thrown out of the module: what fails is said in `opened`.
    try {
        platform::print::open(output, title, opened);
    } catch (const std::exception& error) {
        opened.job.reset();
        opened.reason = QString::fromLocal8Bit(error.what());
    }
}
static_assert(std::is_same_v<decltype(&platformOpenPrintJob), platform::print::OpenJob>);
