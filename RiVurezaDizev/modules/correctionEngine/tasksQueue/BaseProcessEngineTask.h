#pragma once

#include "RiVurezaDizev/modules/correctionEngine/CEPixelData.h"
#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"
#include "modules/qvStandalone/FilePreview/DesktopScreen.h"

#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Progress.h>

#include <QFileInfo>
#include <QObject>
#include <QReadWriteLock>
#include <QRectF>
#include <QSharedPointer>
#include <QString>

#include <string>

class CProcessEngineJob;
class CSequentialAgentProvider;
class IOrvoAgentProvider;

namespace Orvo {
struct Rect;
class Target;
} // namespace Orvo

/// Cancel test over one flag: set from any thread, polled by the engine.
class COrvoCancelable : public Testable
{
public:
    COrvoCancelable() = default;
    ~COrvoCancelable() override = default;
    COrvoCancelable(const COrvoCancelable&) = delete;
    COrvoCancelable& operator=(const COrvoCancelable&) = delete;

    bool Test() override { return isCancelled(); }
    bool isCancelled() const;
    void setCancelled(bool cancelled);

private:
    bool m_cancelled = false;
    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
};

/// Base of every engine task: a unit of work with an id and a priority, run on
/// the engine worker thread, cancellable from the GUI thread while it runs.
class CBaseTask : public QObject
{
    Q_OBJECT
public:
    explicit CBaseTask(const QString& taskId);
    ~CBaseTask() override = default;

    /// Does the work on the worker thread; the engine polls `progress` for
    /// cancellation. Results leave through the task's own signals.
    virtual void process(CProcessEngineJob* job, Orvo::Progress* progress) = 0;
    /// Queue key: smaller runs earlier.
    virtual int priority() const = 0;
    /// True when `other`, newly queued, replaces this waiting task.
    virtual bool hasSameId(const CBaseTask& other) const;
    virtual bool isSameTask(const CBaseTask& other) const;
    /// Called on the worker thread right before process, with the job's owner
    /// (null once it is gone); tasks that report through signals connect here.
    virtual void connectToReceiver(QObject* receiver);

    const QString& taskId() const { return m_taskId; }
    const COrvoCancelable& cancelState() const { return m_cancelState; }
    COrvoCancelable& cancelState() { return m_cancelState; }

public slots:
    void setCancelFlag(bool b);
    void cancel();

private:
    const QString m_taskId;
    COrvoCancelable m_cancelState;
};

/// A task that works on an image through an agent provider.
class CBaseImageTask : public CBaseTask
{
    Q_OBJECT
public:
    explicit CBaseImageTask(const QString& taskId);

    /// Runs processImage with the provider selectAgentProvider picks for the job's.
    void process(CProcessEngineJob* job, Orvo::Progress* progress) override;
    virtual void processImage(IOrvoAgentProvider* provider, Orvo::Progress* progress) = 0;
    virtual IOrvoAgentProvider* selectAgentProvider(IOrvoAgentProvider* jobProvider);
    /// Pixel arrangement of computed images.
    virtual CEPixelFormat pixelFormat() const;
};

/// Drives one engine computation: parameters, a target, the computed pixels
/// and a status code, reported through signals.
///
/// Status codes: 0 success or stopped, 3 stopped while a computation that
/// produced nothing ended, 4 no target, a framework exception or an engine
/// failure without a code of its own, otherwise the target's error code.
class CBaseImageProcessingTask : public CBaseImageTask
{
    Q_OBJECT
public:
    enum Status
    {
        StatusOk = 0,
        StatusStoppedWithoutResult = 3,
        StatusFailed = 4,
    };

    /// A `region` without positive width and height computes the whole output.
    CBaseImageProcessingTask(const QString& taskId, const QRectF& region);

    void connectToReceiver(QObject* receiver) override;
    void processImage(IOrvoAgentProvider* provider, Orvo::Progress* progress) override;

