// SPDX-License-Identifier: GPL-3.0-or-later
// The connection journal: any bytes read as a journal or give a reason, and a journal that reads
// is written and read back as the same entry.
#include "FuzzInput.h"
#include "logic/connection/ConnectionJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString why;
    const auto entry = connection::decodeJournal(fuzz::bytes(data, size), &why);
    if (!entry) {
        fuzz::check(!why.isEmpty(), "a journal refused without a reason");
        return 0;
    }
    QString again;
    const auto reread = connection::decodeJournal(connection::encodeJournal(*entry), &again);
    fuzz::check(bool(reread), "a journal that does not read back");
    // The start is kept to the millisecond, so it reads back exactly once written.
    const auto third = connection::decodeJournal(connection::encodeJournal(*reread), &again);
    fuzz::check(third && *third == *reread, "a journal that changes when written again");
    return 0;
}
