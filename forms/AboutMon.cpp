// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/AboutMon.h"

#include "dll_res/Globe.h"
#include "forms/DesignFont.h"
#include "logic/dialogs/MachineFacts.h"
#include "platform/desktop/Guard.h"
#include "platform/desktop/StoredPicture.h"
#include "platform/desktop/UrlLabel.h"
#include "platform/desktop/WindowState.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

namespace {

const QString MakerAddress = QStringLiteral("konnarit@example.org");
const QString NoticeText = QStringLiteral("Free software, GPL 3 or later");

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
            painter.setPen(palette().color(QPalette::WindowText));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
            break;
        case Kind::Circle: {
            const int side = qMin(width(), height());
            // The fill is the design's own colour; the rim is drawn in the text's.
            painter.setPen(palette().color(QPalette::WindowText));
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

// The globe picture: the stored 32-pixel picture on a screen of one device pixel a pixel, and the
// same globe drawn at the screen's own resolution on a finer one, where the stored picture
// stretched would show its pixels' steps.
class GlobePicture : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal scale = devicePixelRatioF();
        QPainter painter(this);
        if (scale == 1.0 && size() == QSize(dll_res::GlobeSize, dll_res::GlobeSize)) {
            painter.drawImage(QPoint(0, 0), platform::storedTrayPicture());
            return;
        }
        const QSize pixels = size() * scale;
        if (m_drawn.size() != pixels) {
            m_drawn = dll_res::drawGlobe(0, qMax(pixels.width(), pixels.height()))
                          .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_drawn.setDevicePixelRatio(scale);
        }
        painter.drawImage(QPoint(0, 0), m_drawn);
    }

private:
    QImage m_drawn;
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
    // The desktop's text colour: the design's black is unreadable on a dark panel.
    label->setFont(font);
    return label;
}

// A label of a machine fact: its text as long as the panel lets it be, cut with an ellipsis
// beyond, the whole text in its tooltip and its accessible name. text() is the whole text.
class FactLabel : public QLabel {
public:
    FactLabel(const QString& name, const QString& caption, const QFont& font, QWidget* parent)
        : QLabel(caption, parent) {
        setObjectName(name);
        // Machine facts come from outside: never markup.
        setTextFormat(Qt::PlainText);
        setFont(font);
    }

    // Shows the text, cut at the right edge of the panel less `margin` pixels.
    void showFact(const QString& text, int margin) {
        setText(text);
        const int room = parentWidget()->width() - margin - x();
        const int wanted = fontMetrics().horizontalAdvance(text) + 2 * this->margin();
        m_cut = wanted > room;
        resize(qMin(wanted, room), sizeHint().height());
        setToolTip(m_cut ? text : QString());
        setAccessibleName(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!m_cut) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
    }

private:
    bool m_cut = false;
};

// The facts end this far from the panel's right edge, inside its bevel.
constexpr int FactMargin = 8;

} // namespace

TAboutBox::TAboutBox(MonitorServices services, std::function<void()> animateTray, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_services(std::move(services)), m_animateTray(std::move(animateTray)) {
    createControls();
    platform::guarded(m_services.boxes, [this] { FormCreate(); });
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::createControls() {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Konnarit"));
    setWindowIcon(QIcon(QPixmap::fromImage(platform::storedTrayPicture())));
    const QFont formFont = forms::designFont(QStringLiteral("MS Sans Serif"), 11);
    setFont(formFont);
    setFixedSize(312, 273);

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 6, 297, 233);

    Image1 = new GlobePicture(Panel1);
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
                       forms::designFont(QStringLiteral("Arial"), 21), Panel1);
    place(Label1, QRect(88, 16, 123, 24));
    ProductName = makeLabel(QStringLiteral("ProductName"), QStringLiteral("Konnarit"),
                            forms::designFont(QStringLiteral("Arial"), 29), Panel1);
    place(ProductName, QRect(88, 40, 163, 33));
    Version = makeLabel(QStringLiteral("Version"), QStringLiteral("Version " KONNARIT_VERSION),
                        forms::designFont(QStringLiteral("MS Sans Serif"), 13), Panel1);
    place(Version, QRect(88, 80, 66, 16));
    // The notice is our own text: the box's font, not the 8 pixels of its design, which no one
    // reads.
    Notice = makeLabel(QStringLiteral("Notice"), NoticeText, formFont, Panel1);
    Notice->move(88, 96);
    Notice->adjustSize();

    UrlLabel2 = new platform::TUrlLabel(Panel1);
    UrlLabel2->setObjectName(QStringLiteral("UrlLabel2"));
    UrlLabel2->setOpener(m_services.openUrl);
    UrlLabel2->setFont(formFont);
    UrlLabel2->setText(QStringLiteral("mailto: ") + MakerAddress);
    UrlLabel2->move(88, 120);
    UrlLabel2->adjustSize();

    Bevel1 = new Shape(Shape::Kind::TopLine, {}, Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(88, 144, 193, 9);

    Label3 = new FactLabel(QStringLiteral("Label3"), QStringLiteral("Organization : "), formFont, Panel1);
    Label3->move(88, 160);
    Label2 = new FactLabel(QStringLiteral("Label2"), QStringLiteral("User : "), formFont, Panel1);
    Label2->move(88, 184);
    Label4 = new FactLabel(QStringLiteral("Label4"), QStringLiteral("CPU : "), formFont, Panel1);
    Label4->move(88, 208);
    for (QLabel* label : {Label3, Label2, Label4})
        static_cast<FactLabel*>(label)->showFact(label->text(), FactMargin);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(127, 244, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this,
            [this] { platform::guarded(m_services.boxes, [this] { OKButtonClick(); }); });
    OKButton->setFocus();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] { platform::guarded(m_services.boxes, [this] { Timer1Timer(); }); });
    // It ticks while the box is shown: hidden, its handler does nothing, and five wake-ups a
    // second for nothing were most of what the idle program cost beyond its own tick.
}

void TAboutBox::FormCreate() {
    dialogs::readMachineFacts(m_services.machineRoot, m_services.machine,
                              [this](dialogs::MachineFact fact, const QString& value) {
                                  QLabel* label = fact == dialogs::MachineFact::Owner          ? Label2
                                                  : fact == dialogs::MachineFact::Organization ? Label3
                                                                                               : Label4;
                                  static_cast<FactLabel*>(label)->showFact(label->text() + value, FactMargin);
                              });
}

void TAboutBox::Timer1Timer() {
    if (isVisible() && m_animateTray)
        m_animateTray();
}

void TAboutBox::OKButtonClick() {
    accept();
}

void TAboutBox::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        // Centred, frame and all, by the first showing only; later ones open where it was left.
        if (!m_placed)
            platform::centreOnScreen(this);
        m_placed = true;
        platform::keepOffTaskbar(this);
        platform::keepFixedSize(this);
        Timer1->start();
    }
    QDialog::showEvent(event);
}

void TAboutBox::hideEvent(QHideEvent* event) {
    if (!event->spontaneous())
        Timer1->stop();
    QDialog::hideEvent(event);
}
