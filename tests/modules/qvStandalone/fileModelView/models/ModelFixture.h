#pragma once

#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include "support/DngFixture.h"

#include <QDateTime>
#include <QDir>
#include <QMetaObject>
#include <QString>

namespace ModelFixture {

/// The camera of the raws written here; an output names its source's camera.
constexpr const char* kCameraModel = "Canon EOS 6D";

/// Writes a small camera raw at `path` and hands it to the model's collection
/// with the given capture date; it stays pending until merge().
inline CFileItem* addSource(CFileDataModel& model, const QString& path, const QDateTime& shot = QDateTime())
{
    if (!QFileInfo::exists(path) && !LumTest::writeMosaicDng(path, 32, 32, "Canon", kCameraModel))
        return nullptr;
    CFilesCollectionList* collection = model.filesCollection();
    if (!collection->receive(QFileInfo(path)))
        return nullptr;
    CFileItem* item = collection->itemForFile(QFileInfo(path));
    if (item && shot.isValid()) {
        item->setAttribute(faShootDateTime, shot, false);
        item->setAttribute(faGroupDateTime, shot, false);
    }
    return item;
}

/// Writes the program's DNG output of the raw at `rawPath` (in the
/// "Orvo" folder beside it, as the saver names it).
inline QString writeOutputOf(const QString& rawPath)
{
    const QFileInfo raw(rawPath);
    QDir(raw.absolutePath()).mkpath(QStringLiteral("Orvo"));
    const QString output =
        raw.absolutePath() + QStringLiteral("/Orvo/") + raw.completeBaseName() + QStringLiteral(".dng");
    return LumTest::writeLinearDng(output, 32, 32, "Orvo", kCameraModel) ? output : QString();
}

/// Runs the model's merge of pending items, as its scan timer does.
inline void merge(CFileDataModel& model)
{
    QMetaObject::invokeMethod(&model, "refreshNewReceivedData", Qt::DirectConnection);
}

inline CFileItem* itemAt(CFileDataModel& model, int row)
{
    return model.filesCollection()->itemAt(row);
}

} // namespace ModelFixture