    virtual bool reportsErrors() const;
    virtual bool emitsSignals() const;
    virtual Orvo::Dictionary buildParameters(const Orvo::Dictionary& baseParameters);
    virtual Orvo::Dictionary baseParameters() = 0;
    virtual quint32 imageFlags() const = 0;
    virtual int rawKind() const = 0;
    /// Quarter turns for the output rotation.
    virtual int orientation() const = 0;
    virtual Orvo::Target* allocateTarget(const Orvo::Dictionary& parameters,
                                         IOrvoAgentProvider* provider) = 0;
    virtual void releaseTarget(Orvo::Target* target, IOrvoAgentProvider* provider);
    /// Receives the computed pixels and the full (scale 0) output size.
    virtual void onImageComputed(const CEPixelData& pixels, int fullWidth, int fullHeight) = 0;
    virtual void reportError(bool cancelled, int code);
    virtual int sampleType() const;
    virtual void beforeImageComputed(int width, int height, IOrvoAgentProvider* provider,
                                     Orvo::Target* target, Orvo::Progress* progress);
    virtual int computeTarget(IOrvoAgentProvider* provider, Orvo::Target* target, Orvo::Progress* progress);
    /// A rectangle the computation fills with the computed area, or null.
    virtual Orvo::Rect* outputRect(IOrvoAgentProvider* provider, Orvo::Target* target,
                                   Orvo::Progress* progress);

    int scale() const { return m_scale; }
    void setScale(int scale) { m_scale = scale; }
    const QRectF& region() const { return m_region; }
    const void* initialImage() const { return m_initialImage; }
    void setInitialImage(const void* image) { m_initialImage = image; }

signals:
    void processingStarted(const void* pInitialImagePtr);
    void processingError(const void* pInitialImagePtr, int nErrCode, QString strTaskId);
    void processingFinished(const void* pInitialImagePtr);

protected:
    /// A stop asked through the progress or the task's own flag.
    bool stopRequested(Orvo::Progress* progress) const;

private:
    bool computeImage(IOrvoAgentProvider* provider, Orvo::Target* target, Orvo::Progress* progress);
    void logException(const std::string& name, const std::string& description, Orvo::Target* target) const;

    int m_scale = 0;
    QRectF m_region;
    const void* m_initialImage = nullptr;
};

/// Loads an image file into a wrapper with its own agent provider, then
/// computes it. Subclasses name the file and how it is loaded.
class COrvoImageLoaderTask : public CBaseImageProcessingTask
{
    Q_OBJECT
public:
    COrvoImageLoaderTask(const QString& taskId, const Orvo::Dictionary& parameters);
    ~COrvoImageLoaderTask() override;

    void process(CProcessEngineJob* job, Orvo::Progress* progress) override;
    /// The task's own provider; the job's is not used.
    IOrvoAgentProvider* selectAgentProvider(IOrvoAgentProvider* jobProvider) override;
    /// The task's parameters with the output rotation and the display profile.
    Orvo::Dictionary baseParameters() override;
    quint32 imageFlags() const override;
    int rawKind() const override;
    int orientation() const override;
    Orvo::Target* allocateTarget(const Orvo::Dictionary& parameters, IOrvoAgentProvider* provider) override;

    virtual QFileInfo fileInfo() = 0;
    virtual ImageLoadKind loadKind() const = 0;
    /// The file format to load with; -1 lets the framework detect it.
    virtual int fileType() const;
    virtual ImageLoadFlags loadFlags() const;
    /// Small loads only: > 0 makes the load a thumbnail's of this side (see
    /// createImageWrapper); 0 (the default) decodes a preview whole.
    virtual int reducedPreviewSide() const { return 0; }
    /// Logs the message and reports status 0; subclasses tell their clients.
    virtual void onLoadError(bool unreadable, const QString& message);

protected:
    QSharedPointer<COrvoImageWrapper> wrapper() const { return m_wrapper; }

private:
    Orvo::Dictionary m_parameters;
    QSharedPointer<COrvoImageWrapper> m_wrapper;
    CSequentialAgentProvider* m_provider = nullptr;
};

/// The path of the colour profile of the display that shows `window`, UTF-8;
/// empty when there is none. Displays have no profile here: renders are sRGB.
std::string screenIccProfilePath(const NativeWindowHandle* window);
