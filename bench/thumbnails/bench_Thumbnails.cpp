// Embedded-preview thumbnails of a folder of raws (copies of the sample raws)
// through the loader tasks on the engine worker: first with an empty disk
// cache (cold), then again with the cache filled (warm); then LibRaw's own
// preview extraction (simple_dcraw -e; this LibRaw's dcraw_emu has no -e)
// on the same files, one process per file; and the in-process floor on one
// thread: LibRaw opens the file and unpacks the embedded preview, libjpeg
// decodes it with DCT scaling to the smallest size that still covers the
// thumbnail bound (bitmap previews are taken as they are).
// The cold run and the floor take turns, a few dozen files at a time, over
// several rounds, and the best round of each counts: each round after the
// first reads the folder under new names (links to the same files), which
// the disk cache has not seen.
//   bench_Thumbnails [count] [work folder] [rounds]

#include "modules/qvStandalone/OrvoKestrelDiskCache.h"
#include "modules/qvStandalone/mainWindow/tasks/ImageLoaderTasks.h"

#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/ProcessEngineJob.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include <unistd.h>

#include <jpeglib.h>
#include <libraw/libraw.h>

namespace {

// Sample raws with an embedded preview (JPEG or bitmap) of several sizes.
const char* const kSamples[] = {
    "raw/RAW_NIKON_D1.NEF",
    "raw/Canon_PowerShot_G2_CRW_0304.CRW",
    "raw/Canon_EOS_D30.CRW",
    "raw/Canon_EOS_6D_lossy_reduced.dng",
};

class Counter : public QObject
{
    Q_OBJECT
public:
    int done = 0;
    int withImage = 0;
    int fromRenders = 0;

public slots:
    void onImageLoadFatalError(QFileInfo, QString, QString) { ++done; }
    void onLoadingCancelled(QFileInfo, QString) { ++done; }
    void onHiResImageLoaded(CImageLoaderResult info)
    {
        ++fromRenders;
        onExifImageLoaded(info);
    }
    void onExifImageLoaded(CImageLoaderResult info)
    {
        ++done;
        if (!info.image().isNull())
            ++withImage;
    }
};

qint64 runPreviews(const QStringList& files, int* withImage)
{
    Counter counter;
    CProcessEngineJob job(&counter);
    QList<CAbstractFileItemPtr> items;
    for (const QString& file : files)
        items << CAbstractFileItemPtr(new CFileItem(QFileInfo(file), SourceItem, nullptr, nullptr));

    QElapsedTimer timer;
    timer.start();
    for (const CAbstractFileItemPtr& item : qAsConst(items))
        job.addTask(new CExifImageLoaderTask(item), item->itemKey(), CProcessEngineJob::Queue);
    job.wait(false);
    while (counter.done < files.size())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 ms = timer.elapsed();
    *withImage = counter.withImage;
    return ms;
}

struct JpegError
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Decodes at 1/1, 1/2, 1/4 or 1/8 size, the smallest whose longer side still
// reaches `bound`; false on any error.
bool decodeScaledJpeg(const unsigned char* data, unsigned long size, int bound, QImage* out)
{
    jpeg_decompress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    error.base.emit_message = [](j_common_ptr, int) {};
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    const unsigned longer = std::max(cinfo.image_width, cinfo.image_height);
    unsigned denom = 1;
    while (denom < 8 && longer / (denom * 2) >= unsigned(bound))
        denom *= 2;
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
    jpeg_start_decompress(&cinfo);
    *out = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

qint64 runInProcessFloor(const QStringList& files, int bound, int* decoded)
{
    QElapsedTimer timer;
    timer.start();
    *decoded = 0;
    for (const QString& file : files) {
        auto raw = std::make_unique<LibRaw>();
        if (raw->open_file(QFile::encodeName(file).constData()) != LIBRAW_SUCCESS ||
            raw->unpack_thumb() != LIBRAW_SUCCESS)
            continue;
        const libraw_thumbnail_t& thumb = raw->imgdata.thumbnail;
        QImage image;
        if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
            if (!decodeScaledJpeg(reinterpret_cast<const unsigned char*>(thumb.thumb), thumb.tlength, bound,
                                  &image))
                continue;
        } else {
            int code = 0;
            libraw_processed_image_t* processed = raw->dcraw_make_mem_thumb(&code);
            if (processed && processed->type == LIBRAW_IMAGE_BITMAP && processed->colors == 3 &&
                processed->bits == 8)
                image = QImage(processed->data, processed->width, processed->height, processed->width * 3,
                               QImage::Format_RGB888)
                            .copy();
            LibRaw::dcraw_clear_mem(processed);
        }
        if (!image.isNull())
            ++*decoded;
    }
    return timer.elapsed();
}

qint64 runLibRawExtraction(const QStringList& files, int* extracted)
{
    QElapsedTimer timer;
    timer.start();
    *extracted = 0;
    for (const QString& file : files) {
        QProcess process;
        process.start(QStringLiteral("simple_dcraw"), {QStringLiteral("-e"), file});
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0)
            ++*extracted;
    }
    return timer.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    // Settings and the disk cache go to a throw-away profile.
    QTemporaryDir profile;
    qputenv("HOME", profile.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", profile.filePath("config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", profile.filePath("cache").toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    QTemporaryDir scratch(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/thumbs-XXXXXX" : QString());
    if (!scratch.isValid() || !QDir(scratch.path()).mkpath("cache")) {
        std::fprintf(stderr, "cannot make the work folder\n");
        return 1;
    }
    const QDir samples(QStringLiteral(LUM_TESTDATA_DIR));
    QVector<QStringList> roundFiles(rounds);
    for (int round = 0; round < rounds; ++round) {
        const QString folder = QString("raws-%1").arg(round);
        if (!QDir(scratch.path()).mkpath(folder)) {
            std::fprintf(stderr, "cannot make the work folder\n");
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            const QString sample = samples.filePath(kSamples[i % std::size(kSamples)]);
            const QString name = scratch.filePath(QString("%1/IMG_%2.%3")
                                                      .arg(folder)
                                                      .arg(i, 4, 10, QChar('0'))
                                                      .arg(QFileInfo(sample).suffix()));
            // Later rounds link to the first round's copies: the same bytes
            // under names the disk cache has not seen.
            const bool made = round == 0 ? QFile::copy(sample, name)
                                         : ::link(QFile::encodeName(roundFiles[0][i]).constData(),
                                                  QFile::encodeName(name).constData()) == 0 ||
                                               QFile::copy(sample, name);
            if (!made) {
                std::fprintf(stderr, "cannot copy %s\n", qPrintable(sample));
                return 1;
            }
            roundFiles[round] << name;
        }
    }
    const QStringList& files = roundFiles[0];

