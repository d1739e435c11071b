// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/ReportPlan.h"

namespace history {

namespace {

// Turns a count of history lines and a printer resolution into positions page by page, and builds
// the heading, number, footer and credit texts. The fixed design coordinates pass through
// scaledPosition before they enter the plan. A plan holds no line texts, just indexes, so it fits
// the list it was counted from.
constexpr int HeadingX = 200;
constexpr int HeadingY = 150;
constexpr int NumberX = 200;
constexpr int TextX = 500;
constexpr int FirstSlotY = 250; // slot j stands at FirstSlotY + SlotHeight * j
constexpr int SlotHeight = 40;
constexpr int FooterX = 1000;
constexpr int FooterY = 3200;

const QString Credit = QStringLiteral("  Printed by Konnarit");

} // namespace

int scaledPosition(int designUnits, int dotsPerInch) {
    // The product is taken in 64 bits so it cannot overflow int. Half the divisor rounds to
    // nearest: 290 at 96 dpi is 27840, plus 150 and divided by 300 gives 93.
    const qint64 scaled = qint64(designUnits) * dotsPerInch;
    return int((scaled + ReportDesignDpi / 2) / ReportDesignDpi);
}

ReportPlan planReport(qsizetype count, int dotsPerInch) {
    ReportPlan plan;
    plan.headingX = scaledPosition(HeadingX, dotsPerInch);
    plan.headingY = scaledPosition(HeadingY, dotsPerInch);
    plan.numberX = scaledPosition(NumberX, dotsPerInch);
    plan.textX = scaledPosition(TextX, dotsPerInch);
    plan.footerX = scaledPosition(FooterX, dotsPerInch);
    plan.footerY = scaledPosition(FooterY, dotsPerInch);
    // Rounds up without a spare page: 141 lines give 2 full pages and a remainder, so 3; 140 give
    // 2 and 0 give none.
    plan.pageCount = int(count / ReportLinesPerPage + (count % ReportLinesPerPage != 0 ? 1 : 0));
    qsizetype next = 0;
    for (int page = 0; page < plan.pageCount; ++page) {
        ReportPage& p = plan.pages.emplace_back();
        // j starts at 1, so the first line stands at 290 and the 70th at 3050 in design units,
        // above the footer at 3200. `next` runs on across pages.
        for (int j = 1; j <= ReportLinesPerPage && next < count; ++j, ++next)
            p.slots.append({int(next), scaledPosition(FirstSlotY + SlotHeight * j, dotsPerInch)});
    }
    return plan;
}

QString reportHeading(const QString& shortDate) {
    return QStringLiteral("Konnarit Report ") + shortDate;
}

QString reportNumber(qsizetype n) {
    return QString::number(n) + QStringLiteral(". ");
}

QString reportFooter(int page, int pageCount, const QString& shortDate, const QString& longTime) {
    // Date and time go in with one arg call, so a percent sign in the date is not taken for the
    // time's marker.
    return QStringLiteral("Page %1/%2   %3  %4").arg(page).arg(pageCount).arg(shortDate, longTime);
}

QString reportCredit() {
    return Credit;
}

} // namespace history
