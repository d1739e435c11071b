// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The printed history report laid out page by page, before anything is printed.

#include <QList>
#include <QString>

namespace history {

inline constexpr int ReportLinesPerPage = 70;
// The layout is drawn for a 300-dot-per-inch printer and scaled to the printer at hand, so
// the page looks the same on any of them.
inline constexpr int ReportDesignDpi = 300;

// A design position in device units of a printer of this resolution.
int scaledPosition(int designUnits, int dotsPerInch);

struct ReportSlot {
    int line; // 0-based index into the lines the report was planned for
    int y;
};

struct ReportPage {
    QList<ReportSlot> slots;
};

struct ReportPlan {
    int pageCount = 0;
    QList<ReportPage> pages; // empty when there is nothing to print
    // Positions on every page, in device units.
    int headingX = 0;
    int headingY = 0;
    int numberX = 0;
    int textX = 0;
    int footerX = 0;
    int footerY = 0;
};

// The pages for `count` lines on a printer of this resolution.
ReportPlan planReport(qsizetype count, int dotsPerInch);

QString reportHeading(const QString& shortDate);
// The number of the line in the n-th place (1-based), as it stands before the line.
QString reportNumber(qsizetype n);
// The footer's page, date and time, in the design's 6 points.
QString reportFooter(int page, int pageCount, const QString& shortDate, const QString& longTime);
// The program's credit that ends the footer. Our own text, so it is printed at the body's 8
// points, the smallest the report's own texts are given, on the footer's baseline.
QString reportCredit();
constexpr int ReportCreditPoints = 8;

} // namespace history
