// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The history window: the month and day tree on the left, the connections of the chosen day on
// the right, the Print, Clear and OK buttons below.

#include "forms/Services.h"
#include "logic/allowance/HistoryCosts.h"
#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryTree.h"
#include "logic/usage/TreeVolumes.h"
#include "logic/usage/Volume.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPixmap>

class QFrame;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace recorder {
class Recorder;
}

class TForm2 : public QDialog {
    Q_OBJECT
public:
    // Shows the history of `recorder`, which outlives it.
    TForm2(MonitorServices services, recorder::Recorder& recorder, QWidget* parent = nullptr);
    ~TForm2() override;

    // What the window was built with.
    const MonitorServices& services() const { return m_services; }

    // The tree read again from the history (the main window's LoadListView), and the list of the
    // day or month of `nodeText` (its LoadListVue).
    void LoadListView();
    void LoadListVue(const QString& nodeText);

    // Handlers.
    void OKButtonClick();
    // Prints the report (PrintMonReport.cpp).
    void BitBtn1Click();
    void BitBtn2Click();
    void TreeView1Changing(QTreeWidgetItem* node, bool& allowChange);
    void SplitMouseDown(int x);
    void SplitMouseMove(int x);
    void SplitMouseUp(int x);

    // What a rebuild shows, in the order it shows it: the running total and the root alone, the
    // number of lines, the months and days under the root (expanded by one level unless a line
    // stopped the rebuild).
    void startTree(const QString& totalText);
    void showLineCount(qsizetype lines);
    // With `volumes` (laid out as the tree), a day or month that carried something shows it as
    // its tooltip; one without a volume has none. With `costs` (likewise), what it cost where a
    // priced plan matches is beside it.
    void showTree(const history::HistoryTree& tree, const QList<usage::MonthVolumes>& volumes = {},
                  const QList<allowance::MonthCostTexts>& costs = {});
    void expandRoot();
    // One row a line, at the end of the list, with what each carried and cost as its tooltip.
    void addRows(const QList<history::HistoryFields>& rows, const QList<std::optional<usage::Volume>>& volumes = {},
                 const QList<QString>& costs = {});

    // What the lines, read from `files` as noted, cost under the plans of Monitor.ini: none
    // without a priced plan. Priced once for a rebuild and the clicks after it while nothing changed.
    const allowance::HistoryCosts& historyCosts(const allowance::PricedFiles& files,
                                                const history::HistoryLineList& lines,
                                                const std::function<usage::LineVolumes()>& volumes);

    // A node's pictures, as indexes into ImageList1.
    static int imageIndex(const QTreeWidgetItem* node);
    static int selectedIndex(const QTreeWidgetItem* node);
    void setSelectedIndex(QTreeWidgetItem* node, int index);

    // Controls.
    QPushButton* OKButton = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QFrame* Panel3 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QLabel* Panel1 = nullptr;
    QFrame* Split = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QLabel* Panel2 = nullptr;
    QList<QPixmap> ImageList1; // 0 a closed folder, 1 an open one

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    // The list's last column widened to the end of the list, unless it was dragged wider; after a
    // change of the list's width or of a column's.
    void fillLastColumn(bool draggedItself);

    MonitorServices m_services;
    recorder::Recorder& m_recorder;
    QTreeWidgetItem* newNode(const QString& text) const;

    // The splitter's grab position, in its own coordinates, and whether it is being dragged.
    int m_grabX = 0;
    bool m_dragging = false;
    // Set while the tree is rebuilt: removing the nodes is not the choice of a node.
    bool m_rebuilding = false;
    bool m_lastColumnFills = true;
    bool m_fillingLastColumn = false;
    QList<QIcon> m_nodeIcons; // by picture and selected picture: 2 * image + selected
    allowance::HistoryCostCache m_costs;
};
