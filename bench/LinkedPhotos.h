#pragma once

#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"

#include "support/DngFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSize>

#include <unistd.h>

namespace LumBench {

/// Gives `model` `count` photo items waiting to be merged: small camera raws
/// of `rawSize` written to `dir` and hard-linked there. Capture days come in
/// a shuffled order over a year, several shots a day; every `processedEvery`th
/// item counts as processed (0: none).
inline bool addLinkedPhotos(CFileDataModel& model, const QDir& dir, int count, QSize rawSize,
                            int processedEvery = 0)
{
    // File systems cap the links of one file, so each sample serves 10000.
    QString sample;
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        if (i % 10000 == 0) {
            sample = dir.filePath(QStringLiteral("sample_%1.dng").arg(i / 10000));
            if (!LumTest::writeMosaicDng(sample, rawSize.width(), rawSize.height(), "Canon", "Canon EOS 6D"))
                return false;
        }
        const QString path = dir.filePath(QStringLiteral("IMG_%1.dng").arg(i, 6, 10, QLatin1Char('0')));
        if (::link(sample.toLocal8Bit().constData(), path.toLocal8Bit().constData()) != 0)
            return false;
        const QFileInfo file(path);
        if (!model.filesCollection()->receive(file))
            return false;
        CFileItem* item = model.filesCollection()->itemForFile(file);
        const QDateTime shot = start.addDays((i * 7919) % 365).addSecs((i * 104729) % 36000);
        item->setAttribute(faGroupDateTime, shot, false);
        if (processedEvery > 0 && i % processedEvery == 0)
            item->setAttribute(faProcessedPath, path, false);
    }
    return true;
}

} // namespace LumBench
