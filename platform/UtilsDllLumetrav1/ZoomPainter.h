#pragma once

#include "UtilsDllLumetrav1/BaseProgressPainter.h"

class QTimer;

namespace ORVO_Lumetrav1 {

/// Shows the zoom level ("150%") over an area for a moment.
class ZoomPainter : public BaseProgressPainter
{
    Q_OBJECT

public:
    ZoomPainter(QWidget* parent, QWidget* area);

    /// Shows `percent` and hides it after `tenths` tenths of a second
    /// (a new call restarts the time).
    void showZoom(int percent, int tenths);
    bool isHideScheduled() const;

public slots:
    void startHiding();

private:
    QTimer* m_hideTimer;
};

} // namespace ORVO_Lumetrav1
