/*
 * Lets other subsystems ask whether processing or optimizing is running and follow both through
 * signals, without knowing the implementing class. An implementer must supply the two queries.
 */
#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ImageSaveResult.h"
#include "modules/qvStandalone/fileModelView/core/FileItem.h"

#include <QObject>
#include <QString>

// Only a pointer is used here, so the full class is not needed.
class CDbManager;

/// What other subsystems hold of the processing manager.
class IProcessManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isProcessingInprogress() = 0;
    virtual bool isOptimizingInProgress() = 0;
    /// The import-database reader the manager owns, or null.
    virtual CDbManager* dbManager() { return nullptr; }

signals:
    void processingStarted(bool bCopyAndOptimization);
    void processingFinished();
    void optimizingStarted();
    void optimizingProgressChanged(int processedCount, int totalCount, double currentProgress);
    void optimizingError(QString file, ImageSaveResult error);
    void optimizingFinished();
    void optimizingSuccess(CAbstractFileItemPtr item);

public slots:
    // Does nothing unless overridden, so an implementer without cancellable optimizing can leave
    // it out.
    virtual void cancelOptimizing() {}
};
