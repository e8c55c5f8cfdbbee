#include "modules/qvStandalone/mainWindow/QueueBrowserUtils.h"

#include <cmath>

QString CQueueBrowserUtils::exposureTimeText(double seconds)
{
    if (seconds == 0.0)
        return QString();
    QString text;
    if (seconds >= 1.0)
        text = QString::asprintf("%.2f", seconds);
    else
        text = QStringLiteral("1/") + QString::number(std::floor(1.0 / seconds + 0.5), 'f', 0);
    return text + QLatin1Char('"');
}

QString CQueueBrowserUtils::apertureText(double fNumber)
{
    if (fNumber == 0.0)
        return QString();
    return QString::asprintf("f/%.1f", fNumber);
}
