// SPDX-License-Identifier: GPL-3.0-or-later
// The [Allowance] section of the settings file: any bytes give an allowance whose values are in
// range, a bad value turns its own limit off and is named, and a limit's text reads back.
#include "FuzzInput.h"
#include "logic/allowance/Allowance.h"
#include "logic/allowance/BillingPeriod.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const allowance::Allowance allowance = allowance::allowanceFromProfile(input);
    fuzz::check(!allowance.seconds || *allowance.seconds > 0, "a time limit of nothing");
    fuzz::check(!allowance.bytes || *allowance.bytes > 0, "a data limit of nothing");
    fuzz::check(allowance.resetDay >= 1 && allowance.resetDay <= 31, "a reset day outside the month");
    fuzz::check(!allowance.warn.isEmpty() && std::is_sorted(allowance.warn.begin(), allowance.warn.end()) &&
                    std::adjacent_find(allowance.warn.begin(), allowance.warn.end()) == allowance.warn.end(),
                "warnings not ascending once each");
    for (const allowance::AllowanceProblem& problem : allowance.problems)
        fuzz::check(!problem.why.isEmpty() && problem.text().contains(problem.key), "a problem that names nothing");

    // The single values straight from the bytes, and a time's text read back.
    const QString text = QString::fromUtf8(input.left(40));
    const allowance::ParsedValue time = allowance::parseAllowanceTime(text);
    if (time.why.isEmpty()) {
        fuzz::check(time.value > 0, "a time of nothing");
        fuzz::check(allowance::parseAllowanceTime(allowance::allowanceDuration(time.value)).value == time.value,
                    "a time that does not read back");
    }
    const allowance::ParsedValue bytes = allowance::parseAllowanceData(text);
    fuzz::check(!bytes.why.isEmpty() || bytes.value > 0, "bytes of nothing");
    return 0;
}
