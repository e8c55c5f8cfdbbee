/*
 * Loads images through the framework, checks that they are large enough to process, and wraps them
 * with their path, format and size. createImageWrapper runs the steps in order: an optional engine
 * support check, the load, the size check, then the wrapper. loadEngineImage hands out one image
 * reference, which is released after a failed size check or passed to the wrapper, whose
 * destructor releases it. The load kind selects both the option set and the framework call. EXIF
 * records and dates can also be read without a wrapper.
 */
#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"

#include "RiVurezaDizev/modules/correctionEngine/CEExifUtils.h"
#include "RiVurezaDizev/modules/correctionEngine/CESupportedFileFormat.h"

#include <OrvoCorrectionEngine/Agent.h>
#include <OrvoCorrectionEngine/ImageSupport.h>
#include <OrvoCorrectionEngine/Target.h>
#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Exception.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Image.h>
#include <OrvoFramework/Progress.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Calendar.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QCoreApplication>

namespace {

constexpr const char* kSource = "OrvoImageWrapper";
constexpr int kEmptySizeLine = 78;
constexpr int kEmptyPathLoadLine = 141;
constexpr int kEmptyPathCheckLine = 190;
constexpr int kUnknownReasonLine = 231;
constexpr int kNullImageLine = 251;
// Applied to each side of the source image and, for checked full loads, of the processed output
// too.
constexpr int kMinimumProcessableSide = 32;
// The engine mode whose output the size check asks for.
constexpr unsigned kOutputCheckMode = 2;

enum OptionSet
{
    kExifOnly,
    kFull
};

OptionSet optionSetForKind(ImageLoadKind kind)
{
    // Kind 4 takes the small option set but still goes through the full load in loadEngineImage,
    // so the option set does not follow from the framework call.
    return kind == kLoadKindExifInfo || kind == kLoadKindFullExifOnly ? kExifOnly : kFull;
}

const Orvo::Dictionary& optionSet(OptionSet set)
{
    // Built on first use and shared by later loads, hence handed out by const reference; a caller
    // that needs more options must copy first.
    static const Orvo::Dictionary exifOnly{{Orvo::kImageLoadOptionEXIFData, true}};
    static const Orvo::Dictionary full{{Orvo::kImageLoadOptionEXIFData, true},
                                       {Orvo::kImageLoadOptionEXIFMakerNote, true},
                                       {Orvo::kImageLoadOptionXMPSidecar, true},
                                       {Orvo::kImageLoadOptionConvertYToRGB, true}};
    return set == kExifOnly ? exifOnly : full;
}

} // namespace

COrvoImageWrapper::COrvoImageWrapper(Orvo::Image* image, const QString& path, int fileFormat)
    : m_image(image), m_fileFormat(fileFormat), m_rawKind(CeUtils::rawMakerKind(image)), m_path(path)
{
    // Both are reset so that a failed query cannot leave half a size behind.
    if (m_image && !m_image->GetSize(m_width, m_height))
        m_width = m_height = 0;
    ORVO_ASSERT(m_width >= 1 && m_height >= 1, kSource, kEmptySizeLine, nullptr);
}

COrvoImageWrapper::~COrvoImageWrapper()
{
    // Gives back the reference taken over in the constructor; code that needs the image for longer
    // must hold its own.
    if (m_image)
        m_image->Release();
    delete m_replacementExif;
}

QString COrvoImageWrapper::path() const
{
    QReadLocker locker(&m_pathLock);
    return m_path;
}

std::shared_ptr<const Orvo::Exif> COrvoImageWrapper::exif() const
{
    {
        QReadLocker locker(&m_exifLock);
        // The returned shared pointer keeps the record alive after the lock is gone. A replacement
        // hides the image's own EXIF even if the pointer inside it is null.
        if (m_replacementExif)
            return m_replacementExif->exif;
    }
    return m_image ? m_image->GetExif() : std::shared_ptr<const Orvo::Exif>();
}

int COrvoImageWrapper::rotation() const
{
    return CeUtils::exifOrientationToQuarterTurns(exif());
}

COrvoImageWrapper* createImageWrapper(const QString& path, ImageLoadFlags flags, ImageLoadKind kind,
                                      int fileFormat, Orvo::Progress* progress, QString* errorText,
                                      int reducedPreviewSide)
{
    // Cleared first, so text from an earlier call cannot remain. An empty path or a refused
    // support check returns null with the text still empty; the later failures fill it.
    if (errorText)
        errorText->clear();
    if (path.isEmpty())
        return nullptr;
    const CEString enginePath(path);
    const bool report = flags & kLoadFlagReport;
    if ((flags & kLoadFlagCheckSupport) && !checkImageSupported(enginePath, report))
        return nullptr;
    // fileFormat is this function's own copy, updated by reference: with -1 passed in, the wrapper
    // below receives the detected format.
    Orvo::Image* image = loadEngineImage(enginePath, flags, kind, progress, fileFormat, reducedPreviewSide);
    if (!image) {
        if (errorText)
            *errorText = unsupportedFileTypeMessage();
        return nullptr;
    }
    if (!checkImageProcessable(image, kind, fileFormat, flags & kLoadFlagCheckOutput, report)) {
        // No wrapper owns the image yet, so its one reference must be given back here.
        image->Release();
        if (errorText)
            *errorText = unsupportedCameraMessage().arg(QStringLiteral("Orvo Lumetra"));
        return nullptr;
    }
    return new COrvoImageWrapper(image, path, fileFormat);
}

