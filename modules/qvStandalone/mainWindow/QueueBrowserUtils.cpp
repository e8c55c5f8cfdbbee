/*
 * Turns file sizes, exposure values, dates and row data into the texts and paths that the browser
 * shows, keeping no state between calls. For sizes, byte counts gathered from a model index are
 * scaled to a common unit, and the resulting record joins its parts when asked. Missing values
 * come out as empty strings or an empty record, so callers can test for emptiness. The one drawing
 * helper treats an icon and its message as a single block.
 */
#include "modules/qvStandalone/mainWindow/QueueBrowserUtils.h"

#include "modules/qvStandalone/fileModelView/core/FileItem.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/FileUtils.h>
#include <UtilsDllLumetrav1/ShellUtils.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace {
const char kSource[] = "QueueBrowserUtils.cpp";

} // namespace

QString FileSizeText::shortText() const
{
    QString text = size;
    if (!secondSize.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral(" + ");
        text += secondSize;
    }
    if (!text.isEmpty())
        text += QLatin1Char(' ') + unit;
    return text;
}

QString FileSizeText::longText() const
{
    if (size.isEmpty() || secondSize.isEmpty())
        return QString();
    QString text = QCoreApplication::translate("FileSizeTextItem", "RAW") + QLatin1Char(' ') + size +
                   QLatin1Char(' ') + unit + QStringLiteral(" + %1") + QLatin1Char(' ') + secondSize +
                   QLatin1Char(' ') + unit;
    if (buddyType == 2)
        text = text.arg(QCoreApplication::translate("FileSizeTextItem", "DNG"));
    else if (buddyType == 3)
        text = text.arg(QCoreApplication::translate("FileSizeTextItem", "JPEG"));
    return text;
}

QString CQueueBrowserUtils::numberText(double value)
{
    // The value is rounded before its fraction is examined, so 2.96 becomes "3.0" and is shown as
    // "3", while 2.94 stays "2.9".
    const QString text = QString::number(value, 'f', 1);
    double integral = 0.0;
    const double fraction = std::modf(text.toDouble(), &integral);
    if (fraction == 0.0)
        return QString::number(qRound(integral));
    return text;
}

FileSizeText CQueueBrowserUtils::fileSizeText(qint64 size, qint64 secondSize, const int& buddyType)
{
    FileSizeText result;
    if (size == -1)
        return result;
    const char* unit = "B";
    double divisor = 1.0;
    if (size >= 1048576) {
        unit = "MB";
        divisor = 1048576.0;
    } else if (size >= 1024) {
        unit = "KB";
        divisor = 1024.0;
    }
    // The first size picks the divisor for both: 25690112 bytes read "24.5" in MB, and a second
    // size of 524288 bytes then reads "0.5".
    result.size = numberText(double(size) / divisor);
    if (secondSize != -1) {
        result.secondSize = numberText(double(secondSize) / divisor);
        result.buddyType = buddyType;
    }
    result.unit = QCoreApplication::translate("QueueBrowserUtils", unit);
    return result;
}

// Takes the sizes from the first place that yields one: the item's files on disk, then the list
// held by the model, then the existing file the model names. The disk is asked through the item
// just for processing states 0 to 2.
FileSizeText CQueueBrowserUtils::fileSizesText(const QModelIndex& index)
{
    QList<qint64> sizes;
    int buddyType = 0;
    const CAbstractFileItemPtr item = index.data(FileItemRole).value<CAbstractFileItemPtr>();
    if (auto* file = dynamic_cast<CFileItem*>(item.data())) {
        const int status = file->processingStatus();
        if (status >= 0 && status <= 2) {
            const QFileInfo source(file->attribute(faSourcePath).toString());
            if (!source.filePath().isEmpty() && source.exists())
                sizes.append(ORVO_Lumetrav1::calculateFileSize(source));
            if (const QSharedPointer<CFileItem> buddy = file->currentBuddy()) {
                const QFileInfo buddyFile(buddy->attribute(faSourcePath).toString());
                if (!buddyFile.filePath().isEmpty() && buddyFile.exists())
                    sizes.append(ORVO_Lumetrav1::calculateFileSize(buddyFile));
            }
        }
        buddyType = file->currentBuddyType();
    }
    if (sizes.isEmpty()) {
        for (const QVariant& size : index.data(FileSizesRole).toList())
            sizes.append(size.toLongLong());
    }
    if (sizes.isEmpty()) {
        const QString existing = index.data(ExistingFileRole).toString();
        if (!existing.isEmpty())
            sizes.append(ORVO_Lumetrav1::calculateFileSize(QFileInfo(existing)));
    }
    if (sizes.isEmpty())
        return FileSizeText();
    // Two sizes make a pair; with another count the first stands alone, and -1 tells fileSizeText
    // that there is no second one.
    return fileSizeText(sizes.first(), sizes.size() == 2 ? sizes.at(1) : -1, buddyType);
}

QString CQueueBrowserUtils::exposureTimeText(double seconds)
{
    if (seconds == 0.0)
        return QString();
    QString text;
    // Below one second the denominator is rounded to the nearest whole number: 0.0167 s gives
    // 59.88, plus 0.5 and floored is 60, shown as 1/60.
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

QString CQueueBrowserUtils::dateTimeText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    return time.toString(QStringLiteral("dd MMM yyyy hh:mm:ss"));
}

QString CQueueBrowserUtils::imagePathForIndex(const QModelIndex& index)
{
    if (!index.isValid())
        return QString();
    // A row with a buddy prefers its original path. The effective path steps in when that is
    // empty, or when the chosen file is gone and has the same name as the processed path.
    QString path = index.data(HasBuddyRole).toBool() ? index.data(OriginalPathRole).toString()
                                                     : index.data(EffectivePathRole).toString();
    if (path.isEmpty())
        path = index.data(EffectivePathRole).toString();
    if (!path.isEmpty() && !QFileInfo::exists(path) &&
        ORVO_Lumetrav1::isEqualFileOrDirNames(QFileInfo(path),
                                              QFileInfo(index.data(ProcessedPathRole).toString()), 0))
        path = index.data(EffectivePathRole).toString();
    return path;
}

void CQueueBrowserUtils::drawViewEmptyString(QPainter* painter, const QString& text, const QIcon& icon,
                                             const QRect& rect)
{
    ORVO_ASSERT_X_RETURN(
        painter, kSource, 154, "Bug!!!",
        "static void CQueueBrowserUtils::drawViewEmptyString(QPainter*, const QString&, const "
        "QIcon&, const QRect&)");
    // The text is measured first because icon and text are centred as one block; 98 is the icon's
    // 61 pixels plus a gap of 37. In a rect 500 wide starting at 0, a 102-pixel text puts the icon
    // at (500 - 102 - 98) / 2 = 150 and the text at 247.
    QRect textRect = painter->fontMetrics().boundingRect(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    const int iconLeft = (rect.width() - textRect.width() - 98) / 2;
    const int iconTop = (rect.height() - 61) / 2;
    icon.paint(painter, QRect(QPoint(iconLeft, iconTop), QPoint(iconLeft + 60, iconTop + 60)),
               Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    textRect.moveLeft(iconLeft + 60 + 37);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
}
