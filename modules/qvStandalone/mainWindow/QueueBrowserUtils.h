#pragma once

#include <QDateTime>
#include <QIcon>
#include <QModelIndex>
#include <QRect>
#include <QString>

class QPainter;

/// File sizes of a browser row as shown: one or two numbers sharing a unit.
struct FileSizeText
{
    QString size;
    QString secondSize;
    /// The buddy type of the item's current buddy; set only with a second size.
    int buddyType = 0;
    QString unit;

    /// True when no size is known: the row has no file to show.
    bool isEmpty() const { return size.isEmpty() && secondSize.isEmpty(); }
    /// "24.5 MB", or "24.5 + 61.2 MB" with a processed file; empty when no
    /// size is known.
    QString shortText() const;
    /// "RAW 24.5 MB + DNG 61.2 MB"; empty unless both sizes are known.
    QString longText() const;
};
/// The name the preview page uses for the same record.
using FileSizeTextItem = FileSizeText;

/// Stateless texts and helpers shared by the browser's model, its views and
/// the preview.
class CQueueBrowserUtils
{
public:
    /// One decimal place, without the ".0" of a whole number.
    static QString numberText(double value);
    /// -1 stands for a missing size; both sizes use the unit of the first.
    static FileSizeText fileSizeText(qint64 size, qint64 secondSize, const int& buddyType);
    static FileSizeText fileSizesText(const QModelIndex& index);
    /// Empty for 0; "2.50\"" from one second up; "1/250\"" below.
    static QString exposureTimeText(double seconds);
    /// Empty for 0, else "f/2.8".
    static QString apertureText(double fNumber);
    static QString dateTimeText(const QDateTime& time);
    /// The file to show or open for a browser row.
    static QString imagePathForIndex(const QModelIndex& index);
    /// An empty view's icon and message, centred together in `rect`.
    static void drawViewEmptyString(QPainter* painter, const QString& text, const QIcon& icon,
                                    const QRect& rect);
};
