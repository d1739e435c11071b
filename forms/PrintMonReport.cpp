// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/PrintMonReport.h"

#include "forms/DesignFont.h"
#include "forms/PrintMon.h"
#include "recorder/Recorder.h"

#include "logic/history/ReportPlan.h"
#include "platform/DateTime.h"
#include "platform/desktop/Printer.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

namespace history {

void printHistoryReport(const HistoryLineList& historyLines, const platform::Clocks& clocks,
                        const platform::PrintOutput& output) {
    QFont font = forms::designFace(QStringLiteral("Courier New"));
    font.setPointSize(8);
    // Black on the white sheet whatever the desktop's theme: a dark theme's window text is white.
    const QColor color = Qt::black;

    platform::Printer printer(output);
    printer.setTitle(QStringLiteral("Konnarit Report"));
    printer.beginDoc();
    // The count is taken once: a connection that ends while the pages go out is not printed. The
    // copy shares the file's bytes, so a long history is not copied line by line.
    const HistoryLineList lines = historyLines;
    const ReportPlan plan = planReport(lines.size(), printer.resolution());
    platform::Canvas& canvas = printer.canvas();
    for (int page = 0; page < plan.pageCount; ++page) {
        canvas.setFont(font);
        canvas.setFontColor(color);
        canvas.setFontSize(10);
        canvas.setFontStyle(platform::FontStyle::Italic);
        canvas.textOut(plan.headingX, plan.headingY, reportHeading(platform::dateText(clocks.now())));

        canvas.setFontSize(8);
        canvas.setFontStyle({});
        for (const ReportSlot& slot : plan.pages.at(page).slots) {
            canvas.textOut(plan.numberX, slot.y, reportNumber(slot.line + 1));
            canvas.textOut(plan.textX, slot.y, lines.at(slot.line));
        }

        canvas.setFontStyle(platform::FontStyle::Italic);
        canvas.setFontSize(6);
        const platform::TDateTime now = clocks.now();
        const QString footer =
            reportFooter(printer.pageNumber(), plan.pageCount, platform::dateText(now), platform::longTimeText(now));
        canvas.textOut(plan.footerX, plan.footerY, footer);
        const int creditX = plan.footerX + canvas.textWidth(footer);
        const int footerAscent = canvas.ascent();
        canvas.setFontSize(ReportCreditPoints);
        canvas.textOut(creditX, plan.footerY + footerAscent - canvas.ascent(), reportCredit());
        if (page + 1 < plan.pageCount)
            printer.newPage();
    }
    printer.endDoc();
}

} // namespace history

void TForm2::BitBtn1Click() {
    // No Clear and no second report while one is printing; both come back whatever happens.
    const QPointer<QPushButton> print = BitBtn1;
    const QPointer<QPushButton> clear = BitBtn2;
    print->setEnabled(false);
    clear->setEnabled(false);
    const auto enableAgain = qScopeGuard([&] {
        if (print)
            print->setEnabled(true);
        if (clear)
            clear->setEnabled(true);
    });
    history::printHistoryReport(m_recorder.history().lines(), *m_services.clocks, m_services.printer);
}
