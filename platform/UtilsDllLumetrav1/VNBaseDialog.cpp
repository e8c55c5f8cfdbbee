/*
 * Stands in for the title bar that a frameless dialog lacks: the left button drags the window,
 * with a flag and an offset shared by the three mouse handlers, and the first show centres it.
 */
#include "UtilsDllLumetrav1/VNBaseDialog.h"

#include "UtilsDllLumetrav1/WindowUtils.h"

#include <QMouseEvent>

namespace ORVO_Lumetrav1 {

CVNBaseDialog::CVNBaseDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void CVNBaseDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Pointer position relative to the window's corner: a press at (130, 90) on a dialog at
        // (100, 50) keeps (30, 40), which every drag step subtracts.
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CVNBaseDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CVNBaseDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void CVNBaseDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later shows skip this, so a dialog the user has dragged is not centred again.
    if (m_firstShow) {
        m_firstShow = false;
        moveWindowToScreenCenter(this, parentWidget());
    }
}

} // namespace ORVO_Lumetrav1
