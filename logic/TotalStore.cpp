// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/TotalStore.h"

#include "platform/Errors.h"
#include "platform/storage/IntConvert.h"
#include "platform/storage/Registry.h"

namespace logic {

namespace {

const QString TotalKey = QStringLiteral("Tavq001");
const QString TotalSubkey = QStringLiteral("Identification");
const QString TotalValue = QStringLiteral("Total");

} // namespace

std::int32_t TotalStore::load() {
    platform::Registry registry(platform::RootKey::CurrentUser);
    try {
        registry.openKey(TotalKey, true);
    } catch (const platform::RegistryError&) {
        // A read never fails: a key that cannot be created is read as it stands.
    }
    if (!registry.openKey(QLatin1Char('\\') + TotalKey + QLatin1Char('\\') + TotalSubkey, false))
        return 0;
    const platform::ValueType type = registry.valueType(TotalValue);
    if (type != platform::ValueType::String && type != platform::ValueType::ExpandString)
        return 0;
    return platform::strToInt(registry.readString(TotalValue)).value_or(0);
}

void TotalStore::save(std::int32_t total) {
    platform::Registry registry(platform::RootKey::CurrentUser);
    registry.openKey(TotalKey, true);
    registry.openKey(TotalSubkey, true);
    registry.writeString(TotalValue, QString::number(total));
}

} // namespace logic
