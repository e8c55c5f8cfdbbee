#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

/// The one naming rule of processed outputs, shared by the application and
/// the saver process. An output of "<dir>/<base>.<any>" is written as
/// "<base>.<ext>" into its destination folder; when that name is taken the
/// next free of "<base>_1.<ext>", "<base>_2.<ext>", ... is used. Existing
/// files are never overwritten.
namespace OutputPath {

/// Folder beside the input that receives its outputs by default.
QString defaultProcessedDirFromInput(const QFileInfo& input);

/// The first free output path for `input` in `folder` with extension `ext`
/// (no dot), or the empty text when none of the first 100000 names is free.
QString uniqueOutputPath(const QString& folder, const QFileInfo& input, const QString& ext);

/// Existing files named as outputs of `input` with extension `ext`, in the
/// default folder and, when it is in use, the custom destination folder;
/// the most recently written first (of one moment, the highest number first,
/// the default folder's ahead). The names alone
/// do not prove the origin: "<base>_1.<ext>" is also the first output of a
/// photo named "<base>_1", and a custom folder holds the outputs of
/// namesakes from other folders.
QStringList processedOutputPathsFromInput(const QString& input, const QString& ext);

/// The first of processedOutputPathsFromInput(), or the empty text.
QString lastProcessedOutputPathFromInput(const QString& input, const QString& ext);

QString customDestinationFolder();
void setCustomDestinationFolder(const QString& folder);
bool useCustomDestinationFolder();
void setUseCustomDestinationFolder(bool use);

} // namespace OutputPath

namespace ORVO_Lumetrav1 {
/// Hides a file from the browser. Linux has no hidden attribute (only a
/// leading dot), so files are left as they are and false is returned.
bool setHiddenAttribute(const QFileInfo& fileInfo);
} // namespace ORVO_Lumetrav1
