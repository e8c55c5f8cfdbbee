#pragma once

#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"
#include "modules/qvStandalone/processManager/IProcessManager.h"
#include "modules/qvStandalone/settingsManager/ISettingsManager.h"

#include <UtilsDllLumetrav1/Singleton.h>

#include <QList>
#include <QPointer>
#include <QSharedPointer>

class COptimizationOperator;
class QWidget;

/// The record of the current or last batch; a new batch resets it.
struct CProcessingBatch
{
    /// Alive while the batch runs: the operator deletes itself at the end.
    QPointer<COptimizationOperator> batchOperator;
    bool optimizeOnly = false;
    bool optimizing = false;
    int startFlags = 0;
    int selectedCount = 0;
    bool cancelRequested = false;
    QList<CAbstractFileItemPtr> items;
    /// The items this batch saved, as reported. A cancelled or failed item
    /// can still show an earlier batch's output (status 2) in the list.
    QList<CAbstractFileItemPtr> saved;
    int successCount = 0;
    int errorCount = 0;
    int skipCount = 0;
    bool appQuitting = false;
    /// Its end is reported: a quit before the operator is gone reports nothing more.
    bool endReported = false;
    int processingType = 0;
    int outputFormat = -1;

    void reset();
};

/// Bits of the start-flags word of a batch.
enum ProcessingStartFlag
{
    StartedFromContextMenu = 1,
    StartedFromPreview = 2,
    StartedFromLocalDisk = 4,
    ShowDoneDialog = 8,
};

/// The one entry point for processing photos, reached as
/// Singleton<CProcessManager>::instance(): runs one batch at a time through
/// an optimization operator, re-emits its per-file results, counts them,
/// reports the batch to the usage statistics and lets the user cancel. Owns
/// the import-database reader and the output-folder settings manager.
class CProcessManager : public IProcessManager
{
    Q_OBJECT
public:
    CProcessManager();
    ~CProcessManager() override;

    /// Starts one batch; refused while one runs. An empty `outputFolder`
    /// puts every output into the default output folder inside the folder
    /// of its source (OutputPath::defaultProcessedDirFromInput). `window` is
    /// not used.
    void startOptimization(const QList<CAbstractFileItemPtr>& items, const int& startFlags, int selectedCount,
                           int processingType, int jpegQuality, QWidget* window, int outputFormat,
                           const QString& outputFolder);

    Q_INVOKABLE bool isProcessingInprogress() override;
    bool isOptimizingInProgress() override;
    CDbManager* dbManager() override;
    QSharedPointer<ISettingsManager> settingsManager() const { return m_settingsManager; }

    const CProcessingBatch& batch() const { return m_batch; }
    const QList<CAbstractFileItemPtr>& batchItems() const { return m_batch.items; }
    int successCount() const { return m_batch.successCount; }
    bool optimizeOnly() const { return m_batch.optimizeOnly; }

    static OrvoTandemMixpanelStatisticHandlerActionStartedData
    actionStartedData(const CProcessingBatch& batch);
    static OrvoTandemMixpanelStatisticHandlerActionEndedData actionEndedData(const CProcessingBatch& batch);
    void sendActionStartedStatistics();
    void sendActionEndedStatistics();

public slots:
    void cancelOptimizing() override;

private slots:
    void onOptimizingFinished();
    void onProcessingFinished();
    void onOptimizingError(CAbstractFileItemPtr item, ImageSaveResult error);
    void onOptimizingSuccess(CAbstractFileItemPtr item);
    void onOptimizingSkip(CAbstractFileItemPtr item);
    void onOptimizingProgressChanged(int processedCount, int totalCount, double currentProgress);
    void onAppAboutToBeQuit();

private:
    CProcessingBatch m_batch;
    QSharedPointer<ISettingsManager> m_settingsManager;
    CDbManager* m_dbManager = nullptr;
};

/// Hands the record of each saved image to the usage statistics.
class CProcessManagerStatisticSender
{
public:
    static void sendImageProcessingStatistics(const QSharedPointer<CAbstractFileItem>& item);
    /// The record of a saved source item; false for a null or non-source item.
    static bool processedImageData(const QSharedPointer<CAbstractFileItem>& item,
                                   OrvoTandemMixpanelStatisticHandlerProcessedImageData* data);
};

/// The application's usage-statistics handler, or null while it has none.
OrvoTandemMixpanelStatisticHandler* applicationStatisticsHandler();
