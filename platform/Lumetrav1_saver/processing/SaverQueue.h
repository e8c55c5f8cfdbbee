#pragma once

#include "FileProcessor.h"
#include "SaveRequest.h"

#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>
#include <climits>
#include <memory>

namespace LumetraSaver {

class SaverWorker;

/// The saver's work list: files are processed one at a time on a worker
/// thread, in the order they came. Reports each file's start, progress and
/// end, with the counts of the current batch (the files received since the
/// saver was last idle).
class SaverQueue : public QObject
{
    Q_OBJECT
public:
    explicit SaverQueue(std::unique_ptr<IFileProcessor> processor, QObject* parent = nullptr);
    /// Stops and waits as stopAndWait does, without a time limit.
    ~SaverQueue() override;

    void enqueue(const SaveRequest& request);
    /// Drops every waiting file and stops the running one at its next
    /// cancellation point; none of them is reported any more.
    void cancelPending();
    /// Asks the running file to stop, without waiting.
    void requestStop();
    /// Stops the running file and the worker, and waits up to `timeoutMs`
    /// for the file to wind down, so that what it made on its way goes again;
    /// false when it did not end in time. Nothing is processed afterwards.
    bool stopAndWait(unsigned long timeoutMs = ULONG_MAX);
    /// No file is waiting and none is running (or only a cancelled one).
    bool isIdle() const;

signals:
    void fileStarted(const QString& inputFile, const QString& outputFile);
    void progress(double percent, int processedCount, int totalCount, double processedMpx, double totalMpx);
    void fileFinished(const QString& inputFile, const QString& outputFile, int code);

private slots:
    void onWorkerProgress(quint64 job, double percent);
    void onWorkerFinished(quint64 job, const QString& outputFile, int code, double decodedMpx);

private:
    struct Entry
    {
        SaveRequest request;
        double weight = 1.0;
        bool weightGuessed = false;
    };

    void startNext();
    void emitProgress(double percent);

    QThread m_thread;
    SaverWorker* m_worker = nullptr;
    const IFileProcessor* m_planner = nullptr;
    std::shared_ptr<std::atomic_bool> m_cancel;
    QList<Entry> m_waiting;
    Entry m_current;
    quint64 m_currentJob = 0;
    bool m_running = false;
    bool m_currentCancelled = false;
    double m_lastPercent = -1;

    int m_processedCount = 0;
    int m_totalCount = 0;
    double m_processedMpx = 0.0;
    double m_totalMpx = 0.0;
};

/// Runs the processor on the queue's worker thread.
class SaverWorker : public QObject
{
    Q_OBJECT
public:
    explicit SaverWorker(std::unique_ptr<IFileProcessor> processor) : m_processor(std::move(processor)) {}

public slots:
    void run(quint64 job, const LumetraSaver::SaveRequest& request, std::shared_ptr<std::atomic_bool> cancel);

signals:
    void progress(quint64 job, double percent);
    void finished(quint64 job, const QString& outputFile, int code, double decodedMpx);

private:
    std::unique_ptr<IFileProcessor> m_processor;
};

} // namespace LumetraSaver

Q_DECLARE_METATYPE(LumetraSaver::SaveRequest)
Q_DECLARE_METATYPE(std::shared_ptr<std::atomic_bool>)
