/*
 * Shows the given text at once, without a fade, and takes it away over 300 ms when told to hide.
 */
#include "UtilsDllLumetrav1/ComparisonModePainter.h"

namespace ORVO_Lumetrav1 {

ComparisonModePainter::ComparisonModePainter(QWidget* parent, QWidget* area)
    : BaseProgressPainter(parent, area)
{
}

void ComparisonModePainter::show(const QString& text)
{
    setText(text);
    fadeIn(0);
}

void ComparisonModePainter::startHiding()
{
    fadeOut(300);
}

} // namespace ORVO_Lumetrav1
