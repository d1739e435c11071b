// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// `konnarit record`: the recorder with no window and no display.

int runRecordCommand(int argc, char** argv);
