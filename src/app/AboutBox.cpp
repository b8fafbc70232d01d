/*
 * Builds a small modal dialog with two clickable links and hands a clicked link's text to an
 * opener function supplied by the caller. A left click and the Space key both end in Activate,
 * which calls that opener; OpenWithDesktop has the matching signature and passes its target to the
 * desktop. The OK button, the close box and Escape all lead to accept, so Run sees the same result
 * from each.
 */
#include "app/AboutBox.h"
#include "platform/ModalLoops.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

bool OpenWithDesktop(const QString& target)
{
    // An absolute path becomes a file URL, with a # or ? in the name kept as part of the path.
    // Other text is completed by fromUserInput, so a bare host name gets a scheme.
    const QUrl url =
        QFileInfo(target).isAbsolute() ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    return url.isValid() && QDesktopServices::openUrl(url);
}

HyperlinkControl::HyperlinkControl(const QString& text, UrlOpener opener, QWidget* parent)
    : QWidget(parent), mText(text), mOpener(std::move(opener))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(text);
    setAccessibleName(text);
}

// Derived from the widget's current font on each call. sizeHint measures with it and paintEvent
// draws with it, so the two must keep sharing it for the text to fit.
QFont HyperlinkControl::LinkFont() const
{
    QFont link = font();
    link.setUnderline(true);
    return link;
}

QSize HyperlinkControl::sizeHint() const
{
    const QFontMetrics metrics(LinkFont());
    return QSize(metrics.horizontalAdvance(mText) + 2, metrics.height());
}

void HyperlinkControl::Activate()
{
    // A failure to open is the desktop's to report; the box stays as it is.
    if (mOpener)
        mOpener(mText);
}

void HyperlinkControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(LinkFont());
    painter.setPen(QColor(0, 0, 255));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, mText);
}

void HyperlinkControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Activate();
}

void HyperlinkControl::keyPressEvent(QKeyEvent* event)
{
    // Other keys go to the base class, which leaves them unhandled, so Enter still reaches the
    // dialog and presses its default OK button.
    if (event->key() == Qt::Key_Space)
        Activate();
    else
        QWidget::keyPressEvent(event);
}

AboutBox::AboutBox(const QString& homePage, const QString& supportPage, UrlOpener opener,
                   QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Marvolin"));

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/marvolin/marvolin.png")).pixmap(48, 48));
    auto* version = new QLabel(QStringLiteral("Marvolin Version 1.0"), this);
    auto* maker = new QLabel(
        QStringLiteral("A skinned media player by Tovrand.\nFree software under the GNU GPL."),
        this);

    // The opener is copied, not moved, because both links need one. The dialog owns the links as
    // their parent; the members only point to them.
    mWebsite = new HyperlinkControl(homePage, opener, this);
    mWebsite->setObjectName(QStringLiteral("link1102"));
    mSupport = new HyperlinkControl(supportPage, opener, this);
    mSupport->setObjectName(QStringLiteral("link1108"));

    auto* links = new QGridLayout;
    links->addWidget(new QLabel(QStringLiteral("Website:"), this), 0, 0);
    links->addWidget(mWebsite, 0, 1);
    links->addWidget(new QLabel(QStringLiteral("Support:"), this), 1, 0);
    links->addWidget(mSupport, 1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(version);
    text->addWidget(maker);
    text->addLayout(links);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text);
    // Giving the dialog as parent installs this layout on it; the nested layouts get their owner
    // when they are added.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

bool AboutBox::Run()
{
    return ModalLoops::Exec(*this) == QDialog::Accepted;
}

void AboutBox::closeEvent(QCloseEvent* event)
{
    // The close box ends the box with OK, as the button does.
    event->accept();
    // QDialog's own closeEvent, which is not called here, would go through reject; this sets the
    // accepted result directly.
    accept();
}

void AboutBox::reject()
{
    // Escape too: the box has nothing to cancel.
    accept();
}
