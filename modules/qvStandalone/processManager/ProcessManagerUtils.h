#pragma once

#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include <OrvoFramework/Dictionary.h>

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>

/// The processing mode of a batch.
enum ProcessingOptions
{
    HQ = 0,
    Stilla = 1,
    Noctis = 2,
};

/// TIFF quality the saver is always given.
constexpr int kTiffQuality = 2;

/// Everything the saver is given for one file.
struct ProcessingRequest
{
    QString inputFile;
    QString outputFolder;
    Orvo::Dictionary preset;
    QMap<QString, QVariant> customExif;
    double megapixels = 0.0;
    int jpegQuality = 0;
    int tiffQuality = kTiffQuality;
    QString moduleFile;
    int outputFormat = -1;
};

/// Preset files' "Settings" tables by path, each file read once for a batch.
using PresetFiles = QHash<QString, Orvo::Dictionary>;

/// The engine preset of one file: the item's preset file adjusted to the
/// processing mode, the output format and the photo's digital zoom. Throws
/// std::runtime_error when the preset file is missing, unreadable or holds
/// no "Settings" table. With `presetFiles`, a file read before is taken from
/// it and a file read now is added; one that fails is not, so it fails (and
/// logs) for every photo.
Orvo::Dictionary buildProcessingPreset(const CAbstractFileItemPtr& item, int processingType, int outputFormat,
                                       PresetFiles* presetFiles = nullptr);

/// The request of one source item. Stores the processing mode on the item
/// (its maker-note key) and marks it as not yet known to be saved. An empty
/// `outputFolder` means the default folder beside the source. Throws as
/// buildProcessingPreset does.
ProcessingRequest prepareProcessingRequest(const CAbstractFileItemPtr& item, int processingType,
                                           int jpegQuality, int outputFormat, const QString& outputFolder,
                                           PresetFiles* presetFiles = nullptr);

/// The image size in megapixels (faImageSize).
double itemMegapixels(const CAbstractFileItemPtr& item);
