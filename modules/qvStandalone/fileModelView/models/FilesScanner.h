#pragma once

#include <UtilsDllLumetrav1/RunnableItem.h>

#include <QObject>

class IFileItemReceiverInterface;
class IFilesSource;

/// Turns files sources into calls of the collection's receive, off the GUI
/// thread: sources are enumerated on the scanner's own pool, each file is queued
/// once under its path key and fed to the receiver one at a time.
class CFilesScanner : public ORVO_Lumetrav1::CQRunnableItem
{
    Q_OBJECT
public:
    explicit CFilesScanner(IFileItemReceiverInterface* receiver, QObject* parent = nullptr);
    ~CFilesScanner() override;

    /// Takes ownership of `source` and starts scanning it (GUI thread).
    void addSource(IFilesSource* source);
    bool isBusy() const;
    /// Added to the thread-pool priorities (5 for sources, 4 for files).
    void setPriorityBase(quint8 base);

signals:
    void scanningStarted();
    void scanningFinished();

public slots:
    void verifyIfLastScanItemProcessed();

protected:
    bool work() override;
    void doStopped() override;

private:
    void announceIdle();

    class pimpl;
    pimpl* m_pimpl;
};
