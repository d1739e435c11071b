// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/PrintMon.h"

#include "forms/DesignFont.h"
#include "forms/HistoryPictures.h"
#include "platform/desktop/Guard.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/WindowState.h"
#include "recorder/Recorder.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

namespace {

// The design's width of the list's last column, the connection's name.
constexpr int LastColumnWidth = 80;

// What the tree's scroll bar may take of its width beside the widest total of a day.
constexpr int TreeScrollBarWidth = 7;

// A node of the tree with its text and its two pictures (indexes into the image list) of its own:
// its icon is made from them when it is drawn, and a tree of years costs one allocation a node.
class TreeNode : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;

    TreeNode(const QString& text, const QList<QIcon>* icons) : QTreeWidgetItem(Type), m_text(text), m_icons(icons) {
        setFlags(flags() | Qt::ItemIsEditable);
    }

    int imageIndex = 0;
    int selectedIndex = 0;
    // What the day or month carried; its tooltip's text is made only when it is shown.
    std::optional<usage::Volume> volume;
    QString cost; // what it cost, where a priced plan matches any of it

    void setSelectedIndex(int index) {
        selectedIndex = index;
        emitDataChanged();
    }

    QVariant data(int column, int role) const override {
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
            return m_text;
        if (column == 0 && role == Qt::DecorationRole)
            return m_icons->value(imageIndex * 2 + selectedIndex);
        // What the day or month carried and cost, for the mouse and for a screen reader alike.
        if (column == 0 && (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) &&
            (volume || !cost.isEmpty()))
            return allowance::withCost(volume ? usage::volumeText(*volume) : QString(), cost);
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override {
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
            m_text = value.toString();
            emitDataChanged();
            return;
        }
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    QString m_text;
    const QList<QIcon>* m_icons;
};

// Only the first column of a row is edited in place. A row's tooltip shows whole each text of
// the row that its column cuts short, above what the connection carried.
class ListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        return index.column() == 0 ? QStyledItemDelegate::createEditor(parent, option, index) : nullptr;
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStringList lines;
        for (int column = 0; column < index.model()->columnCount(index.parent()); ++column) {
            const QModelIndex cell = index.siblingAtColumn(column);
            if (isCut(view, option, cell))
                lines << cell.data(Qt::DisplayRole).toString();
        }
        const QString volume = index.data(Qt::ToolTipRole).toString();
        if (!volume.isEmpty())
            lines << volume;
        if (lines.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return false;
        }
        QToolTip::showText(event->globalPos(), lines.join(QLatin1Char('\n')), view, view->visualRect(index));
        return true;
    }

private:
    bool isCut(QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& cell) const {
        QStyleOptionViewItem cellOption = option;
        initStyleOption(&cellOption, cell);
        cellOption.rect = view->visualRect(cell);
        const QStyle* style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cellOption, view);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &cellOption, view) + 1;
        return cellOption.fontMetrics.horizontalAdvance(cellOption.text) > textRect.width() - 2 * margin;
    }
};

// The tree's look: a node's picture and text closer to its neighbours, and a narrow scroll bar
// that stands whenever the nodes are taller than the tree, so that it shows more follows. At the
// tree's width of 183 pixels and its indent of 19 a scroll bar of the desktop's width would take
// 14 of them, and the totals of the days behind it: a day's text is 114 pixels wide at the
// design's 8 points.
class TreeStyle : public QProxyStyle {
public:
    explicit TreeStyle(QWidget* tree) : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
        setParent(tree);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_ScrollBar_Transient)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        // The margins around a node's picture and text are this plus one.
        if (metric == PM_FocusFrameHMargin && qobject_cast<const QAbstractItemView*>(widget))
            return 0;
        if (metric == PM_ScrollBarExtent)
            return TreeScrollBarWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

const TreeNode* asNode(const QTreeWidgetItem* item) {
    return item && item->type() == TreeNode::Type ? static_cast<const TreeNode*>(item) : nullptr;
}

