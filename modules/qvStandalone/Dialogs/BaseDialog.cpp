#include "modules/qvStandalone/Dialogs/BaseDialog.h"

#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QPainter>
#include <QPainterPath>

CBaseDialog::CBaseDialog(QWidget* parent, bool translucent) : QDialog(parent, Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground, translucent);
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
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(frame, palette().color(QPalette::Window));
    painter.setPen(QColor(0x46, 0x46, 0x46));
    painter.drawPath(frame);
}
