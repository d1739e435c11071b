// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

// Every error the platform raises: the message names the file or the text and the reason.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A reason as a sentence of its own: Qt's and the system's texts start in lower case.
inline QString asSentence(const QString& reason) {
    QString text = reason.trimmed();
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

class FileOpenError : public Error {
public:
    FileOpenError(const QString& file, const QString& reason)
        : Error(QStringLiteral("Cannot open file \"%1\". %2").arg(file, asSentence(reason))), m_reason(reason) {}
    // The reason alone, as given, for a message that quotes it.
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

class FileCreateError : public Error {
public:
    FileCreateError(const QString& file, const QString& reason)
        : Error(QStringLiteral("Cannot create file \"%1\". %2").arg(file, asSentence(reason))), m_reason(reason) {}
    QString reason() const { return m_reason; }

private:
    QString m_reason;
};

class ConvertError : public Error {
public:
    using Error::Error;
};

class RegistryError : public Error {
public:
    using Error::Error;
};

class ProfileError : public Error {
public:
    using Error::Error;
};

class PrinterError : public Error {
public:
    using Error::Error;
};

} // namespace platform