QLabel* makePanel(QWidget* parent, const char* name, const QString& caption, Qt::Alignment alignment) {
    auto* panel = new QLabel(caption, parent);
    panel->setObjectName(QLatin1String(name));
    // Totals carry texts from the file; they must never be taken for markup.
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(alignment | Qt::AlignVCenter);
    return panel;
}

QPushButton* makePictureButton(QWidget* parent, const char* name, const QString& caption, const QPixmap& picture) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    QIcon icon(picture);
    icon.addPixmap(history::greyedPicture(picture), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setAutoDefault(false);
    return button;
}

// What a drag of the splitter hands to the window's handlers: a press, a move (with or without a
// button) and a release, at an x in the splitter's own coordinates.
class SplitDrag {
public:
    explicit SplitDrag(TForm2* form) : m_form(form) {}
    bool handle(QEvent* event, int offset) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            break;
        default:
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int x = mouse->position().toPoint().x() + offset;
        if (event->type() == QEvent::MouseButtonPress)
            platform::guarded(m_form->services().boxes, [this, x] { m_form->SplitMouseDown(x); });
        else if (event->type() == QEvent::MouseMove)
            platform::guarded(m_form->services().boxes, [this, x] { m_form->SplitMouseMove(x); });
        else
            platform::guarded(m_form->services().boxes, [this, x] { m_form->SplitMouseUp(x); });
        return true;
    }

private:
    TForm2* m_form;
};

// How far the splitter's hit area reaches past each of its edges: a 4-pixel strip is hard to
// grab, at a scale of 2 above all, and a drag that lands in the tree selects a node instead.
constexpr int SplitReach = 2;

// The splitter: a raised 4-pixel strip with a grip of dots in its middle.
class SplitPanel : public QFrame {
public:
    SplitPanel(TForm2* form, QWidget* parent) : QFrame(parent), m_drag(form) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setMouseTracking(true);
    }

protected:
    bool event(QEvent* event) override { return m_drag.handle(event, 0) || QFrame::event(event); }
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter painter(this);
        const int x = width() / 2 - 1;
        for (int dot = -2; dot <= 2; ++dot) {
            const int y = height() / 2 + dot * 4;
            painter.fillRect(x, y, 2, 2, palette().color(QPalette::Dark));
            painter.fillRect(x, y, 1, 1, palette().color(QPalette::Light));
        }
    }

private:
    SplitDrag m_drag;
};

// The splitter's hit area: an invisible strip a little wider than the splitter, over it and the
// edges of its neighbours, that follows it and drags it with the split cursor.
class SplitHitArea : public QWidget {
public:
    SplitHitArea(TForm2* form, QWidget* split) : QWidget(split->parentWidget()), m_split(split), m_drag(form) {
        setObjectName(QStringLiteral("SplitHitArea"));
        setMouseTracking(true);
        setCursor(Qt::SplitHCursor);
        split->installEventFilter(this);
        follow();
    }

protected:
    bool event(QEvent* event) override { return m_drag.handle(event, x() - m_split->x()) || QWidget::event(event); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_split && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            follow();
        return QWidget::eventFilter(watched, event);
    }

private:
    void follow() {
        setGeometry(m_split->geometry().adjusted(-SplitReach, 0, SplitReach, 0));
        raise();
    }

    QWidget* m_split;
    SplitDrag m_drag;
};

} // namespace

