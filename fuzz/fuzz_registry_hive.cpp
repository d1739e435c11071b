// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the registry hive text: any bytes parse, and what is written back reads
// back to the same bytes.
#include "platform/storage/RegistryHive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray document(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString root = QStringLiteral("HKEY_CURRENT_USER");
    const QByteArray written = platform::RegistryHive::parse(document, root).serialise();
    if (platform::RegistryHive::parse(written, root).serialise() != written)
        __builtin_trap();
    return 0;
}
