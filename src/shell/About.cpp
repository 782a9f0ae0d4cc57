#include "shell/About.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QUrl>

#include "common/Version.h"
#include "shell/Look.h"

namespace snapwick {

namespace {

const QString kHomeAddress = QStringLiteral("https://example.org/snapwick");
const QString kForumAddress = QStringLiteral("https://example.org/forum/");
const QString kSecondForumAddress = QStringLiteral("https://example.org/users");

// What a right-button press copies: the address as shown, except that the forum's loses its final "/".
const QString kHomeCopyText = QStringLiteral("https://example.org/snapwick");
const QString kForumCopyText = QStringLiteral("https://example.org/forum");
const QString kSecondForumCopyText = QStringLiteral("https://example.org/users");

const QString kSupportNote = QStringLiteral(
    "[EN]\n"
    "If Snapwick saves you time, please support its\n"
    "development. Every contribution keeps it going.\n"
    "Payment accounts (example identifiers):\n"
    "  Account A: EXAMPLE-0000-0000-0001\n"
    "  Account B: EXAMPLE-0000-0000-0002\n"
    "[RU]\n"
    "Если Snapwick экономит вам время, поддержите\n"
    "его разработку. Любой вклад помогает проекту.\n"
    "Платёжные счета (примерные идентификаторы):\n"
    "  Счёт A: EXAMPLE-0000-0000-0001\n"
    "  Счёт B: EXAMPLE-0000-0000-0002\n"
    "Спасибо!");

QLabel* label(QWidget* parent, const char* name, const QString& text, QPoint place, const QFont& font) {
    auto* created = new QLabel(text, parent);
    created->setObjectName(QLatin1String(name));
    created->setFont(font);
    created->move(place);
    created->adjustSize();
    return created;
}

void copyToClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

void copyOnRightButton(Qt::MouseButton button, const QString& text) {
    if (button == Qt::RightButton) {
        copyToClipboard(text);
    }
}

}  // namespace

LinkLabel::LinkLabel(const QString& address, QWidget* parent) : QLabel(address, parent) {
    setFont(Tahoma(16, true));
    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    setPalette(blue);
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    emit mouseDown(event->button());
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(Tahoma(11));
    setFixedSize(kClientWidth, kClientHeight);
    buildControls();
    if (owner != nullptr) {
        centreOn(*owner->window());
    }
    FormCreate();
}

// Frame to frame: the dialog's whole window, title bar included, sits in the middle of the owner's. The
// dialog has no frame before it is shown; the window manager gives it borders like the owner's.
void TAboutBox::centreOn(const QWidget& owner) {
    const QRect ownerFrame = owner.frameGeometry();
    const QRect ownerInside = owner.geometry();
    const QMargins borders(ownerInside.left() - ownerFrame.left(), ownerInside.top() - ownerFrame.top(),
                           ownerFrame.right() - ownerInside.right(),
                           ownerFrame.bottom() - ownerInside.bottom());
    const QSize frameSize = size().grownBy(borders);
    move(ownerFrame.x() + (ownerFrame.width() - frameSize.width()) / 2,
         ownerFrame.y() + (ownerFrame.height() - frameSize.height()) / 2);
}

void TAboutBox::buildControls() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(3, 3, 374, 262);
    // Two bevels: a lowered one outside, a raised one inside it, which is how Qt draws a sunken box.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    ProgramIcon = label(Panel1, "ProgramIcon", QString(), {8, 16}, font());
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/snapwick/snapwick-48.png"))
                               .scaled(43, 43, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ProgramIcon->adjustSize();
    ProductName = label(Panel1, "ProductName", QStringLiteral("Snapwick"), {57, 8}, Tahoma(24, true));
    Version = label(Panel1, "Version", QString::fromLatin1(kSnapwickVersion), {322, 8}, Tahoma(24, true));
    Copyright =
        label(Panel1, "Copyright", QStringLiteral("© 2026 The Snapwick authors"), {81, 43}, Tahoma(13, true));

    Bevel1 = addRule("Bevel1", 69, 7);
    lbllinkhome = addLink("lbllinkhome", kHomeAddress, 72);
    Bevel2 = addRule("Bevel2", 92, 9);
    LblLink = addLink("LblLink", kForumAddress, 98);
    LblLink->setToolTip(QString::fromLatin1(kLinkHint));
    bvl1 = addRule("bvl1", 121, 7);
    lbl = addLink("lbl", kSecondForumAddress, 128);

    Support = new QGroupBox(QStringLiteral("Support"), Panel1);
    Support->setObjectName(QStringLiteral("Support"));
    Support->setGeometry(8, 152, 361, 97);
    mmo1 = new QPlainTextEdit(kSupportNote, Support);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    mmo1->setGeometry(8, 16, 345, 73);
    mmo1->setReadOnly(true);
    mmo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    connect(lbllinkhome, &LinkLabel::clicked, this, &TAboutBox::lbllinkhomeClick);
    connect(lbllinkhome, &LinkLabel::mouseDown, this, &TAboutBox::lbllinkhomeMouseDown);
    connect(LblLink, &LinkLabel::clicked, this, &TAboutBox::LblLinkClick);
    connect(LblLink, &LinkLabel::mouseDown, this, &TAboutBox::LblLinkMouseDown);
    connect(lbl, &LinkLabel::clicked, this, &TAboutBox::lblClick);
    connect(lbl, &LinkLabel::mouseDown, this, &TAboutBox::lblMouseDown);
}

LinkLabel* TAboutBox::addLink(const char* name, const QString& address, int top) {
    auto* link = new LinkLabel(address, Panel1);
    link->setObjectName(QLatin1String(name));
    link->move(64, top);
    link->adjustSize();
    return link;
}

// A rule along the top edge of its box, etched like a sunken line: dark above, light below.
QFrame* TAboutBox::addRule(const char* name, int top, int height) {
    auto* box = new QFrame(Panel1);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(57, top, 303, height);
    auto* line = new QFrame(box);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(0, 0, 303, 2);
    return box;
}

void TAboutBox::FormCreate() {
    Version->setText(QString::fromLatin1(kSnapwickVersion));
}

void TAboutBox::openLink(const LinkLabel* link) {
    QDesktopServices::openUrl(QUrl(link->text()));
}

void TAboutBox::lbllinkhomeClick() {
    openLink(lbllinkhome);
}

void TAboutBox::LblLinkClick() {
    openLink(LblLink);
}

void TAboutBox::lblClick() {
    openLink(lbl);
}

void TAboutBox::lbllinkhomeMouseDown(Qt::MouseButton button) {
    copyOnRightButton(button, kHomeCopyText);
}

void TAboutBox::LblLinkMouseDown(Qt::MouseButton button) {
    copyOnRightButton(button, kForumCopyText);
}

void TAboutBox::lblMouseDown(Qt::MouseButton button) {
    copyOnRightButton(button, kSecondForumCopyText);
}

// The dialog has no cancel button, so Escape leaves it open.
void TAboutBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace snapwick
