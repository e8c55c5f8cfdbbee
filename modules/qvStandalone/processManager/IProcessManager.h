#pragma once

#include <QObject>

/// What other subsystems hold of the processing manager.
class IProcessManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isProcessingInprogress() = 0;
    virtual bool isOptimizingInProgress() = 0;
    /// The import-database reader the manager owns (a CDbManager), or null
    /// while there is none.
    virtual QObject* dbManager() { return nullptr; }

signals:
    void processingStarted(bool bCopyAndOptimization);
    void processingFinished();
    void optimizingStarted();
    void optimizingProgressChanged(int processedCount, int totalCount, double currentProgress);
    void optimizingFinished();

public slots:
    virtual void cancelOptimizing() {}
};
