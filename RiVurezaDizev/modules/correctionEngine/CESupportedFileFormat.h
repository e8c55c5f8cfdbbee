#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

/// A supported file type; the values are those of Orvo::FileFormat, -1 is
/// unsupported.
using CEFileType = int;

enum CEFileTypeUsage
{
    kUsageAll = 0,    ///< every known type
    kUsageOutput = 1, ///< the types a processed output may have
};

/// Upper-case name of a file type ("JPEG", "CR2", ...); empty outside 0..24.
const char* fileTypeName(CEFileType type);
/// Lower-case extensions with the leading dot, in preference order.
QStringList fileTypeExtensions(CEFileType type);
/// The known types in the order of knownFileFormats, filtered for `usage`.
QList<CEFileType> supportedFileTypes(int usage);
CEFileType fileTypeForUsage(CEFileType type, int usage);
/// True when the framework decodes files of this type as camera raw data.
bool isRawFileType(CEFileType type);
/// `format` when it is a known type, else -1.
CEFileType fileTypeFromFormat(int format);
/// The suffix with a leading dot ("dng" -> ".dng"); empty stays empty.
QString normalizedExtension(const QString& suffix);
/// At most one type: the first known type that owns the suffix.
QList<CEFileType> fileTypesForSuffix(const QString& suffix);
/// The type of a file on disk: the suffix admits it, its content decides.
CEFileType fileTypeOf(const QFileInfo& fileInfo);
/// Extensions of the raw types plus ".tif", each once; built once.
const QStringList& supportedRawExtensions();
QString unsupportedFileTypeMessage();
