// SPDX-License-Identifier: GPL-3.0-or-later
// The registry hive document: any bytes parse, what is written back reads back to the same
// bytes, and the running total set in it reads back from the document written.
#include "FuzzInput.h"
#include "platform/storage/RegistryHive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray document = fuzz::bytes(data, size);
    const QString root = QStringLiteral("HKEY_CURRENT_USER");
    platform::RegistryHive hive = platform::RegistryHive::parse(document, root);
    fuzz::check(hive.serialise() == document || document.trimmed().isEmpty(), "a document not kept byte for byte");

    const QStringList key{QStringLiteral("Tavq001"), QStringLiteral("Identification")};
    const auto total = platform::RegistryValue::fromString(QStringLiteral("3723"));
    hive.setValue(key, QStringLiteral("Total"), total);
    const QByteArray written = hive.serialise();
    const platform::RegistryHive again = platform::RegistryHive::parse(written, root);
    fuzz::check(again.serialise() == written, "a written document that does not read back");
    fuzz::check(again.value(key, QStringLiteral("total")) == total, "a total that does not read back");
    return 0;
}
