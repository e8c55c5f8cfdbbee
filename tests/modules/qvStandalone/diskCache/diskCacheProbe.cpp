// Runs steps against the process-wide thumbnail cache, one line of output per
// step, then exits normally so the cache closes as it does in the program:
//   diskCacheProbe <folder|-> <slot count|-> [write <source> <r,g,b>] [read <source>] [remove-cache]
// "-" leaves the setting out.

#include "modules/qvStandalone/OrvoKestrelDiskCache.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"

#include <UtilsDllLumetrav1/Settings.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// Removing the key differs from storing an empty value: the reader of the setting then finds
// nothing and uses its own default.
void setOrRemove(ORVO_Lumetrav1::CSettings& settings, const QString& key, const QString& value)
{
    if (value == QLatin1String("-"))
        settings.remove(key);
    else
        settings.setValue(key, value);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before anything asks for a standard location, so that the probe works in Qt's test
    // folders and not in the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lumetrav1"));
    CachedImageInfo::registerMetaType();
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return 2;
    {
        // The settings are written and synced before instance() is first called, so the values are
        // in place when the cache starts.
        ORVO_Lumetrav1::CSettings settings;
        setOrRemove(settings, QStringLiteral("FileBrowserCacheLocation"), args[0]);
        setOrRemove(settings, QStringLiteral("diskCacheMaxItemsCount"), args[1]);
        settings.sync();
    }

    // Output is buffered and flushed when the stream is destroyed, which also covers the early
    // returns below.
    QTextStream out(stdout);
    COrvoKestrelDiskCache* cache = COrvoKestrelDiskCache::instance();
    for (int i = 2; i < args.size(); ++i) {
        // A step that lacks arguments matches no branch and ends the run with exit code 2; the
        // steps before it have already taken effect.
        if (args[i] == QLatin1String("write") && i + 2 < args.size()) {
            const QFileInfo source(args[i + 1]);
            // Missing colour parts count as 0, so "255" alone gives pure red.
            const QStringList rgb = args[i + 2].split(QLatin1Char(','));
            QImage image(300, 200, QImage::Format_RGB32);
            image.fill(QColor(rgb.value(0).toInt(), rgb.value(1).toInt(), rgb.value(2).toInt()));
            // Fixed values that a later read step should print as exif=0 and full=6000x4000.
            const CachedImageInfo info{false, QSize(6000, 4000)};
            out << "written=" << int(cache->write(image, source, QVariant::fromValue(info))) << '\n';
            // Together with the loop's own increment this skips the three arguments of the step.
            i += 2;
        } else if (args[i] == QLatin1String("read") && i + 1 < args.size()) {
            const QFileInfo source(args[i + 1]);
            const bool outdated = cache->isOutdated(source);
            const CachedImageInfo info = CachedImageInfo::fromVariant(cache->userData(source));
            const QDateTime time = cache->sourceModified(source);
            const QImage image = cache->read(source);
            // A missing image prints as 0,0,0, just like a black one; only the size of 0x0 tells
            // them apart. An invalid time is printed as -1.
            const QRgb centre = image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
            out << "outdated=" << int(outdated) << " size=" << image.width() << 'x' << image.height()
                << " rgb=" << qRed(centre) << ',' << qGreen(centre) << ',' << qBlue(centre)
                << " exif=" << int(info.fromExifThumbnail) << " full=" << info.fullSize.width() << 'x'
                << info.fullSize.height() << " time=" << (time.isValid() ? time.toMSecsSinceEpoch() : -1)
                << '\n';
            i += 1;
        } else if (args[i] == QLatin1String("remove-cache")) {
            out << "removeCache=" << int(cache->removeCache()) << '\n';
        } else {
            return 2;
        }
    }
    return 0;
}
