#pragma once

#include <QString>

/// Stateless texts shared by the browser's model, its views and the preview.
class CQueueBrowserUtils
{
public:
    /// Empty for 0; "2.50\"" from one second up; "1/250\"" below.
    static QString exposureTimeText(double seconds);
    /// Empty for 0, else "f/2.8".
    static QString apertureText(double fNumber);
};
