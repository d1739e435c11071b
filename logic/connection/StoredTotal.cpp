// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/connection/StoredTotal.h"

#include "platform/Errors.h"
#include "platform/storage/IntConvert.h"
#include "platform/storage/Registry.h"
#include "platform/storage/RegistryValue.h"

#include <QSet>

#include <cstdio>

namespace connection {

namespace {

const QString TotalKey = QStringLiteral("Tavq001");
const QString TotalSubkey = QStringLiteral("Identification");
const QString TotalValue = QStringLiteral("Total");
const QString UnreadValue = QStringLiteral("TotalUnread");

// The value as the hive spells it after its name, for a value that is not a text: "dword:00000064".
QString hiveText(const platform::RegistryValue& value) {
    const QByteArray line = platform::writeValueLine(QString(), value, QByteArray());
    return QString::fromUtf8(line.startsWith("@=") ? line.mid(2) : line);
}

StoredTotal readTotal(platform::Registry& registry) {
    const std::optional<platform::RegistryValue> value = registry.readValue(TotalValue);
    if (!value)
        return {};
    if (!value->isString())
        return {0, hiveText(*value), QStringLiteral("It is not a text value.")};
    const QString text = value->text();
    if (const std::optional<std::int32_t> seconds = platform::strToInt(text))
        return {*seconds, {}, {}};
    return {0, text, QStringLiteral("It is not a whole number of seconds from -2147483648 to 2147483647.")};
}

} // namespace

StoredTotal loadStoredTotal() {
    platform::Registry registry(platform::RootKey::CurrentUser);
    try {
        registry.openKey(TotalKey, true);
    } catch (const platform::RegistryError&) {
        // A read never fails: a key that cannot be created is read as it stands.
    }
    if (!registry.openKey(QLatin1Char('\\') + TotalKey + QLatin1Char('\\') + TotalSubkey, false))
        return {};
    return readTotal(registry);
}

void saveStoredTotal(std::int32_t total) {
    platform::Registry registry(platform::RootKey::CurrentUser);
    registry.openKey(TotalKey, true);
    registry.openKey(TotalSubkey, true);
    // Kept first: should the second write fail, the old text still stands where it was.
    if (const StoredTotal old = readTotal(registry); !old.unreadText.isEmpty())
        registry.writeString(UnreadValue, old.unreadText);
    registry.writeString(TotalValue, QString::number(total));
}

QString unreadTotalNotice(const StoredTotal& total) {
    return QStringLiteral("konnarit: \"%1\" of \"%2\" in \"%3\" cannot be read: \"%4\". %5 It counts as 0, and the "
                          "next save keeps it as \"%6\".")
        .arg(TotalValue, TotalKey + QLatin1Char('\\') + TotalSubkey, platform::userHivePath(), total.unreadText,
             total.why, UnreadValue);
}

void reportUnreadTotal(const StoredTotal& total) {
    // Every connection reads the total again: the user hears of each text once.
    static QSet<QString> told;
    if (total.unreadText.isEmpty() || told.contains(total.unreadText))
        return;
    told.insert(total.unreadText);
    std::fprintf(stderr, "%s\n", qPrintable(unreadTotalNotice(total)));
    std::fflush(stderr);
}

} // namespace connection
