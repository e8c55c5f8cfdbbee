/*
 * Paints the closed combo box in two steps, the frame and then the shortened text, and prepares
 * the popup's window before the base class opens it.
 */
#include "modules/qvStandalone/commonUiControls/RoundedCombo.h"

#include <UtilsDllLumetrav1/WindowShape.h>

#include <QAbstractItemView>
#include <QFrame>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {
const qreal kPopupRadius = 6;
} // namespace

RoundedCombo::RoundedCombo(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
}

RoundedCombo::~RoundedCombo() = default;

void RoundedCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Only the option's copy of the text is cut, to the width the style leaves for the edit field;
    // currentText() stays whole.
    option.currentText = painter.fontMetrics().elidedText(currentText(), Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void RoundedCombo::showPopup()
{
    if (auto* frame = findChild<QFrame*>()) {
        frame->setAttribute(Qt::WA_TranslucentBackground);
        // Changing window flags hides a widget that is already visible, so this has to come before
        // QComboBox::showPopup() shows the frame.
        frame->setWindowFlags(frame->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        // The list's style may round its corners.
        ORVO_Lumetrav1::CTranslucentWindowShape::installRounded(frame, kPopupRadius, view());
    }
    if (view())
        view()->setTextElideMode(Qt::ElideRight);
    QComboBox::showPopup();
}
