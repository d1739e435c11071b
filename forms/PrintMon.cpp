// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/PrintMon.h"

#include "forms/HistoryPictures.h"
#include "forms/MainMon.h"
#include "platform/desktop/Guard.h"
#include "platform/desktop/MessageBox.h"

#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>

TForm2* Form2 = nullptr;

namespace {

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

    void setSelectedIndex(int index) {
        selectedIndex = index;
        emitDataChanged();
    }

    QVariant data(int column, int role) const override {
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
            return m_text;
        if (column == 0 && role == Qt::DecorationRole)
            return m_icons->value(imageIndex * 2 + selectedIndex);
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

// Only the first column of a row is edited in place.
class FirstColumnEditing : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        return index.column() == 0 ? QStyledItemDelegate::createEditor(parent, option, index) : nullptr;
    }
};

const TreeNode* asNode(const QTreeWidgetItem* item) {
    return item && item->type() == TreeNode::Type ? static_cast<const TreeNode*>(item) : nullptr;
}

QFont formFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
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

// A panel that drags: its mouse presses, moves (with or without a button) and releases go to
// the window's handlers in its own coordinates.
class SplitPanel : public QFrame {
public:
    SplitPanel(TForm2* form, QWidget* parent) : QFrame(parent), m_form(form) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setMouseTracking(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const int x = event->position().toPoint().x();
        platform::guarded([this, x] { m_form->SplitMouseDown(x); });
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const int x = event->position().toPoint().x();
        platform::guarded([this, x] { m_form->SplitMouseMove(x); });
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const int x = event->position().toPoint().x();
        platform::guarded([this, x] { m_form->SplitMouseUp(x); });
    }

private:
    TForm2* m_form;
};

} // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    createControls();
    Form2 = this;
}

TForm2::~TForm2() {
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::createControls() {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("History"));
    setFont(formFont());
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
    connect(OKButton, &QPushButton::clicked, this, [this] { platform::guarded([this] { OKButtonClick(); }); });

    // The Print button's handler belongs to the report.
    BitBtn1 = makePictureButton(this, "BitBtn1", QStringLiteral("  &Print"), history::printerPicture());
    BitBtn1->setGeometry(312, 272, 73, 25);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { platform::guarded([this] { BitBtn1Click(); }); });

    BitBtn2 = makePictureButton(this, "BitBtn2", QStringLiteral("  &Clear"), history::brushPicture());
    BitBtn2->setGeometry(400, 272, 73, 25);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { platform::guarded([this] { BitBtn2Click(); }); });

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel3->setGeometry(2, 0, 607, 260);

    TreeView1 = new QTreeWidget(Panel3);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setGeometry(2, 24, 183, 233);
    TreeView1->setHeaderHidden(true);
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
        platform::guarded([this, node = chosen.first()] {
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
    ListView1->setItemDelegate(new FirstColumnEditing(ListView1));
    ListView1->setColumnCount(4);
    ListView1->setHeaderLabels(
        {QStringLiteral("InitTime"), QStringLiteral("EndTime"), QStringLiteral("Time"), QStringLiteral("Connection")});
    ListView1->header()->setStretchLastSection(false);
    const int widths[] = {130, 130, 60, 80};
    for (int column = 0; column < 4; ++column)
        ListView1->setColumnWidth(column, widths[column]);

    Panel2 = makePanel(Panel3, "Panel2", QStringLiteral("Connections"), Qt::AlignHCenter);
    Panel2->setGeometry(187, 2, 418, 20);

    setTabOrder(OKButton, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, TreeView1);
    setTabOrder(TreeView1, ListView1);
}

void TForm2::showEvent(QShowEvent* event) {
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        const QSize outer = frameGeometry().size();
        move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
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

void TForm2::showTree(const history::HistoryTree& tree) {
    QTreeWidgetItem* root = TreeView1->topLevelItem(0);
    QList<QTreeWidgetItem*> months;
    months.reserve(tree.months.size());
    for (const history::HistoryMonthNode& month : tree.months) {
        QTreeWidgetItem* monthNode = newNode(month.text);
        QList<QTreeWidgetItem*> days;
        days.reserve(month.days.size());
        for (const history::HistoryDayNode& day : month.days)
            days.append(newNode(day.text));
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

void TForm2::addRows(const QList<history::HistoryFields>& rows) {
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const history::HistoryFields& row : rows) {
        auto* item = new QTreeWidgetItem(QStringList{row.start, row.end, row.duration, row.connection});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        items.append(item);
    }
    ListView1->addTopLevelItems(items);
}

void TForm2::OKButtonClick() {
    accept();
}

void TForm2::BitBtn2Click() {
    using platform::MessageBox;
    const MessageBox::Answer answer = MessageBox::show(
        QStringLiteral("Do you really want to clear the connections file ?"), MessageBox::Icon::Confirmation,
        MessageBox::Yes | MessageBox::No | MessageBox::Cancel, MessageBox::Yes, MessageBox::Cancel);
    if (answer != MessageBox::Answer::Yes || !Form1)
        return;
    Form1->history().clear();
    Form1->LoadListView();
}

void TForm2::TreeView1Changing(QTreeWidgetItem* node, bool& allowChange) {
    allowChange = true;
    ListView1->clear();
    if (Form1)
        Form1->LoadListVue(node->text(0));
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
