/*
 * Shows a preview scene in a frameless view and keeps a text label for it on another widget,
 * beside a split line. setDescriptionParent creates that label; the text may be set before or
 * after, since both paths end in refreshDescription, which shortens it to fit. placeDescription
 * computes the label's position and asks the virtual descriptionAlignment which side of the line
 * to take, so the before and after views differ only in that answer and in their object name.
 */
#include "RiVurezaDizev/modules/splittedPicture/graphicView/DescriptionGraphicsView.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>

namespace {

constexpr const char* kSource = "graphicView/DescriptionGraphicsView.cpp";
constexpr int kParentSetLine = 62;
constexpr int kLabelExistsLine = 64;
constexpr int kHorizontalSideLine = 121;
constexpr int kVerticalSideLine = 134;
constexpr int kNoCentreLine = 139;

constexpr int kLabelWidth = 145;
constexpr int kLabelHeight = 25;
/// Room the elided text leaves inside the label.
constexpr int kLabelTextMargin = 20;
constexpr int kHorizontal = 1;

double scrollFraction(const QScrollBar* bar)
{
    // A bar without range would divide by zero below, so it reports the middle. With a range of
    // 100 to 900, a value of 300 gives 200 / 800 = 0.25.
    if (!bar || bar->maximum() == bar->minimum())
        return 0.5;
    return double(bar->value() - bar->minimum()) / double(bar->maximum() - bar->minimum());
}

} // namespace

// The label is a child of the description parent, which may be destroyed before this view.
// QPointer then turns null, which is why the methods test the label before use.
struct DescriptionGraphicsView::Private
{
    QPointer<QWidget> descriptionParent;
    QPointer<QLabel> label;
    int orientation = kHorizontal;
    QString description;
};

DescriptionGraphicsView::DescriptionGraphicsView(QWidget* parent) : QGraphicsView(parent), d(new Private)
{
    setFrameStyle(0);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setRenderHints(QPainter::SmoothPixmapTransform);
    // Without saved painter state, an item's paint must leave the painter as it found it, as
    // CFastPixmapItem does by putting the transform back. Update areas are not widened for
    // antialiasing either, so items must draw strictly within their bounds.
    setOptimizationFlags(QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing);
    ORVO_Lumetrav1::setWidgetFullTransparency(this);
    setViewportMargins(0, 0, 0, 0);
}

// Defined here because QScopedPointer needs the complete Private to delete it, and the header only
// declares that type.
DescriptionGraphicsView::~DescriptionGraphicsView() = default;

void DescriptionGraphicsView::setDescriptionParent(QWidget* parent)
{
    ORVO_ASSERT(!d->descriptionParent, kSource, kParentSetLine, nullptr);
    d->descriptionParent = parent;
    ORVO_ASSERT(!d->label, kSource, kLabelExistsLine, nullptr);
    auto* label = new QLabel(parent);
    // The label lies over other widgets, so mouse events must pass through it to whatever is
    // beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(kLabelWidth, kLabelHeight);
    label->setStyleSheet(QStringLiteral("border: none;font-family: RobotoLight;font-size: 13px;"
                                        "color: #999999;background: #030303;"));
    // Must be stored before the refresh, which returns early without a label and would leave an
    // earlier description unshown.
    d->label = label;
    refreshDescription();
}

void DescriptionGraphicsView::setDescription(const QString& text)
{
    // The full text is kept, so description() returns it uncut and each refresh elides from the
    // original.
    d->description = text;
    refreshDescription();
}

QString DescriptionGraphicsView::description() const
{
    return d->description;
}

QLabel* DescriptionGraphicsView::descriptionLabel() const
{
    return d->label.data();
}

int DescriptionGraphicsView::orientation() const
{
    return kHorizontal;
}

void DescriptionGraphicsView::setOrientation(int orientation)
{
    d->orientation = orientation;
}

Qt::Alignment DescriptionGraphicsView::descriptionAlignment() const
{
    // Names no side, so placeDescription asserts on it; a subclass that places its label has to
    // override this.
    return Qt::AlignHCenter | Qt::AlignVCenter;
}

void DescriptionGraphicsView::refreshDescription()
{
    if (!d->label)
        return;
    const QFontMetrics metrics(d->label->font());
    // Leaves 145 - 20 = 125 pixels for the text; anything longer ends in an ellipsis.
    d->label->setText(
        metrics.elidedText(d->description, Qt::ElideRight, d->label->width() - kLabelTextMargin));
}

void DescriptionGraphicsView::placeDescription(const QSize& split)
{
    QWidget* parent = d->descriptionParent.data();
    QLabel* label = d->label.data();
    if (!parent || !label)
        return;
    const Qt::Alignment alignment = descriptionAlignment();
    const bool noSplit = split.width() == 0 && split.height() == 0;
    int x = 0;
    int y = 0;
    // The horizontal case is tested first and wins if both centre flags are set. In an 800 x 600
    // parent split at 300, the before label gets x = 300 - 145 = 155 and the after label x = 300,
    // both with y = 600 - 25 = 575. AlignTop and AlignBottom matter only in the vertical case.
    if (alignment & Qt::AlignHCenter) {
        x = noSplit ? parent->width() / 2 : split.width();
        if (alignment & Qt::AlignLeft) {
            x -= label->width();
        } else if (!(alignment & Qt::AlignRight)) {
            ORVO_ASSERT(false, kSource, kHorizontalSideLine, nullptr);
            x = 0;
        }
        y = parent->height() - label->height();
    } else if (alignment & Qt::AlignVCenter) {
        y = noSplit ? parent->height() / 2 : split.height();
        if (alignment & Qt::AlignTop) {
            y -= label->height();
        } else if (!(alignment & Qt::AlignBottom)) {
            ORVO_ASSERT(false, kSource, kVerticalSideLine, nullptr);
            y = 0;
        }
        x = 0;
    } else {
        ORVO_ASSERT(false, kSource, kNoCentreLine, nullptr);
    }
    label->move(x, y);
}

void DescriptionGraphicsView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    placeDescription(QSize());
}

void DescriptionGraphicsView::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    // Being a child of another widget, the label does not follow this view's visibility by itself.
    if (d->label)
        d->label->show();
}

void DescriptionGraphicsView::hideEvent(QHideEvent* event)
{
    QGraphicsView::hideEvent(event);
    if (d->label)
        d->label->hide();
}

void DescriptionGraphicsView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refreshDescription();
    QGraphicsView::changeEvent(event);
}

BeforeGraphicsView::BeforeGraphicsView(QWidget* parent) : DescriptionGraphicsView(parent)
{
    setObjectName(QStringLiteral("beforeGraphicsView"));
}

Qt::Alignment BeforeGraphicsView::descriptionAlignment() const
{
    return Qt::AlignHCenter | Qt::AlignLeft | Qt::AlignBottom;
}

AfterGraphicsView::AfterGraphicsView(QWidget* parent) : DescriptionGraphicsView(parent)
{
    setObjectName(QStringLiteral("afterGraphicsView"));
}

Qt::Alignment AfterGraphicsView::descriptionAlignment() const
{
    return Qt::AlignHCenter | Qt::AlignRight | Qt::AlignBottom;
}

double horizontalScrollFraction(const QGraphicsView* view)
{
    return view ? scrollFraction(view->horizontalScrollBar()) : 0.5;
}

double verticalScrollFraction(const QGraphicsView* view)
{
    return view ? scrollFraction(view->verticalScrollBar()) : 0.5;
}