Orvo::Image* loadEngineImage(const CEString& path, ImageLoadFlags flags, ImageLoadKind kind,
                             Orvo::Progress* progress, int& fileFormat, int reducedPreviewSide)
{
    ORVO_ASSERT(!path.qString().isEmpty(), kSource, kEmptyPathLoadLine, nullptr);
    const std::string& enginePath = path.stdString();
    // With kLoadFlagDetectFormat a given format is overwritten too; otherwise any value but -1 is
    // used as passed.
    if (fileFormat == -1 || (flags & kLoadFlagDetectFormat))
        fileFormat = Orvo::GetFileFormat(enginePath);
    Orvo::Dictionary reducedOptions;
    if (reducedPreviewSide > 0 && kind == kLoadKindSmall) {
        // Starts from a copy, because the sets behind imageLoadOptions are shared. Both conditions
        // count: a side of 256 with a full load is ignored.
        reducedOptions = imageLoadOptions(kind);
        reducedOptions.SetValueForKey(Orvo::kImageLoadOptionReducedPreviewSide, reducedPreviewSide);
        // Brought to the thumbnail's size before it is turned and rendered.
        reducedOptions.SetValueForKey(Orvo::kImageLoadOptionFitSide, reducedPreviewSide);
        // A thumbnail needs only the orientation and camera from a raw's
        // headers, not the full EXIF reading.
        reducedOptions.SetValueForKey(Orvo::kImageLoadOptionEXIFFromRawHeaders, true);
    }
    const Orvo::Dictionary& options =
        reducedPreviewSide > 0 && kind == kLoadKindSmall ? reducedOptions : imageLoadOptions(kind);
    Orvo::LoadStatus status;
    Orvo::Image* image = nullptr;
    try {
        // Kinds 0 and 1 make the same call and differ only in their options, since 1 takes the
        // full set. Kinds 3 to 5 and any unlisted value land in the full load.
        switch (kind) {
        case kLoadKindExifInfo:
        case kLoadKindInfo:
            image = Orvo::LoadInfoImage(enginePath, fileFormat, options, status);
            break;
        case kLoadKindSmall:
            image = Orvo::LoadSmallImage(enginePath, fileFormat, options, status, progress);
            break;
        default:
            image = Orvo::LoadFullImage(enginePath, fileFormat, options, status, progress);
            break;
        }
    } catch (const Orvo::Exception& e) {
        // The framework raises only for its own failures (memory); the file
        // is then as unloadable as one it refuses.
        status.code = e.GetCode();
        status.message = e.GetDescription();
    }
    if (!image && (flags & kLoadFlagReport)) {
        if (status.code == 0)
            ORVO_LOG('D', "Error: Not known to Orvo Framework error");
        else
            ORVO_LOG('D',
                     "Error: '" << path.qString() << "' loading failed [status: " << status.message << "]");
    }
    return image;
}

bool checkImageSupported(const CEString& path, bool report)
{
    ORVO_ASSERT(!path.qString().isEmpty(), kSource, kEmptyPathCheckLine, nullptr);
    // 0 means supported; any other code is a reason, which unsupportedReasonText turns into words
    // for the log.
    const int code = Orvo::Engine::IsImageSupported(path.stdString());
    if (code == 0)
        return true;
    if (report)
        ORVO_LOG('D', "Error: Image '" << path.qString() << "' is not supported [reason: "
                                       << unsupportedReasonText(code) << "]");
    return false;
}

bool checkImageProcessable(Orvo::Image* image, ImageLoadKind kind, int fileFormat, bool checkOutput,
                           bool report)
{
    Q_UNUSED(fileFormat)
    ORVO_ASSERT(image, kSource, kNullImageLine, nullptr);
    // The string literals thrown below stay inside this function: the handler logs them if
    // `report` is set and returns false.
    try {
        int width = 0, height = 0;
        if (!image || !image->GetSize(width, height))
            throw "Unable to get of actual image size";
        // Sizes below 1 fail without a log line, unlike the next test: 0 by 0 is silent, 31 by
        // 4000 can log its reason, 32 by 32 passes.
        if (width < 1 || height < 1)
            return false;
        if (width < kMinimumProcessableSide || height < kMinimumProcessableSide)
            throw "image size is too small";
        // Matches the default branch of loadEngineImage: kinds from 3 up and negative ones are
        // full loads. For kinds 0 to 2 the check ends here, whatever checkOutput says.
        const bool fullLoad = kind >= kLoadKindFull || kind < 0;
        if (!checkOutput || !fullLoad)
            return true;
        // The agent owns its target; both go when it leaves this scope.
        Orvo::Agent agent(image);
        Orvo::Target* target = agent.AddTarget(kOutputCheckMode, Orvo::Dictionary(), nullptr);
        if (!target)
            throw "Unable to get processing agent for requested image";
        int outputWidth = 0, outputHeight = 0;
        if (!target->ComputeScaledOutputSize(0, outputWidth, outputHeight))
            throw "Unable to get of computed image size";
        if (outputWidth < 1 || outputHeight < 1)
            return false;
        if (outputWidth < kMinimumProcessableSide || outputHeight < kMinimumProcessableSide)
            throw "image size is too small";
        return true;
    } catch (const char* reason) {
        if (report)
            ORVO_LOG('D', reason);
        return false;
    }
}

