/*
 * Draws a one-line folder label and turns mouse events into the state and activation of its link.
 * setText() and setLink() switch between two modes by filling one set of visible strings and
 * clearing the other, then ask for a new layout and a repaint. The mouse handlers move linkState
 * between Normal, Hovered and Pressed, and paintEvent() picks the link's colour from it. Hit tests
 * and drawing share linkRect(), so the clickable area follows the drawn text.
 */
#include "modules/qvStandalone/mainWindow/FolderPathCtrl.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

struct FolderPathCtrl::Private
{
    QString prefix;
    QString linkText;
    QString plainText;
    QColor prefixColor{QStringLiteral("#999999")};
    QColor linkColor{QStringLiteral("#FFFFFF")};
    QColor linkHoverColor{QStringLiteral("#999999")};
    QColor linkPressedColor{QStringLiteral("#777777")};
    int linkState = FolderPathCtrl::Normal;
    QString linkTarget;
};

FolderPathCtrl::FolderPathCtrl(QWidget* parent) : QWidget(parent), d(new Private)
{
    QFont textFont(QStringLiteral("Roboto-Regular"));
    textFont.setPixelSize(11);
    setFont(textFont);
    // Without tracking, Qt sends move events only while a button is held, so the link would not
    // light up under a passing mouse.
    setAttribute(Qt::WA_MouseTracking);
}

// Defined here, where Private is complete: unique_ptr cannot delete a type that the header only
// declares.
FolderPathCtrl::~FolderPathCtrl() = default;

void FolderPathCtrl::setText(const QString& text)
{
    d->plainText = text;
    d->linkState = Normal;
    d->prefix.clear();
    d->linkText.clear();
    updateGeometry();
    update();
}

void FolderPathCtrl::setLink(const QString& prefix, const QString& linkText, const QString& linkTarget)
{
    d->plainText.clear();
    d->prefix = prefix;
    d->linkText = linkText;
    d->linkTarget = linkTarget;
    updateGeometry();
    update();
}

bool FolderPathCtrl::hasLink() const
{
    return !d->linkTarget.isEmpty();
}

QString FolderPathCtrl::text() const
{
    return d->plainText;
}

QString FolderPathCtrl::prefix() const
{
    return d->prefix;
}

QString FolderPathCtrl::linkText() const
{
    return d->linkText;
}

QString FolderPathCtrl::linkTarget() const
{
    return d->linkTarget;
}

int FolderPathCtrl::linkState() const
{
    return d->linkState;
}

int FolderPathCtrl::textWidth(const QString& text) const
{
    return fontMetrics().size(Qt::TextSingleLine, text).width();
}

QRect FolderPathCtrl::prefixRect() const
{
    if (!hasLink())
        return QRect();
    return QRect(0, 0, textWidth(d->prefix), height());
}

// The link starts where the prefix ends: a prefix 30 pixels wide and a link 50 wide give x from 30
// to 79. In plain mode the cleared link text makes the width 0, so no point hits it even while an
// older target remains.
QRect FolderPathCtrl::linkRect() const
{
    if (!hasLink())
        return QRect();
    return QRect(textWidth(d->prefix), 0, textWidth(d->linkText), height());
}

QSize FolderPathCtrl::sizeHint() const
{
    const QString link = d->prefix + d->linkText;
    if (!link.isEmpty())
        return fontMetrics().size(Qt::TextSingleLine, link);
    if (!d->plainText.isEmpty())
        return fontMetrics().size(Qt::TextSingleLine, d->plainText);
    // A sample path gives an empty label the height of a text line, so it does not collapse.
    return fontMetrics().size(Qt::TextSingleLine, QStringLiteral("C:\\"));
}

void FolderPathCtrl::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (!hasLink())
        return;
    if (event->button() == Qt::LeftButton && linkRect().contains(event->pos())) {
        d->linkState = Pressed;
        update();
    }
}

void FolderPathCtrl::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!hasLink())
        return;
    const bool onLink = linkRect().contains(event->pos());
    // A hand's jitter while clicking keeps the press; leaving the link drops it.
    if (d->linkState == Pressed && onLink && (event->buttons() & Qt::LeftButton))
        return;
    d->linkState = onLink ? Hovered : Normal;
    update();
}

void FolderPathCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (!hasLink() || event->button() != Qt::LeftButton)
        return;
    // Only a press that began on the link and stayed there is still Pressed here, so dragging in
    // from outside, or out and back, opens nothing.
    if (linkRect().contains(event->pos())) {
        // A plain-mode label keeps an older target but never opens it.
        if (d->linkState == Pressed && d->plainText.isEmpty())
            emit linkActivated(QUrl::fromLocalFile(d->linkTarget));
        // Receivers of linkActivated may have run for some time, so the cursor is read afresh
        // instead of using the event's position.
        d->linkState = linkRect().contains(mapFromGlobal(QCursor::pos())) ? Hovered : Normal;
    } else {
        d->linkState = Normal;
    }
    update();
}

void FolderPathCtrl::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!hasLink())
        return;
    d->linkState = Normal;
    update();
}

void FolderPathCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(d->prefixColor);
    // Plain text comes first because hasLink() can still be true from an earlier setLink().
    if (!d->plainText.isEmpty()) {
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, d->plainText);
        return;
    }
    if (!hasLink())
        return;
    painter.drawText(prefixRect(), Qt::AlignLeft | Qt::AlignVCenter, d->prefix);
    switch (d->linkState) {
    case Hovered:
        painter.setPen(d->linkHoverColor);
        break;
    case Pressed:
        painter.setPen(d->linkPressedColor);
        break;
    default:
        painter.setPen(d->linkColor);
        break;
    }
    painter.drawText(linkRect(), Qt::AlignLeft | Qt::AlignVCenter, d->linkText);
}
