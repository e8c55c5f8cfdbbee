#pragma once

#include <QDialog>
#include <QPoint>

namespace ORVO_Lumetrav1 {

/// Base of the frameless dialogs: no window frame, dragged by the mouse
/// anywhere on its free surface, centred on its parent's screen when first
/// shown.
class CVNBaseDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CVNBaseDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    /// Whether the dialog may be reported to the accessibility signal
    /// service; none exists here.
    virtual bool canUseInAATSignalService() const { return false; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
    bool m_firstShow = true;
};

} // namespace ORVO_Lumetrav1