TForm2::TForm2(MonitorServices services, recorder::Recorder& recorder, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_services(std::move(services)), m_recorder(recorder) {
    createControls();
}

TForm2::~TForm2() = default;

void TForm2::createControls() {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("History"));
    setFont(forms::designFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(609, 305);
    ImageList1 = {history::closedFolderPicture(), history::openFolderPicture()};
    // A node's icon for each pair of its picture and its picture while it is selected.
    for (int image = 0; image < 2; ++image) {
        for (int selected = 0; selected < 2; ++selected) {
            QIcon icon(ImageList1.at(image));
            icon.addPixmap(ImageList1.at(selected), QIcon::Selected);
            m_nodeIcons.append(icon);
        }
    }

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(487, 272, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this,
            [this] { platform::guarded(m_services.boxes, [this] { OKButtonClick(); }); });

    // The Print button's handler belongs to the report.
    BitBtn1 = makePictureButton(this, "BitBtn1", QStringLiteral("  &Print"), history::printerPicture());
    BitBtn1->setGeometry(312, 272, 73, 25);
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { platform::guarded(m_services.boxes, [this] { BitBtn1Click(); }); });

    BitBtn2 = makePictureButton(this, "BitBtn2", QStringLiteral("  &Clear"), history::brushPicture());
    BitBtn2->setGeometry(400, 272, 73, 25);
    connect(BitBtn2, &QPushButton::clicked, this,
            [this] { platform::guarded(m_services.boxes, [this] { BitBtn2Click(); }); });

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel3->setGeometry(2, 0, 607, 260);

    TreeView1 = new QTreeWidget(Panel3);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setGeometry(2, 24, 183, 233);
    TreeView1->setHeaderHidden(true);
    auto* treeStyle = new TreeStyle(TreeView1);
    for (QWidget* styled :
         std::initializer_list<QWidget*>{TreeView1, TreeView1->verticalScrollBar(), TreeView1->horizontalScrollBar()})
        styled->setStyle(treeStyle);
    // Long node texts scroll sideways rather than being cut short: the column follows the widest
    // node shown.
    TreeView1->header()->setStretchLastSection(false);
    const auto fitColumn = [this] { TreeView1->resizeColumnToContents(0); };
    connect(TreeView1, &QTreeWidget::itemExpanded, this, fitColumn);
    connect(TreeView1, &QTreeWidget::itemCollapsed, this, fitColumn);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setIndentation(19);
    TreeView1->setIconSize(QSize(16, 16));
    TreeView1->setSortingEnabled(false);
    TreeView1->setEditTriggers(QAbstractItemView::EditKeyPressed);
    TreeView1->addTopLevelItem(newNode(QStringLiteral("Konnarit")));
    setSelectedIndex(TreeView1->topLevelItem(0), 1);
    // A node is chosen when it becomes the selected one, by mouse or keyboard; the tree taking the
    // focus only marks a current node, and chooses nothing.
    connect(TreeView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> chosen = TreeView1->selectedItems();
        if (m_rebuilding || chosen.isEmpty())
            return;
        platform::guarded(m_services.boxes, [this, node = chosen.first()] {
            bool allow = true;
            TreeView1Changing(node, allow);
        });
    });

    Panel1 = makePanel(Panel3, "Panel1", QStringLiteral("  All Connections"), Qt::AlignLeft);
    Panel1->setGeometry(2, 2, 183, 20);

    Split = new SplitPanel(this, Panel3);
    Split->setObjectName(QStringLiteral("Split"));
    Split->setGeometry(183, 24, 4, 232);

    ListView1 = new QTreeWidget(Panel3);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(186, 24, 418, 233);
    ListView1->setRootIsDecorated(false);
    ListView1->setSortingEnabled(false);
    ListView1->setEditTriggers(QAbstractItemView::EditKeyPressed);
    ListView1->setItemDelegate(new ListDelegate(ListView1));
    ListView1->setColumnCount(4);
    ListView1->setHeaderLabels(
        {QStringLiteral("InitTime"), QStringLiteral("EndTime"), QStringLiteral("Time"), QStringLiteral("Connection")});
    ListView1->header()->setStretchLastSection(false);
    const int widths[] = {130, 130, 60, LastColumnWidth};
    for (int column = 0; column < 4; ++column)
        ListView1->setColumnWidth(column, widths[column]);
    // The last column takes what the others leave, so that a connection's name is cut as late as
    // may be; every column can still be dragged wider, the list then scrolling sideways.
    connect(ListView1->header(), &QHeaderView::sectionResized, this,
            [this](int column) { fillLastColumn(column == ListView1->columnCount() - 1); });
    ListView1->viewport()->installEventFilter(this);
    ListView1->setAccessibleName(QStringLiteral("Connections of the day"));
    TreeView1->setAccessibleName(QStringLiteral("Months and days"));

    Panel2 = makePanel(Panel3, "Panel2", QStringLiteral("Connections"), Qt::AlignHCenter);
    Panel2->setGeometry(187, 2, 418, 20);
    // Over the tree, the list and the panels, so it takes the presses near the splitter.
    new SplitHitArea(this, Split);

    // In the order the eye reads the window: the tree, the list, then the buttons left to right.
    setTabOrder(TreeView1, ListView1);
    setTabOrder(ListView1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, OKButton);
    // Their captions begin with blanks, which a screen reader would read out.
    BitBtn1->setAccessibleName(QStringLiteral("Print"));
    BitBtn2->setAccessibleName(QStringLiteral("Clear"));
}

