/*
 * Describes the image file types the engine handles, using one table of names and extensions
 * indexed by type number. Suffix lookups walk knownFileFormats() and read the table through
 * fileTypeExtensions, so a type must be in both to be found by its suffix. To classify a file,
 * fileTypeOf lets the suffix decide whether to go on, then takes the type from the framework. An
 * unsupported type is reported as -1, an unmatched suffix as an empty list.
 */
#include "RiVurezaDizev/modules/correctionEngine/CESupportedFileFormat.h"

#include "modules/qvStandalone/utils/qvUtils.h"

#include <OrvoFramework/FileFormat.h>
#include <UtilsDllLumetrav1/Assert.h>

#include <QCoreApplication>

namespace {

constexpr const char* kSource = "CESupportedFileFormat";
constexpr int kNameAssertLine = 44;
constexpr int kExtensionsAssertLine = 87;
constexpr CEFileType kUnusedType = 17;

// Unused extension slots are null, because an initializer shorter than the array zero-fills the
// rest; readers must skip them.
struct TypeRow
{
    const char* name;
    const char* extensions[3];
};

// Indexed by type. Type 17 exists in the framework but names nothing.
const TypeRow kTypes[] = {
    {"JPEG", {".jpg", ".jpeg", ".jpe"}}, {"TIFF", {".tiff", ".tif"}}, {"TIFF", {".tiff", ".tif"}},
    {"DNG", {".dng", nullptr}},          {"DNG", {".dng", nullptr}},  {"CR2", {".cr2", nullptr}},
    {"CR3", {".cr3", nullptr}},          {"CRW", {".crw", nullptr}},  {"NEF", {".nef", nullptr}},
    {"MRW", {".mrw", nullptr}},          {"ARW", {".arw", nullptr}},  {"RAF", {".raf", nullptr}},
    {"PEF", {".pef", nullptr}},          {"ORF", {".orf", ".ori"}},   {"RW2", {".rw2", nullptr}},
    {"NRW", {".nrw", nullptr}},          {"SRW", {".srw", nullptr}},  {"", {nullptr, nullptr}},
    {"BMP", {".bmp", nullptr}},          {"CFA", {".cfa", nullptr}},  {"PNG", {".png", nullptr}},
    {"THM", {".thm", nullptr}},          {"ORVO", {".orvo", ".dng"}}, {"RWL", {".rwl", nullptr}},
    {"3FR", {".3fr", nullptr}},
};
// With 25 rows the valid types are 0 to 24. A row inserted in the middle would shift the type of
// those after it.
constexpr int kTypeCount = int(sizeof(kTypes) / sizeof(kTypes[0]));

bool inTable(CEFileType type)
{
    return type >= 0 && type < kTypeCount;
}

} // namespace

const char* fileTypeName(CEFileType type)
{
    if (!inTable(type))
        return "";
    ORVO_ASSERT(type != kUnusedType, kSource, kNameAssertLine, nullptr);
    return kTypes[type].name;
}

QStringList fileTypeExtensions(CEFileType type)
{
    if (!inTable(type))
        return {};
    ORVO_ASSERT(type != kUnusedType, kSource, kExtensionsAssertLine, nullptr);
    QStringList extensions;
    for (const char* ext : kTypes[type].extensions)
        if (ext)
            extensions << QString::fromLatin1(ext);
    return extensions;
}

CEFileType fileTypeForUsage(CEFileType type, int usage)
{
    // With kUsageOutput a PNG gives -1, while JPEG and DNG pass; any other usage hands the type
    // back unchanged.
    if (usage == kUsageOutput && type != Orvo::kFileFormatJPEG && type != Orvo::kFileFormatDNG)
        return -1;
    return type;
}

QList<CEFileType> supportedFileTypes(int usage)
{
    QList<CEFileType> types;
    for (int format : knownFileFormats()) {
        const CEFileType type = fileTypeForUsage(format, usage);
        if (type != -1)
            types << type;
    }
    return types;
}

bool isRawFileType(CEFileType type)
{
    return ORVOImage_IsRawFormat(Orvo::ImageFormatForFileFormat(type));
}

CEFileType fileTypeFromFormat(int format)
{
    return format != -1 && knownFileFormats().contains(format) ? format : -1;
}

QString normalizedExtension(const QString& suffix)
{
    if (suffix.isEmpty() || suffix.startsWith(QLatin1Char('.')))
        return suffix;
    return QLatin1Char('.') + suffix;
}

QList<CEFileType> fileTypesForSuffix(const QString& suffix)
{
    if (suffix.isEmpty())
        return {};
    const QString ext = normalizedExtension(suffix);
    // Rows can share a suffix: .dng stands under DNG and ORVO, .tif under both TIFF rows. The
    // order of knownFileFormats() settles which one is returned.
    for (int format : knownFileFormats())
        if (fileTypeExtensions(format).contains(ext, Qt::CaseInsensitive))
            return {format};
    return {};
}

CEFileType fileTypeOf(const QFileInfo& fileInfo)
{
    if (fileInfo.isHidden())
        return -1;
    // The framework is asked only about files whose suffix matched; its answer may still be
    // another type than the suffix suggests.
    if (fileTypesForSuffix(fileInfo.suffix()).isEmpty())
        return -1;
    return fileTypeFromFormat(Orvo::GetFileFormatFromPath(fileInfo.absoluteFilePath().toStdString()));
}

const QStringList& supportedRawExtensions()
{
    static const QStringList extensions = [] {
        QStringList list;
        for (CEFileType type : supportedFileTypes(kUsageAll))
            if (isRawFileType(type))
                list << fileTypeExtensions(type);
        list << QStringLiteral(".tif");
        // Types can share extensions, as the two DNG rows do; the first occurrence stays.
        list.removeDuplicates();
        return list;
    }();
    return extensions;
}

QString unsupportedFileTypeMessage()
{
    // The English text and the "QObject" context together form the translation key, so changing
    // either loses existing translations.
    return QCoreApplication::translate("QObject",
                                       "Sorry, but this file type is not supported. Please, try again.");
}
