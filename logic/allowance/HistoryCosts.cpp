// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/HistoryCosts.h"

#include "platform/storage/Profile.h"

#include <QStringList>

#include <algorithm>

namespace allowance {

// Prices history lines through lineCosts and turns the results into texts for single lines, days
// and months. HistoryCostCache::costs first lets plansPriced check Monitor.ini, then builds a new
// HistoryCosts if the files, the line count or the year differ from those it noted. treeCosts
// walks the tree and asks sumText for the range of line places behind a day or month. Plans and
// costs are held together because a LineCost names its plan by its index in that list. Without a
// priced plan the cost list stays empty, which isEmpty reports.
HistoryCosts::HistoryCosts(QList<Plan> plans, const history::HistoryLineList& lines, const LineBytes& bytesOf,
                           const platform::FormatSettings& settings, int currentYear)
    : m_plans(std::move(plans)) {
    if (std::none_of(m_plans.cbegin(), m_plans.cend(), [](const Plan& p) { return p.prices.isPriced(); }))
        return;
    m_costs = lineCosts(m_plans, lines, bytesOf, settings, currentYear);
}

QString HistoryCosts::text(qsizetype line) const {
    // A place outside the list gives an empty optional here, and so an empty text.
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
        // The digits must agree as well as the currency: 150 minor units are 1.50 with two digits
        // but 0.150 with three.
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

bool HistoryCostCache::plansPriced() {
    const QString path = platform::profilePath(QStringLiteral("Monitor.ini"));
    // Noted before the read: a change while it is read is seen at the next look.
    const std::optional<history::FileIdentity> ini = history::fileIdentity(path);
    // While the file has no identity, the plans are read again at every call. Clearing m_files
    // makes costs() price anew, as costs made under the earlier plans no longer hold.
    if (!m_iniRead || !ini || ini != m_ini || path != m_iniPath) {
        m_plans = readPlans(path);
        m_iniPath = path;
        m_priced = std::any_of(m_plans.cbegin(), m_plans.cend(), [](const Plan& p) { return p.prices.isPriced(); });
        m_ini = ini;
        m_iniRead = true;
        m_files.reset();
    }
    return m_priced;
}

const HistoryCosts& HistoryCostCache::costs(const PricedFiles& files, const history::HistoryLineList& lines,
                                            const std::function<LineBytes()>& bytesOf,
                                            const platform::FormatSettings& settings, int currentYear) {
    if (!plansPriced()) {
        m_files.reset();
        m_costs = {};
        return m_costs;
    }
    // A file nothing can be learnt of is never taken as unchanged.
    const bool same = m_files && files.history && *m_files == files && m_lines == lines.size() && m_year == currentYear;
    if (!same) {
        // The bytes are asked for here and not earlier, so reusing kept costs never calls bytesOf.
        m_costs = HistoryCosts(m_plans, lines, bytesOf(), settings, currentYear);
        m_files = files;
        m_lines = lines.size();
        m_year = currentYear;
    }
    return m_costs;
}

void HistoryCostCache::dropCosts() {
    m_files.reset();
    m_costs = {};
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
            // The tree holds counts, not places, so its days must follow the order of the lines.
            // Days of 3 and 2 lines ask for (0, 3) and (3, 2), and their month for (0, 5).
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
