// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/report/ReportFormat.h"

#include "logic/history/HistoryTree.h"

#include <QList>
#include <QStringList>

namespace report {

namespace {

// Columns two blanks apart, each as wide as its widest cell; numbers to the right.
class Table {
public:
    enum Align { Left, Right };

    explicit Table(QList<Align> aligns) : m_aligns(std::move(aligns)), m_widths(m_aligns.size(), 0) {}

    void add(QStringList cells) {
        for (qsizetype c = 0; c < cells.size(); ++c) {
            // A hand-edited name must not move the terminal's cursor or change its colours.
            QString& cell = cells[c];
            for (QChar& ch : cell) {
                if (ch.category() == QChar::Other_Control)
                    ch = QChar::ReplacementCharacter;
            }
            m_widths[c] = std::max(m_widths[c], cell.size());
        }
        m_rows.append(std::move(cells));
    }

    QByteArray text() const {
        QByteArray out;
        for (const QStringList& cells : m_rows) {
            QString line;
            for (qsizetype c = 0; c < cells.size(); ++c) {
                if (c > 0)
                    line += QLatin1String("  ");
                const qsizetype pad = m_widths[c] - cells.at(c).size();
                if (m_aligns[c] == Right)
                    line += QString(pad, QLatin1Char(' '));
                line += cells.at(c);
                if (m_aligns[c] == Left)
                    line += QString(pad, QLatin1Char(' '));
            }
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            out += line.toUtf8();
            out += '\n';
        }
        return out;
    }

private:
    QList<Align> m_aligns;
    QList<qsizetype> m_widths;
    QList<QStringList> m_rows;
};

QString count(qsizetype n) {
    return QString::number(n);
}

void addVolume(QStringList& cells, const std::optional<Volume>& volume) {
    cells << (volume ? sizeText(volume->received) : QString()) << (volume ? sizeText(volume->sent) : QString());
}

} // namespace

QByteArray formatText(const Report& report, const platform::FormatSettings& settings) {
    const bool volumes = report.volume.has_value();
    const QStringList volumeHeader{QStringLiteral("Received"), QStringLiteral("Sent")};
    const QList<Table::Align> volumeAligns =
        volumes ? QList<Table::Align>{Table::Right, Table::Right} : QList<Table::Align>{};
    const QString total = QStringLiteral("Total");
    const QString totalTime = history::monthTotalText(report.seconds);

    switch (report.kind) {
    case Kind::Months: {
        Table table(QList<Table::Align>{Table::Left, Table::Right, Table::Right, Table::Right} + volumeAligns);
        QStringList header{QStringLiteral("Month"), QStringLiteral("Time"), QStringLiteral("Days"),
                           QStringLiteral("Connections")};
        if (volumes)
            header += volumeHeader;
        table.add(header);
        qsizetype days = 0;
        for (const MonthRow& row : report.months) {
            QStringList cells{row.text, history::monthTotalText(row.seconds), count(row.days), count(row.connections)};
            if (volumes)
                addVolume(cells, row.volume);
            table.add(cells);
            days += row.days;
        }
        QStringList cells{total, totalTime, count(days), count(report.connectionCount)};
        if (volumes)
            addVolume(cells, report.volume);
        table.add(cells);
        return table.text();
    }
    case Kind::Days: {
        Table table(QList<Table::Align>{Table::Left, Table::Right, Table::Right} + volumeAligns);
        QStringList header{QStringLiteral("Day"), QStringLiteral("Time"), QStringLiteral("Connections")};
        if (volumes)
            header += volumeHeader;
        table.add(header);
        for (const DayRow& row : report.days) {
            QStringList cells{row.text, history::dayTotalText(row.seconds, settings), count(row.connections)};
            if (volumes)
                addVolume(cells, row.volume);
            table.add(cells);
        }
        QStringList cells{total, totalTime, count(report.connectionCount)};
        if (volumes)
            addVolume(cells, report.volume);
        table.add(cells);
        return table.text();
    }
    case Kind::Connections:
        break;
    }
    Table table(QList<Table::Align>{Table::Left, Table::Left, Table::Right} + volumeAligns +
                QList<Table::Align>{Table::Left});
    QStringList header{QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Time")};
    if (volumes)
        header += volumeHeader;
    header << QStringLiteral("Name");
    table.add(header);
    for (const ConnectionRow& row : report.connections) {
        QStringList cells{row.fields.start, row.fields.end, row.fields.duration};
        if (volumes)
            addVolume(cells, row.volume);
        cells << row.fields.connection;
        table.add(cells);
    }
    QStringList cells{total, QString(), totalTime};
    if (volumes)
        addVolume(cells, report.volume);
    cells << (report.connectionCount == 1 ? QStringLiteral("1 connection")
                                          : QStringLiteral("%1 connections").arg(report.connectionCount));
    table.add(cells);
    return table.text();
}

} // namespace report
