// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/dialogs/MachineFacts.h"

namespace dialogs {

namespace {

// Walks a fixed table of registry values and passes each one read to the caller's callback before
// the next key is opened. Facts already delivered therefore stand when a later read raises.
const QString VersionKey = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
const QString ProcessorKey = QStringLiteral("\\Enum\\Root\\*PNP0C01\\0000");

} // namespace

void readMachineFacts(platform::RootKey root, const platform::machine::Sources& machine,
                      const std::function<void(MachineFact, const QString&)>& found) {
    struct Step {
        MachineFact fact;
        // A reference suffices because the keys are namespace constants that outlive the table; a
        // temporary string here would dangle.
        const QString& key;
        QString value;
    };
    const Step steps[] = {
        {MachineFact::Owner, VersionKey, QStringLiteral("RegisteredOwner")},
        {MachineFact::Organization, VersionKey, QStringLiteral("RegisteredOrganization")},
        {MachineFact::Processor, ProcessorKey, QStringLiteral("CPU")},
    };
    platform::Registry registry(root, machine);
    for (const Step& step : steps) {
        if (registry.openKey(step.key, false))
            found(step.fact, registry.readString(step.value));
    }
    registry.closeKey();
}

} // namespace dialogs
