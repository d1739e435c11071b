// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A registry value and its one-line text form, close to a registry export:
//
//     "Total"="3723"
//     "Path"=expand:"%HOME%/x"
//     "Count"=dword:0000000a
//     "Blob"=hex:01,02
//     "List"=hex(7):41,00,00,00,00,00
//     @="the key's default value"
//
// Inside quotes "\" and """ are written "\\" and "\""; any other backslash stands for itself. A
// string holding a line break or a NUL is written as UTF-16LE bytes in the hex(1) or hex(2)
// form instead. A byte list may go on over the next line after a "\".

#include "platform/storage/Registry.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform {

// A value as the registry holds it: its type and its bytes (strings in UTF-16LE, a DWORD in
// little-endian order).
struct RegistryValue {
    ValueType type = ValueType::None;
    QByteArray data;

    static RegistryValue fromString(const QString& text, ValueType type = ValueType::String);
    static RegistryValue fromDWord(std::uint32_t number);
    static RegistryValue fromBinary(const QByteArray& bytes);

    bool isString() const { return type == ValueType::String || type == ValueType::ExpandString; }
    // The text of a string value, one terminating NUL (if any) left out.
    QString text() const;

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

struct ValueLine {
    // NeedsMore: a byte list that goes on over the next line ("\" at its end).
    enum class Result { Ok, NeedsMore, Bad };
    Result result = Result::Bad;
    QString name; // empty for the default value "@"
    RegistryValue value;
};

// Reads one value line, without its line end; a continued byte list is passed as the lines
// joined with their "\" and the blanks around it removed.
ValueLine readValueLine(const QString& text);
// The line that reads back as the value, ending with `lineEnd`.
QByteArray writeValueLine(const QString& name, const RegistryValue& value, const QByteArray& lineEnd);

} // namespace platform