void TForm2::fillLastColumn(bool draggedItself) {
    if (m_fillingLastColumn)
        return;
    QHeaderView* header = ListView1->header();
    const int last = header->count() - 1;
    const int rest = ListView1->viewport()->width() - header->sectionPosition(last);
    const int size = header->sectionSize(last);
    // Dragged wider than what is left, it keeps its width; else it fills the rest, never
    // narrower than the design's width.
    if (draggedItself)
        m_lastColumnFills = size <= rest;
    const int wanted = m_lastColumnFills || size < rest ? std::max(rest, LastColumnWidth) : size;
    if (wanted == size)
        return;
    m_lastColumnFills = true;
    m_fillingLastColumn = true;
    header->resizeSection(last, wanted);
    m_fillingLastColumn = false;
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1->viewport() && event->type() == QEvent::Resize)
        fillLastColumn(false);
    return QDialog::eventFilter(watched, event);
}

void TForm2::hideEvent(QHideEvent* event) {
    // Closed, not minimised: the next opening rebuilds and prices again.
    if (!event->spontaneous())
        m_costs.dropCosts();
    QDialog::hideEvent(event);
}

void TForm2::showEvent(QShowEvent* event) {
    // Centred at every showing, frame and all, with the frame the window manager will give it.
    if (!event->spontaneous()) {
        platform::centreOnScreen(this);
        platform::keepFixedSize(this);
    }
    QDialog::showEvent(event);
    // Measured again now that the window is shown with its style and font.
    TreeView1->resizeColumnToContents(0);
}

QTreeWidgetItem* TForm2::newNode(const QString& text) const {
    return new TreeNode(text, &m_nodeIcons);
}

int TForm2::imageIndex(const QTreeWidgetItem* node) {
    const TreeNode* ours = asNode(node);
    return ours ? ours->imageIndex : 0;
}

int TForm2::selectedIndex(const QTreeWidgetItem* node) {
    const TreeNode* ours = asNode(node);
    return ours ? ours->selectedIndex : 0;
}

void TForm2::setSelectedIndex(QTreeWidgetItem* node, int index) {
    if (asNode(node))
        static_cast<TreeNode*>(node)->setSelectedIndex(index);
}

void TForm2::startTree(const QString& totalText) {
    Panel1->setText(totalText);
    m_rebuilding = true;
    TreeView1->clear();
    TreeView1->addTopLevelItem(newNode(QStringLiteral("Konnarit")));
    m_rebuilding = false;
}

void TForm2::showLineCount(qsizetype lines) {
    Panel2->setText(QStringLiteral("Connections: ") + QString::number(lines));
}

