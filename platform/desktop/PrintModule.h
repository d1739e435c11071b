// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The printer behind a narrow door: Qt PrintSupport, and the print server's library it brings,
// live in a small module of their own (PrintModule.cpp) that `Printer` loads when a job begins,
// so a start of the program that prints nothing maps neither.

#include "platform/desktop/Printer.h"

#include <QString>

#include <memory>

class QPaintDevice;

namespace platform::print {

// One job, begun on its printer; the caller draws on its device with a painter of its own.
class Job {
public:
    virtual ~Job() = default;
    virtual QPaintDevice* device() = 0;
    virtual bool newPage() = 0;
    // Withdraws what can be withdrawn of a job that is left unfinished.
    virtual void abort() = 0;
    virtual int resolution() const = 0;
    // Once the painter has ended the job: the print server's refusal of it, empty when it took it.
    virtual QString refusal() const = 0;
};

// What opening a job gives: the job, or why there is none.
struct Opened {
    std::unique_ptr<Job> job;
    QString queue;     // the queue's name, or the PDF file's
    QString noPrinter; // the whole message when there is no queue to name
    QString reason;    // why the queue cannot take the job
};

// The module's one entry point, found by this name.
inline constexpr char OpenJobSymbol[] = "platformOpenPrintJob";
using OpenJob = void (*)(const PrintOutput& output, const QString& title, Opened& opened);

} // namespace platform::print
