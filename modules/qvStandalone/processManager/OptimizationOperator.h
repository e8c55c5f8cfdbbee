#pragma once

#include "modules/qvStandalone/processManager/FileItemOperator.h"
#include "modules/qvStandalone/processManager/ProcessManagerUtils.h"

#include <OrvoFramework/Dictionary.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>

class CBackgroundSaver;

/// Carries one processing batch from submission to its end: hands every
/// processable item to the saver client, writes the saver's reports into the
/// items' processing attributes, reports each file's outcome, teaches the
/// time estimation and deletes itself when the batch is over.
class COptimizationOperator : public CFileItemOperator
{
    Q_OBJECT
public:
    COptimizationOperator(const QList<CAbstractFileItemPtr>& items, int processingType, int jpegQuality,
                          int outputFormat, const QString& outputFolder, QObject* parent);
    ~COptimizationOperator() override;

    /// Source items (kind 1) with a source path, in order.
    static QList<CAbstractFileItemPtr> filterProcessableItems(const QList<CAbstractFileItemPtr>& items);
    /// Throws std::runtime_error when the item's preset cannot be read.
    static Orvo::Dictionary buildProcessingPreset(const CAbstractFileItemPtr& item, int processingType,
                                                  int outputFormat);
    /// Seconds from the item's processing start to its end; false unless
    /// both times are set.
    static bool itemProcessingSeconds(const CAbstractFileItemPtr& item, qint64* seconds);

    /// Builds the item's request and hands it to the saver client. A request
    /// that cannot be built fails the item with ProcessingError at once.
    /// `presetFiles` as buildProcessingPreset takes it.
    bool submitItem(const CAbstractFileItemPtr& item, PresetFiles* presetFiles = nullptr);

    bool hadError() const { return m_hadError; }
    double lastProgress() const { return m_lastProgress; }

signals:
    void progressChanged(int processedCount, int totalCount, double currentProgress);

public slots:
    void onImageSaveComplete(QFileInfo inputPath, QFileInfo outputPath);
    void onImageSaveStarted(QFileInfo inputPath, QFileInfo outputPath);
    void onImageSaveError(QFileInfo path, ImageSaveResult error);
    void onProgressChanged(int processedCount, int totalCount, double currentProgress, double processedMpx,
                           double totalMpx);
    void onBackgroundProcessingStarted(int addedFilesCount);
    void onBackgroundProcessingFinished();

protected:
    bool work() override;
    void doStopped() override;

private:
    bool submitAll();
    void failItem(const CAbstractFileItemPtr& item, ImageSaveResult error);

    QPointer<CBackgroundSaver> m_client;
    QSharedPointer<CAbstractFileItem> m_currentItem;
    double m_lastProgress = 0.0;
    double m_batchMpx = -1.0; ///< the batch's megapixels; below 0 until the first report
    // The saver's last counts, and what it had finished before it last
    // started counting afresh.
    int m_saverProcessedCount = 0;
    double m_saverProcessedMpx = 0.0;
    int m_earlierCount = 0;
    double m_earlierMpx = 0.0;
    QDateTime m_batchStart;
    // Each file's time for the estimates, on a clock that neither jumps with
    // the wall clock nor counts a suspend.
    QElapsedTimer m_clock;
    QHash<const CAbstractFileItem*, qint64> m_fileStartedMs;
    QHash<const CAbstractFileItem*, qint64> m_fileTookMs;
    bool m_hadError = false;
    int m_jpegQuality;
    int m_tiffQuality;
    int m_processingType;
    int m_outputFormat;
    QString m_outputFolder;
    bool m_ended = false;
};