    CachedImageInfo::registerMetaType();
    CImageLoaderResult::registerMetaType();
    qRegisterMetaType<QFileInfo>("QFileInfo");
    ORVO_Lumetrav1::CSettings().setValue("FileBrowserCacheLocation", scratch.filePath("cache"));
    if (!Orvo::Engine::Initialize(Orvo::Engine::Configuration()) ||
        !COrvoKestrelDiskCache::instance()->isOpen()) {
        std::fprintf(stderr, "cannot start the engine or open the disk cache\n");
        return 1;
    }
    const int bound = COrvoKestrelDiskCache::instance()->boundSize();

    // Within a round the two take turns every kChunk files, so that the
    // shared machine's slower moments fall on both alike.
    constexpr int kChunk = 50;
    int coldImages = 0, warmImages = 0, extracted = 0, floorImages = 0;
    qint64 cold = std::numeric_limits<qint64>::max(), floor = std::numeric_limits<qint64>::max(), warm = 0;
    QStringList roundRatios;
    for (int round = 0; round < rounds; ++round) {
        qint64 coldRound = 0, floorRound = 0;
        coldImages = floorImages = 0;
        for (int first = 0; first < count; first += kChunk) {
            const QStringList chunk = roundFiles[round].mid(first, kChunk);
            int images = 0;
            coldRound += runPreviews(chunk, &images);
            coldImages += images;
            floorRound += runInProcessFloor(chunk, bound > 0 ? bound : 700, &images);
            floorImages += images;
        }
        if (round == 0)
            warm = runPreviews(files, &warmImages);
        cold = std::min(cold, coldRound);
        floor = std::min(floor, floorRound);
        roundRatios << QString::number(floorRound ? double(coldRound) / floorRound : 0.0, 'f', 2);
    }
    const qint64 dcraw = runLibRawExtraction(files, &extracted);

    std::printf("%d raws (copies of %zu samples); cold and floor: best of %d rounds\n", count,
                std::size(kSamples), rounds);
    std::printf("cold (empty disk cache): %6lld ms, %6.2f ms/file, %d thumbnails\n", (long long)cold,
                double(cold) / count, coldImages);
    std::printf("warm (disk cache filled): %6lld ms, %6.2f ms/file, %d thumbnails\n", (long long)warm,
                double(warm) / count, warmImages);
    std::printf("simple_dcraw -e:          %6lld ms, %6.2f ms/file, %d previews\n", (long long)dcraw,
                double(dcraw) / count, extracted);
    std::printf("in-process floor:         %6lld ms, %6.2f ms/file, %d previews\n", (long long)floor,
                double(floor) / count, floorImages);
    std::printf("cold / floor: %.2f (each round: %s)\n", floor ? double(cold) / floor : 0.0,
                qPrintable(roundRatios.join(QLatin1Char(' '))));
    std::printf("cold / LibRaw: %.2f   warm / LibRaw: %.2f   cold / warm: %.2f\n",
                dcraw ? double(cold) / dcraw : 0.0, dcraw ? double(warm) / dcraw : 0.0,
                warm ? double(cold) / warm : 0.0);
    return 0;
}

#include "bench_Thumbnails.moc"
