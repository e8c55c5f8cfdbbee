#pragma once

#include <QFileInfo>
#include <QString>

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

/// The most recent existing output of `input` with extension `ext` (the
/// highest number) in the default folder, else in the custom destination
/// folder; the empty text when there is none.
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
