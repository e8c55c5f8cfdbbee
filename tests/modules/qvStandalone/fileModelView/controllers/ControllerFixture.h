/*
 * Supplies what the controller tests share: a process manager whose busy state is a plain flag, a
 * minimal controller, a style with a known scroll bar width, and a helper that feeds files to a
 * controller and waits for the scan to end.
 */
#pragma once

#include "modules/qvStandalone/fileModelView/controllers/FileDataModelController.h"
#include "modules/qvStandalone/processManager/IProcessManager.h"

#include "../views/GridFixture.h"

#include <QProxyStyle>

namespace ControllerFixture {

/// A processing manager whose batch state the test sets.
class FakeProcessManager : public IProcessManager
{
public:
    bool processing = false;
    bool isProcessingInprogress() override { return processing; }
    bool isOptimizingInProgress() override { return processing; }
};

/// The smallest concrete controller: it lets every item go.
class TestController : public CFileDataModelController
{
public:
    explicit TestController(IProcessManager* manager, GridFixture::TestGrid* grid,
                            CFileDataModel* model = nullptr)
        : CFileDataModelController(manager, grid, model, nullptr, nullptr)
    {
    }
    // An item may go only while its source file exists on disk.
    bool canDelete(const CAbstractFileItemPtr& item) const override { return ::sourceFileExists(item); }
    void retranslateStaticTexts() override {}
    void retranslate() override { ++retranslations; }
    int retranslations = 0;
};

/// A style whose scroll bars are 17 pixels wide.
class ScrollBarStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        return metric == PM_ScrollBarExtent ? 17 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Blocks, with events running, until the controller reports the end of the scan. False means that
// no such signal came within 60 seconds.
inline bool scan(CFileDataModelController& controller, const QFileInfoList& files)
{
    QSignalSpy finished(&controller, &CFileDataModelController::scanWasFinished);
    controller.dataModel()->addFilesSource(new CFilesListSource(files));
    return finished.wait(60000);
}

} // namespace ControllerFixture
