/*
 * Decides which files may become photos or count as processed outputs, and prepares paths and
 * versions for display. Both acceptance tests run the same name, engine and metadata checks, then
 * part on one raw or linear DNG condition, handing the loaded metadata back to the caller.
 * Existing outputs are searched by file name first, and a predicate from the caller can then weed
 * out namesakes. The extension lists are built on first use and kept for the life of the process.
 */
#include "modules/qvStandalone/utils/qvUtils.h"

#include "RiVurezaDizev/modules/correctionEngine/CESupportedFileFormat.h"
#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"

#include <OrvoCorrectionEngine/ImageSupport.h>
#include <OrvoFramework/Exif.h>
#include <OrvoFramework/Value.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/OutputPath.h>

#include <QDir>
#include <QRegularExpression>
#include <QVersionNumber>

#include <cmath>

namespace {

constexpr const char* kSource = "modules/qvStandalone/utils/qvUtils";

const QStringList& supportedExtensions()
{
    static const QStringList extensions = supportedRawExtensions();
    return extensions;
}

// Takes what follows the last dot, so "a.b.dng" gives ".dng"; a name without a dot gives "."
// alone.
QString dottedSuffix(const QFileInfo& fileInfo)
{
    return QLatin1Char('.') + fileInfo.suffix();
}

/// The steps both acceptance tests share: visible, suffix allowed, engine
/// support, metadata loaded. Nothing is read from a file refused earlier.
bool passesCommonChecks(const QFileInfo& fileInfo, const QStringList& extensions,
                        std::shared_ptr<const Orvo::Exif>& exif)
{
    if (fileInfo.isHidden())
        return false;
    if (!extensions.contains(dottedSuffix(fileInfo), Qt::CaseInsensitive))
        return false;
    const QString path = fileInfo.absoluteFilePath();
    // Zero is the engine's answer for a supported image; any other result refuses the file.
    if (Orvo::Engine::IsImageSupported(path.toStdString()) != 0)
        return false;
    // `exif` is assigned before it is judged, and the earlier refusals leave it untouched, so
    // callers can rely on it only when the result is true.
    exif = loadExif(path, true);
    if (!exif || !exif->GetInternalExif()) {
        ORVO_LOG('E', "Failed loading exif data for image " << path);
        return false;
    }
    return true;
}

bool isRaw(const Orvo::Exif& exif)
{
    return exif.GetValue(Orvo::Exif::kMetaDataOrvoIsRawKey).AsBool();
}

} // namespace

const QString kDefaultPresetPath = QStringLiteral("://presets/Orvo Lumetra - Auto.preset");

QList<int> knownFileFormats()
{
    return {0, 1, 3, 4, 22, 2, 5, 6, 24, 7, 8, 9, 10, 11, 12, 13, 14, 23, 15, 16};
}

QString supportedFilesFilter()
{
    QStringList patterns;
    for (const QString& entry : supportedExtensions()) {
        // An empty entry would become a bare "*" and let every file through the filter.
        if (entry.isEmpty())
            continue;
        ORVO_ASSERT(!entry.startsWith(QLatin1Char('*')), kSource, 159, nullptr);
        ORVO_ASSERT(entry.startsWith(QLatin1Char('.')), kSource, 160, nullptr);
        patterns << QLatin1Char('*') + entry;
    }
    return patterns.join(QLatin1Char(';'));
}

bool isSupportedSuffix(const QFileInfo& fileInfo)
{
    return supportedExtensions().contains(dottedSuffix(fileInfo), Qt::CaseInsensitive);
}

const QStringList& outputFormatExtensions()
{
    static const QStringList extensions = fileTypeExtensions(0) + fileTypeExtensions(3);
    return extensions;
}

bool isAcceptedImageFile(const QFileInfo& fileInfo, std::shared_ptr<const Orvo::Exif>& exif)
{
    if (!passesCommonChecks(fileInfo, supportedExtensions(), exif))
        return false;
    return isRaw(*exif) && !Orvo::IsLinearDngImage(exif->GetInternalExif());
}

bool isAcceptedOutputFormatFile(const QFileInfo& fileInfo, std::shared_ptr<const Orvo::Exif>& exif)
{
    if (!passesCommonChecks(fileInfo, outputFormatExtensions(), exif))
        return false;
    // The exact negation of the last test in isAcceptedImageFile(): a DNG that passes the common
    // checks of both is accepted by one of them, not by both.
    return !isRaw(*exif) || Orvo::IsLinearDngImage(exif->GetInternalExif());
}

