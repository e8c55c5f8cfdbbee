#pragma once

#include "UtilsDllLumetrav1/BaseProgressPainter.h"

namespace ORVO_Lumetrav1 {

/// Names the picture shown while comparing ("Original", "Processed"); stays
/// until startHiding() fades it out.
class ComparisonModePainter : public BaseProgressPainter
{
    Q_OBJECT

public:
    ComparisonModePainter(QWidget* parent, QWidget* area);

    void show(const QString& text);

public slots:
    void startHiding();
};

} // namespace ORVO_Lumetrav1
