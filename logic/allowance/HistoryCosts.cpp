// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/HistoryCosts.h"

#include <QStringList>

#include <algorithm>

namespace allowance {

HistoryCosts::HistoryCosts(QList<Plan> plans, const history::HistoryLineList& lines, const LineBytes& bytesOf,
                           const platform::FormatSettings& settings, int currentYear)
    : m_plans(std::move(plans)) {
    if (std::none_of(m_plans.cbegin(), m_plans.cend(), [](const Plan& p) { return p.prices.isPriced(); }))
        return;
    m_costs = lineCosts(m_plans, lines, bytesOf, settings, currentYear);
}

QString HistoryCosts::text(qsizetype line) const {
    const std::optional<LineCost> cost = m_costs.value(line);
    return cost ? moneyText(cost->minor, m_plans[cost->plan].prices) : QString();
}

QString HistoryCosts::sumText(qsizetype first, qsizetype count) const {
    // One sum a currency, in the order first met: a day rarely holds two.
    struct Sum {
        const Prices* prices;
        std::int64_t minor;
    };
    QList<Sum> sums;
    const qsizetype end = std::min(first + count, m_costs.size());
    for (qsizetype line = std::max<qsizetype>(first, 0); line < end; ++line) {
        const std::optional<LineCost>& cost = m_costs[line];
        if (!cost)
            continue;
        const Prices& prices = m_plans[cost->plan].prices;
        const auto same = std::find_if(sums.begin(), sums.end(), [&](const Sum& s) {
            return s.prices->currency == prices.currency && s.prices->minorDigits == prices.minorDigits;
        });
        if (same != sums.end())
            same->minor += cost->minor;
        else
            sums.append({&prices, cost->minor});
    }
    QStringList texts;
    for (const Sum& sum : sums)
        texts << moneyText(sum.minor, *sum.prices);
    return texts.join(QStringLiteral(", "));
}

QList<MonthCostTexts> treeCosts(const history::HistoryTree& tree, const HistoryCosts& costs) {
    QList<MonthCostTexts> result;
    if (costs.isEmpty())
        return result;
    result.reserve(tree.months.size());
    qsizetype line = 0;
    for (const history::HistoryMonthNode& month : tree.months) {
        MonthCostTexts& texts = result.emplace_back();
        const qsizetype monthStart = line;
        texts.days.reserve(month.days.size());
        for (const history::HistoryDayNode& day : month.days) {
            texts.days.append(costs.sumText(line, day.lines));
            line += day.lines;
        }
        texts.month = costs.sumText(monthStart, line - monthStart);
    }
    return result;
}

QString withCost(const QString& volumeText, const QString& costText) {
    if (costText.isEmpty())
        return volumeText;
    if (volumeText.isEmpty())
        return QStringLiteral("Cost ") + costText;
    return volumeText + QStringLiteral(", cost ") + costText;
}

} // namespace allowance