QString unsupportedReasonText(int code)
{
    // Codes 0 to 9 are known here; another one trips the assertion and yields an empty text. The
    // 16 in the first message is separate from the limit of 32 in checkImageProcessable.
    switch (code) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("Image is too small, 16 * 16 is the minimum size supported by framework");
    case 2:
        return QStringLiteral("Color image use unsupported photometric, only RGB photometric are supported");
    case 3:
        return QStringLiteral(
            "Image use YA pixel format (luminance + alpha), it may be possible to load it but not "
            "process it.");
    case 4:
        return QStringLiteral("Image use color component with unsupported pixel size (32f/32u/32s/16f) only "
                              "8u/16s/16u are supported");
    case 5:
        return QStringLiteral(
            "Exif have unsupported format or contains errors, image may can be loaded without exif "
            "informations.");
    case 6:
        return QStringLiteral("Image DNG who are not raw id not supported");
    case 7:
        return QStringLiteral(
            "Exception happend during loading image, image may be corrupted or have unsuported exif "
            "format, perhaps it's possible to load image without exif informations.");
    case 8:
        return QStringLiteral("Engine was not initialized before trying to work with images.");
    case 9:
        return QStringLiteral("Image is blacklisted (e.g. the camera body is in the black list");
    default:
        ORVO_ASSERT(false, kSource, kUnknownReasonLine, "Unknown error type");
        return QString();
    }
}

const Orvo::Dictionary& imageLoadOptions(ImageLoadKind kind)
{
    return optionSet(optionSetForKind(kind));
}

std::shared_ptr<const Orvo::Exif> loadExif(const QString& path, bool full)
{
    if (path.isEmpty())
        return {};
    auto exif = std::make_shared<Orvo::Exif>();
    Orvo::LoadStatus status;
    // A load that succeeds but yields no entries counts as nothing read, so callers need only test
    // the pointer.
    if (!exif->Load(path.toStdString(), -1, optionSet(full ? kFull : kExifOnly), status, nullptr) ||
        exif->GetCount() == 0)
        return {};
    return exif;
}

QDateTime exifDateTimeForKey(const std::shared_ptr<const Orvo::Exif>& exif, const std::string& key)
{
    if (!exif)
        return QDateTime();
    const QString text = QString::fromLatin1(exif->GetValue(key).AsCStr());
    if (text.isEmpty())
        return QDateTime();
    ORVO_Lumetrav1::ensureCalendar();
    const QDateTime local = QDateTime::fromString(text, CeUtils::exifDateFormat());
    if (local.isValid())
        return local;
    // A camera clock's time that this machine's zone skips (the hour lost
    // when summer time starts) is no local time. Keep the camera's date and
    // time, with a fixed offset from UTC, rather than losing the date.
    const QString& format = CeUtils::exifDateFormat();
    // Text and format are both split at the first space, so date and time are parsed apart and no
    // time zone is involved.
    const QDate date =
        QDate::fromString(text.section(QLatin1Char(' '), 0, 0), format.section(QLatin1Char(' '), 0, 0));
    const QTime time =
        QTime::fromString(text.section(QLatin1Char(' '), 1), format.section(QLatin1Char(' '), 1));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // The offset is the one in force when the same figures are read as UTC. With Berlin's change
    // on 28 March 2021, 02:30 read as UTC is 04:30 local at +02:00, so the result is 02:30 at
    // +02:00.
    return QDateTime(date, time, Qt::OffsetFromUTC,
                     QDateTime(date, time, Qt::UTC).toLocalTime().offsetFromUtc());
}

QDateTime exifDateTime(const std::shared_ptr<const Orvo::Exif>& exif)
{
    // The order of exifDateKeys() is the preference; a missing or unreadable date moves on to the
    // next key. A null record ends in an invalid date.
    for (const std::string& key : CeUtils::exifDateKeys()) {
        const QDateTime date = exifDateTimeForKey(exif, key);
        if (date.isValid())
            return date;
    }
    return QDateTime();
}

QString unsupportedCameraMessage()
{
    // The %1 stays in the returned text for the caller to fill, as createImageWrapper does.
    return QCoreApplication::translate(
        "COrvoImageWrapper", "This image cannot be processed since it was taken with a camera that is not "
                             "supported by this version of %1.");
}
