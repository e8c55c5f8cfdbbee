#pragma once

#include "UtilsDllLumetrav1/BaseProgressPainter.h"

class QTimer;

namespace ORVO_Lumetrav1 {

/// A busy indicator (turning arc and text) over an area.
class ProgressPainter : public BaseProgressPainter
{
    Q_OBJECT

public:
    ProgressPainter(QWidget* parent, QWidget* area);

    bool isProgressActive() const { return m_active; }
    int angle() const { return m_angle; }

public slots:
    /// Shows the indicator; `fade` fades it in, else it appears at once.
    void onStartProgress(bool fade);
    /// Hides it; `fade` fades it out, else it goes at once.
    void onStopProgress(bool fade);

protected:
    int decorationWidth() const override { return 22; }
    void paintDecoration(QPainter& painter, const QRect& rect) override;

private:
    QTimer* m_timer;
    int m_angle = 0;
    bool m_active = false;
};

} // namespace ORVO_Lumetrav1
