#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <string>

namespace Orvo {
class Exif;
}

/// The processing preset every photo item starts with.
extern const QString kDefaultPresetPath;

/// The framework file formats the program knows, in lookup order.
QList<int> knownFileFormats();
/// "*.ext;*.ext..." of the supported extensions, for file dialogs.
QString supportedFilesFilter();
bool isSupportedSuffix(const QFileInfo& fileInfo);
/// ".jpg", ".jpeg", ".jpe", ".dng": the extensions of processed outputs.
const QStringList& outputFormatExtensions();

/// True when the file may become a photo item: a supported raw (not a
/// linear DNG) whose metadata loads. `exif` receives what was loaded.
bool isAcceptedImageFile(const QFileInfo& fileInfo, std::shared_ptr<const Orvo::Exif>& exif);
/// True when the file may be a processed output: a supported non-raw image
/// or a linear DNG whose metadata loads.
bool isAcceptedOutputFormatFile(const QFileInfo& fileInfo, std::shared_ptr<const Orvo::Exif>& exif);
/// Processed outputs of `input` that exist already, in extension order: for
/// each extension the most recent file named as an output of `input` that
/// `madeFromInput` (when given) accepts.
QList<QFileInfo> existingProcessedOutputs(const QFileInfo& input,
                                          const std::function<bool(const QFileInfo&)>& madeFromInput = {});
/// False when `output` cannot have been made from `source`: an output
/// carries its source's camera model and capture time, so where both files
/// name one of them, the two must agree. A file of another photo that only
/// shares the naming pattern differs there.
bool isProcessedOutputOf(const Orvo::Exif& source, const Orvo::Exif& output);
/// True when an EXIF Software text names one of our own programs (a
/// case-sensitive part of it): the mark of an output this program wrote.
bool namesOwnSoftware(const std::string& software);
/// True when the EXIF digital zoom ratio is set and not 1; `ratio` (may be
/// null) receives it, 0 without EXIF.
bool isDigitallyZoomed(const std::shared_ptr<const Orvo::Exif>& exif, double* ratio);

/// Splits a path into a folder text and a name text for display.
void splitPathForDisplay(const QString& path, QString& folder, QString& name);
QStringList wstringListToStringList(const std::list<std::wstring>& list);
/// "major.minor" of the highest version in the list.
QString majorMinorVersion(const QStringList& versions);
