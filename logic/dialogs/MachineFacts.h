// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The three facts about the machine that the about box shows, read from the registry.

#include "platform/storage/MachineInfo.h"
#include "platform/storage/Registry.h"

#include <QString>

#include <functional>

namespace dialogs {

enum class MachineFact { Owner, Organization, Processor };

// Reads the owner, the organization and the processor in this order, each from its own key,
// and hands each one found to `found`; a key that does not open is skipped, a missing value
// reads as an empty text. A value that is not text raises the registry's RegistryError, which
// ends the reading there. HKEY_LOCAL_MACHINE is made from `machine`.
void readMachineFacts(platform::RootKey root, const platform::machine::Sources& machine,
                      const std::function<void(MachineFact, const QString&)>& found);

} // namespace dialogs
