/*
 * Gives dialogs a frameless window that is sized and centred on its first show. With translucency
 * on, the window is clipped to rounded corners and paintEvent() draws the matching frame; without
 * it, painting is left to QDialog.
 */
#include "modules/qvStandalone/Dialogs/BaseDialog.h"

#include <UtilsDllLumetrav1/WindowShape.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QPainter>
#include <QPainterPath>

namespace {
// Shared by the window shape and the painted frame, so that their corners coincide.
const qreal kCornerRadius = 6;
} // namespace

CBaseDialog::CBaseDialog(QWidget* parent, bool translucent) : QDialog(parent, Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    if (translucent)
        ORVO_Lumetrav1::CTranslucentWindowShape::installRounded(this, kCornerRadius);
    setWindowFlags(windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                     Qt::WindowContextHelpButtonHint));
}

CBaseDialog::~CBaseDialog() = default;

int CBaseDialog::exec()
{
    return QDialog::exec();
}

void CBaseDialog::showEvent(QShowEvent* event)
{
    if (!m_firstShow)
        return;
    m_firstShow = false;
    QDialog::showEvent(event);
    adjustSize();
    ORVO_Lumetrav1::moveWindowToScreenCenter(this, parentWidget());
}

void CBaseDialog::paintEvent(QPaintEvent* event)
{
    if (!testAttribute(Qt::WA_TranslucentBackground)) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half-pixel inset keeps the one-pixel outline inside the widget: at width 200 the frame
    // runs from 0.5 to 199.5.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(frame, palette().color(QPalette::Window));
    painter.setPen(QColor(0x46, 0x46, 0x46));
    painter.drawPath(frame);
}