void TForm2::showTree(const history::HistoryTree& tree, const QList<usage::MonthVolumes>& volumes,
                      const QList<allowance::MonthCostTexts>& costs) {
    QTreeWidgetItem* root = TreeView1->topLevelItem(0);
    QList<QTreeWidgetItem*> months;
    months.reserve(tree.months.size());
    for (qsizetype m = 0; m < tree.months.size(); ++m) {
        const history::HistoryMonthNode& month = tree.months[m];
        const usage::MonthVolumes* monthVolumes = m < volumes.size() ? &volumes[m] : nullptr;
        const allowance::MonthCostTexts* monthCosts = m < costs.size() ? &costs[m] : nullptr;
        auto* monthNode = static_cast<TreeNode*>(newNode(month.text));
        if (monthVolumes)
            monthNode->volume = monthVolumes->month;
        if (monthCosts)
            monthNode->cost = monthCosts->month;
        QList<QTreeWidgetItem*> days;
        days.reserve(month.days.size());
        for (qsizetype d = 0; d < month.days.size(); ++d) {
            auto* dayNode = static_cast<TreeNode*>(newNode(month.days[d].text));
            if (monthVolumes)
                dayNode->volume = monthVolumes->days.value(d);
            if (monthCosts)
                dayNode->cost = monthCosts->days.value(d);
            days.append(dayNode);
        }
        // Filled before it joins the tree, so that the view hears of each month once.
        monthNode->addChildren(days);
        months.append(monthNode);
    }
    m_rebuilding = true;
    root->addChildren(months);
    m_rebuilding = false;
    if (tree.error.isEmpty())
        expandRoot();
}

void TForm2::expandRoot() {
    if (QTreeWidgetItem* root = TreeView1->topLevelItem(0))
        root->setExpanded(true);
}

void TForm2::addRows(const QList<history::HistoryFields>& rows, const QList<std::optional<usage::Volume>>& volumes,
                     const QList<QString>& costs) {
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const history::HistoryFields& row = rows[i];
        auto* item = new QTreeWidgetItem(QStringList{row.start, row.end, row.duration, row.connection});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        const std::optional<usage::Volume> volume = volumes.value(i);
        const QString cost = costs.value(i);
        if (volume || !cost.isEmpty()) {
            const QString text = allowance::withCost(volume ? usage::volumeText(*volume) : QString(), cost);
            for (int column = 0; column < item->columnCount(); ++column) {
                item->setToolTip(column, text);
                item->setData(column, Qt::AccessibleDescriptionRole, text);
            }
        }
        items.append(item);
    }
    ListView1->addTopLevelItems(items);
}

void TForm2::OKButtonClick() {
    accept();
}

void TForm2::BitBtn2Click() {
    using platform::MessageBox;
    // No is the default: Enter must never empty the history.
    const MessageBox::Answer answer = m_services.boxes->show(
        QStringLiteral("Do you really want to clear the connections file ?"), MessageBox::Icon::Confirmation,
        MessageBox::Yes | MessageBox::No | MessageBox::Cancel, MessageBox::No, MessageBox::Cancel);
    if (answer != MessageBox::Answer::Yes)
        return;
    m_recorder.accounting().clearHistory();
    LoadListView();
}

void TForm2::TreeView1Changing(QTreeWidgetItem* node, bool& allowChange) {
    allowChange = true;
    ListView1->clear();
    LoadListVue(node->text(0));
    setSelectedIndex(node, imageIndex(node) == 0 ? 1 : 0);
    node->setExpanded(true);
    TreeView1->viewport()->update();
}

void TForm2::SplitMouseDown(int x) {
    m_grabX = x;
    m_dragging = true;
}

void TForm2::SplitMouseMove(int x) {
    Split->setCursor(Qt::SplitHCursor);
    if (!m_dragging)
        return;
    // Within Panel3: the tree or the list may shrink to nothing, not below, so the splitter can
    // always be grabbed again.
    const int d = std::clamp(x - m_grabX, -TreeView1->width(), ListView1->width());
    Split->move(Split->x() + d, Split->y());
    TreeView1->resize(TreeView1->width() + d, TreeView1->height());
    Panel1->resize(Panel1->width() + d, Panel1->height());
    ListView1->move(ListView1->x() + d, ListView1->y());
    ListView1->resize(ListView1->width() - d, ListView1->height());
    Panel2->move(Panel2->x() + d, Panel2->y());
    Panel2->resize(Panel2->width() - d, Panel2->height());
}

void TForm2::SplitMouseUp(int) {
    m_dragging = false;
}
