// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/AboutMon.h"

#include "forms/DesignFont.h"
#include "forms/MainMon.h"
#include "logic/MachineFacts.h"
#include "platform/desktop/Guard.h"
#include "platform/desktop/StoredPicture.h"
#include "platform/desktop/UrlLabel.h"
#include "platform/desktop/WindowState.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

TAboutBox* AboutBox = nullptr;

namespace {

const QString MakerAddress = QStringLiteral("konnarit@example.org");
const QString NoticeText = QStringLiteral("Free software, GPL 3 or later");

platform::RootKey g_machineRoot = platform::RootKey::LocalMachine;

// A one-pixel bevel: `topLeft` on the top and left edges, `bottomRight` on the others.
void drawBevel(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight) {
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

// A panel with a lowered outer and a raised inner bevel.
class BevelPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor shadow = palette().color(QPalette::Dark);
        const QColor light = palette().color(QPalette::Light);
        drawBevel(painter, rect(), shadow, light);
        drawBevel(painter, rect().adjusted(1, 1, -1, -1), light, shadow);
    }
};

// The drawn shapes of the box: an outlined ellipse filling its place, a filled circle centred
// in its place, and a separator line along the top.
class Shape : public QWidget {
public:
    enum class Kind { Ellipse, Circle, TopLine };
    Shape(Kind kind, const QColor& fill, QWidget* parent) : QWidget(parent), m_kind(kind), m_fill(fill) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        switch (m_kind) {
        case Kind::Ellipse:
            painter.setPen(Qt::black);
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
            break;
        case Kind::Circle: {
            const int side = qMin(width(), height());
            painter.setPen(Qt::black);
            painter.setBrush(m_fill);
            painter.drawEllipse(QRect((width() - side) / 2, (height() - side) / 2, side - 1, side - 1));
            break;
        }
        case Kind::TopLine:
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawLine(0, 0, width() - 1, 0);
            painter.setPen(palette().color(QPalette::Light));
            painter.drawLine(0, 1, width() - 1, 1);
            break;
        }
    }

private:
    Kind m_kind;
    QColor m_fill;
};

// A label at its designed place that grows to its text, as the design's labels size themselves.
void place(QLabel* label, const QRect& designed) {
    label->setGeometry(designed);
    label->resize(label->sizeHint().expandedTo(designed.size()));
}

QLabel* makeLabel(const QString& name, const QString& caption, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    // Machine facts come from outside: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(colours);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    AboutBox = this;
    createControls();
    platform::guarded([this] { FormCreate(); });
}

TAboutBox::~TAboutBox() {
    if (AboutBox == this)
        AboutBox = nullptr;
}

void TAboutBox::setMachineRoot(platform::RootKey root) {
    g_machineRoot = root;
}

void TAboutBox::createControls() {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Konnarit"));
    setWindowIcon(QIcon(QPixmap::fromImage(platform::storedTrayPicture())));
    const QFont formFont = dialogs::designFont(QStringLiteral("MS Sans Serif"), 11);
    setFont(formFont);
    setFixedSize(312, 273);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 6, 297, 233);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(32, 24, 32, 32);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap::fromImage(platform::storedTrayPicture()));

    Shape1 = new Shape(Shape::Kind::Ellipse, {}, Panel1);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(20, 24, 57, 33);

    Shape2 = new Shape(Shape::Kind::Circle, QColor(255, 128, 128), Panel1);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setGeometry(16, 24, 25, 9);

    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral("Orlanvo "),
                       dialogs::designFont(QStringLiteral("Arial"), 21), Panel1);
    place(Label1, QRect(88, 16, 123, 24));
    ProductName = makeLabel(QStringLiteral("ProductName"), QStringLiteral("Konnarit"),
                            dialogs::designFont(QStringLiteral("Arial"), 29), Panel1);
    place(ProductName, QRect(88, 40, 163, 33));
    Version = makeLabel(QStringLiteral("Version"), QStringLiteral("Version " KONNARIT_VERSION),
                        dialogs::designFont(QStringLiteral("MS Sans Serif"), 13), Panel1);
    place(Version, QRect(88, 80, 66, 16));
    Notice = makeLabel(QStringLiteral("Notice"), NoticeText, dialogs::designFont(QStringLiteral("MS Sans Serif"), 8),
                       Panel1);
    Notice->move(88, 96);
    Notice->adjustSize();

    UrlLabel2 = new platform::TUrlLabel(Panel1);
    UrlLabel2->setObjectName(QStringLiteral("UrlLabel2"));
    UrlLabel2->setFont(formFont);
    UrlLabel2->setText(QStringLiteral("mailto: ") + MakerAddress);
    UrlLabel2->move(88, 120);
    UrlLabel2->adjustSize();

    Bevel1 = new Shape(Shape::Kind::TopLine, {}, Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(88, 144, 193, 9);

    Label3 = makeLabel(QStringLiteral("Label3"), QStringLiteral("Organization : "), formFont, Panel1);
    Label3->move(88, 160);
    Label2 = makeLabel(QStringLiteral("Label2"), QStringLiteral("User : "), formFont, Panel1);
    Label2->move(88, 184);
    Label4 = makeLabel(QStringLiteral("Label4"), QStringLiteral("CPU : "), formFont, Panel1);
    Label4->move(88, 208);
    for (QLabel* label : {Label3, Label2, Label4})
        label->adjustSize();

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(127, 244, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { platform::guarded([this] { OKButtonClick(); }); });
    OKButton->setFocus();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] { platform::guarded([this] { Timer1Timer(); }); });
    // It ticks while the box is shown: hidden, its handler does nothing, and five wake-ups a
    // second for nothing were most of what the idle program cost beyond its own tick.
}

void TAboutBox::FormCreate() {
    dialogs::readMachineFacts(g_machineRoot, [this](dialogs::MachineFact fact, const QString& value) {
        QLabel* label = fact == dialogs::MachineFact::Owner          ? Label2
                        : fact == dialogs::MachineFact::Organization ? Label3
                                                                     : Label4;
        label->setText(label->text() + value);
        label->adjustSize();
    });
}

void TAboutBox::Timer1Timer() {
    if (isVisible() && Form1)
        Form1->MonitorIcon();
}

void TAboutBox::OKButtonClick() {
    accept();
}

void TAboutBox::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        platform::keepOffTaskbar(this);
        Timer1->start();
    }
    QDialog::showEvent(event);
}

void TAboutBox::hideEvent(QHideEvent* event) {
    // Centred by the first showing only; later ones open where the box was left.
    if (!event->spontaneous() && !testAttribute(Qt::WA_Moved))
        move(pos());
    if (!event->spontaneous())
        Timer1->stop();
    QDialog::hideEvent(event);
}
