#pragma once

#include "modules/qvStandalone/common/FilesListSource.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModel.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxy.h"
#include "modules/qvStandalone/fileModelView/models/FileDataModelProxyFilter.h"
#include "modules/qvStandalone/fileModelView/views/FileDataModelView.h"
#include "modules/qvStandalone/fileModelView/views/FileDataModelViewSelectionModel.h"
#include "modules/qvStandalone/mainWindow/tasks/CachedImageInfo.h"

#include "support/ProgramStart.h"
#include "support/TestData.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace GridFixture {

/// What a scan needs: what the program starts before it, and the metatypes
/// its queued results use.
inline bool startEngine()
{
    qRegisterMetaType<CAbstractFileItemPtr>("CAbstractFileItemPtr");
    CachedImageInfo::registerMetaType();
    return LumTest::startEngineAndModules();
}

/// Real camera files with a capture date each; copies share their file's day.
inline QStringList datedRaws()
{
    return {QStringLiteral("raw/Canon_EOS_D30.CRW"), QStringLiteral("raw/Canon_PowerShot_G2_CRW_0304.CRW"),
            QStringLiteral("raw/RAW_NIKON_D1.NEF")};
}

/// Copies `copies` of each test-data file into `dir`; the copies' paths.
inline QFileInfoList copyTestFiles(const QTemporaryDir& dir, const QStringList& relativePaths, int copies)
{
    QFileInfoList files;
    for (const QString& relative : relativePaths) {
        const QFileInfo original(LumTest::testDataFile(relative));
        for (int copy = 0; copy < copies; ++copy) {
            const QString target = dir.filePath(
                QStringLiteral("%1_%2.%3").arg(original.completeBaseName()).arg(copy).arg(original.suffix()));
            if (QFile::copy(original.absoluteFilePath(), target))
                files << QFileInfo(target);
        }
    }
    return files;
}

/// The browser's model stack: list model, date headers, filter.
struct Stack
{
    CFileDataModel model{new CFileItemAttributesProvider(nullptr)};
    CFileDataModelProxy dates;
    CFileDataModelProxyFilter filter{true};

    Stack()
    {
        dates.setSourceModel(&model);
        filter.setSourceModel(&dates);
    }

    bool scan(const QFileInfoList& files)
    {
        QSignalSpy finished(&model, &CFileDataModel::scanningWasFinished);
        model.addFilesSource(new CFilesListSource(files));
        return finished.wait(60000);
    }
};

/// A grid with the empty-screen hooks recorded.
class TestGrid : public CFileDataModelView
{
public:
    QList<QPoint> tracked;
    QList<QPoint> emptyClicks;
    int layouts = 0;

    void doItemsLayout() override
    {
        ++layouts;
        CFileDataModelView::doItemsLayout();
    }
    void trackEmptyScreenCursor(const QPoint& pos) override { tracked << pos; }
    void emptyScreenClicked(const QPoint& pos) override { emptyClicks << pos; }
};

} // namespace GridFixture
