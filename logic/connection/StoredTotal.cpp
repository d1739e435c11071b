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

StoredTotal totalOf(const std::optional<platform::RegistryValue>& value) {
    if (!value)
        return {};
    if (!value->isString())
        return {0, hiveText(*value), QStringLiteral("It is not a text value.")};
    const QString text = value->text();
    if (const std::optional<std::int32_t> seconds = platform::strToInt(text))
        return {*seconds, {}, {}};
    return {0, text, QStringLiteral("It is not a whole number of seconds from -2147483648 to 2147483647.")};
}

StoredTotal readTotal(platform::Registry& registry) {
    return totalOf(registry.readValue(TotalValue));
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
    // One read and one write of the hive, whatever it holds: a connection's end makes this save.
    platform::RegistryEdit edit;
    const QStringList key{TotalKey, TotalSubkey};
    // Kept beside the new total, in the same write: the old text is never lost.
    if (const StoredTotal old = totalOf(edit.value(key, TotalValue)); !old.unreadText.isEmpty())
        edit.setString(key, UnreadValue, old.unreadText);
    edit.setString(key, TotalValue, QString::number(total));
    edit.commit(QStringLiteral("Failed to set data for '%1'").arg(TotalValue));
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
