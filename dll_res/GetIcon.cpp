// SPDX-License-Identifier: GPL-3.0-or-later
#include "dll_res/GetIcon.h"

#include <QImage>

QImage* GetIcon(const char*) { return nullptr; }