QList<QFileInfo> existingProcessedOutputs(const QFileInfo& input,
                                          const std::function<bool(const QFileInfo&)>& madeFromInput)
{
    QList<QFileInfo> outputs;
    if (!input.exists() || input.isHidden())
        return outputs;
    const QString inputPath = QDir::toNativeSeparators(input.absoluteFilePath());
    for (const QString& ext : outputFormatExtensions()) {
        // The naming rule takes the extension without its dot; the most
        // recent output made from the input counts.
        const QStringList candidates =
            OutputPath::processedOutputPathsFromInput(input.absoluteFilePath(), ext.mid(1));
        for (const QString& candidate : candidates) {
            // The input does not count as its own output, even where the naming rule yields its
            // path. Both sides must use native separators for this text comparison to work.
            if (candidate == inputPath)
                continue;
            const QFileInfo output(candidate);
            // The predicate runs last, on existing visible files only. If it refuses one, the next
            // candidate for the same extension is tried; the first accepted one ends the search,
            // so an extension adds at most one file.
            if (!output.exists() || output.isHidden() || (madeFromInput && !madeFromInput(output)))
                continue;
            outputs << output;
            break;
        }
    }
    return outputs;
}

bool isProcessedOutputOf(const Orvo::Exif& source, const Orvo::Exif& output)
{
    for (const char* key : {Orvo::Exif::kMetaDataModelKey, Orvo::Exif::kMetaDataDateTimeOriginalKey}) {
        const QString sourceValue = QString::fromStdString(source.GetValue(key).AsString()).trimmed();
        const QString outputValue = QString::fromStdString(output.GetValue(key).AsString()).trimmed();
        // Only a contradiction refuses. A value missing on either side is skipped, so two files
        // without these fields pass; true means "not ruled out", not "proven". Trimming lets "CamA
        // " and "CamA" agree.
        if (!sourceValue.isEmpty() && !outputValue.isEmpty() && sourceValue != outputValue)
            return false;
    }
    return true;
}

bool namesOwnSoftware(const std::string& software)
{
    static const char* const kOwn[] = {"Orvo Lumetra", "Orvo Correction Engine", "Orvo Tandem", "Serein",
                                       "Lumetra"};
    for (const char* own : kOwn) {
        if (software.find(own) != std::string::npos)
            return true;
    }
    return false;
}

bool isDigitallyZoomed(const std::shared_ptr<const Orvo::Exif>& exif, double* ratio)
{
    const double value = exif ? exif->GetValue(Orvo::Exif::kMetaDataExifDigitalZoomRatioKey).AsDouble() : 0.0;
    if (ratio)
        *ratio = value;
    // 0 stands for a missing ratio, so it has to be excluded besides 1. A ratio of 2.0 counts as
    // zoomed; 1.0, or a value a rounding error away from it, does not.
    return value != 0.0 && !qFuzzyCompare(value, 1.0);
}

void splitPathForDisplay(const QString& path, QString& folder, QString& name)
{
    // Only '/' parts names here: a backslash is a character of a name.
    QString text = path;
    text.remove(QRegularExpression(QStringLiteral("/*$")));
    // An empty path, or one of slashes alone, leaves `folder` and `name` as the caller passed
    // them.
    if (text.isEmpty())
        return;
    const int cut = text.lastIndexOf(QLatin1Char('/'));
    if (cut < 0) {
        folder.clear();
        name = text + QDir::separator();
    } else {
        // "/home/a/b.dng" splits into "/home/a/" and "b.dng"; the spacing below then turns the
        // folder into " / home / a / ". It has to come after the cut, or the name would start with
        // a space.
        folder = text.left(cut + 1);
        name = text.mid(cut + 1);
    }
    for (QString* part : {&folder, &name})
        part->replace(QLatin1Char('/'), QStringLiteral(" / "));
}

QStringList wstringListToStringList(const std::list<std::wstring>& list)
{
    QStringList result;
    for (const std::wstring& text : list)
        result << QString::fromStdWString(text);
    return result;
}

QString majorMinorVersion(const QStringList& versions)
{
    QString highest;
    // Compared as numbers, not text: of "2.9.4" and "2.10.1" the second wins and gives "2.10". A
    // highest version of one or two parts is returned whole, and an empty list gives an empty
    // string.
    for (const QString& version : versions)
        if (highest.isEmpty() || QVersionNumber::fromString(highest) < QVersionNumber::fromString(version))
            highest = version;
    const QStringList parts = highest.split(QLatin1Char('.'));
    return parts.size() > 2 ? parts.mid(0, 2).join(QLatin1Char('.')) : highest;
}
