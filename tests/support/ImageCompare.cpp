#include "support/ImageCompare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdlib>

namespace LumTest {

QImage dcrawReference(const QString& path, const QString& folder)
{
    const QString copy = QDir(folder).filePath(QFileInfo(path).fileName());
    if (!QDir().mkpath(folder) || QFileInfo(copy) == QFileInfo(path))
        return QImage();
    QFile::remove(copy);
    if (!QFile::copy(path, copy))
        return QImage();
    QProcess process;
    process.start(QStringLiteral("dcraw_emu"), {QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("0"),
                                                QStringLiteral("-g"), QStringLiteral("2.4"),
                                                QStringLiteral("12.92"), copy});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QImage();
    return QImage(copy + QStringLiteral(".ppm"));
}

double meanAbsDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
    const QImage left = a.convertToFormat(QImage::Format_RGB888);
    const QImage right = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        const uchar* l = left.constScanLine(y);
        const uchar* r = right.constScanLine(y);
        for (int x = 0; x < left.width() * 3; ++x)
            sum += std::abs(int(l[x]) - int(r[x]));
    }
    return sum / (double(left.width()) * left.height() * 3);
}

double meanLevel(const QImage& image)
{
    if (image.isNull())
        return 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width() * 3; ++x)
            sum += line[x];
    }
    return sum / (double(rgb.width()) * rgb.height() * 3);
}

} // namespace LumTest
