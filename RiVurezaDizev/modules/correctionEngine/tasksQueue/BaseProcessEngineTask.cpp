/*
 * Runs image computations on an engine agent: load the image if needed, build parameters, add a
 * target, compute its pixels at the task's scale, hand them to a subclass callback and give the
 * target back. Control goes from process to processImage, computeTarget and computeImage, with
 * virtual hooks in between for subclasses to fill in. Stopping is cooperative: the task's locked
 * flag and the engine's progress are polled between the costly steps, and a stop ends the work
 * without an error signal. The loader task puts a load step in front and uses its own provider
 * instead of the job's.
 */
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/BaseProcessEngineTask.h"

#include "RiVurezaDizev/modules/correctionEngine/CEParams.h"
#include "RiVurezaDizev/modules/correctionEngine/CETypedef.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/AgentProviders.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/ProcessEngineJob.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/private/TasksLocks.h"

#include <OrvoCorrectionEngine/Rect.h>
#include <OrvoCorrectionEngine/Target.h>
#include <OrvoFramework/Exception.h>
#include <OrvoFramework/PixelData.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QMetaObject>

#include <cmath>

namespace {
constexpr const char* kSource = "BaseProcessEngineTask";
constexpr int kNullProviderLine = 212;
constexpr int kNoTargetLine = 331;
constexpr int kNoRegionPixelsLine = 384;
constexpr int kEmptyPathLine = 498;
constexpr int kWrapperWithoutProviderLine = 489;

/// Calls `action` when the scope is left by any path, exceptions included.
template <typename Action> class ScopeExit
{
public:
    // The object must be a named local: a temporary would run the action at the end of its own
    // statement.
    explicit ScopeExit(Action action) : m_action(std::move(action)) {}
    // Destructors are noexcept by default, so an action that lets an exception out ends the
    // program.
    ~ScopeExit() { m_action(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action m_action;
};

/// Halves away from zero, as the region's corners are rounded.
int roundCoordinate(double value)
{
    // std::lround ignores the current rounding mode: 2.5 gives 3 and -2.5 gives -3.
    return int(std::lround(value));
}
} // namespace

bool COrvoCancelable::isCancelled() const
{
    // The flag is a plain bool, so this lock is what makes a read on the worker thread well
    // defined while another thread writes it.
    TasksLocks::ReadLocker lock(&m_lock);
    return m_cancelled;
}

void COrvoCancelable::setCancelled(bool cancelled)
{
    TasksLocks::WriteLocker lock(&m_lock);
    m_cancelled = cancelled;
}

// The task has no QObject parent, so no object tree deletes it; whoever holds it must. The id is
// const and stays the same for the task's whole life.
CBaseTask::CBaseTask(const QString& taskId) : QObject(nullptr), m_taskId(taskId)
{
    ORVO_ASSERT(!m_taskId.isEmpty(), kSource, 58, "");
}

bool CBaseTask::hasSameId(const CBaseTask& other) const
{
    return m_taskId == other.m_taskId;
}

// Fallback that asserts and answers false, so two tasks count as different unless a subclass
// overrides this.
bool CBaseTask::isSameTask(const CBaseTask&) const
{
    ORVO_ASSERT_X_RETURN_VALUE(false, kSource, 47, "implement this function for your object",
                               "bool __cdecl CBaseTask::isSameTask(const class CBaseTask &) const: "
                               "implement this function for your object",
                               false);
    return false;
}

void CBaseTask::connectToReceiver(QObject*) {}

// Only sets the flag and interrupts nothing: running code notices at its next stopRequested poll.
// Passing false withdraws a cancel that has not been noticed yet.
void CBaseTask::setCancelFlag(bool b)
{
    m_cancelState.setCancelled(b);
}

void CBaseTask::cancel()
{
    setCancelFlag(true);
}

CBaseImageTask::CBaseImageTask(const QString& taskId) : CBaseTask(taskId) {}

// A missing job or provider ends the run silently, with no signal and no call of processImage. The
// loader task relies on this after a failed load, when its provider is still null.
void CBaseImageTask::process(CProcessEngineJob* job, Orvo::Progress* progress)
{
    if (!job)
        return;
    if (IOrvoAgentProvider* provider = selectAgentProvider(job->agentProvider()))
        processImage(provider, progress);
}

IOrvoAgentProvider* CBaseImageTask::selectAgentProvider(IOrvoAgentProvider* jobProvider)
{
    return jobProvider;
}

CEPixelFormat CBaseImageTask::pixelFormat() const
{
    return kPixelFormatScreenDefault;
}

CBaseImageProcessingTask::CBaseImageProcessingTask(const QString& taskId, const QRectF& region)
    : CBaseImageTask(taskId), m_region(region)
{
}

// Errors are silent by default: a subclass must return true here before processingError is either
// connected or emitted.
bool CBaseImageProcessingTask::reportsErrors() const
{
    return false;
}

bool CBaseImageProcessingTask::emitsSignals() const
{
    return true;
}

Orvo::Dictionary CBaseImageProcessingTask::buildParameters(const Orvo::Dictionary& baseParameters)
{
    // Asked for by the engine's interface; neither changes the parameters here.
    (void)imageFlags();
    (void)rawKind();
    return baseParameters;
}

int CBaseImageProcessingTask::sampleType() const
{
    return Orvo::kSampleUInt8;
}

void CBaseImageProcessingTask::beforeImageComputed(int, int, IOrvoAgentProvider*, Orvo::Target*,
                                                   Orvo::Progress*)
{
}

Orvo::Rect* CBaseImageProcessingTask::outputRect(IOrvoAgentProvider*, Orvo::Target*, Orvo::Progress*)
{
    return nullptr;
}

// After this call the pointer must not be used, not even for logging. Without a provider nothing
// is removed.
void CBaseImageProcessingTask::releaseTarget(Orvo::Target* target, IOrvoAgentProvider* provider)
{
    if (provider)
        provider->removeTarget(target);
}

// Either source is enough to stop. The answer can change between two calls, so callers ask again
// after each long engine call rather than keep an earlier result.
bool CBaseImageProcessingTask::stopRequested(Orvo::Progress* progress) const
{
    return Orvo::Progress::IsCancelled(progress) || cancelState().isCancelled();
}

void CBaseImageProcessingTask::connectToReceiver(QObject* receiver)
{
    // The connections are made by signature text, so the receiver must declare slots with exactly
    // these signatures; a mismatch shows up only at run time. The answers of emitsSignals and
    // reportsErrors at this moment decide what gets connected.
    if (!receiver || !emitsSignals())
        return;
    connect(this, SIGNAL(processingStarted(const void*)), receiver, SLOT(onProcessingStarted(const void*)),
            Qt::AutoConnection);
    if (reportsErrors())
        connect(this, SIGNAL(processingError(const void*, int, QString)), receiver,
                SLOT(onProcessingError(const void*, int, QString)), Qt::AutoConnection);
    connect(this, SIGNAL(processingFinished(const void*)), receiver, SLOT(onProcessingFinished(const void*)),
            Qt::AutoConnection);
}

void CBaseImageProcessingTask::reportError(bool cancelled, int code)
{
    // A cancelled run is not an error for the receiver, so callers pass the current stop state and
    // leave the filtering to this method.
    if (cancelled || !reportsErrors() || !emitsSignals())
        return;
    emit processingError(m_initialImage, code, taskId());
}

// Owns the target from allocation to release and turns a bad status or a framework exception into
// reportError. Only Orvo::Exception is caught; other exception types pass through to the caller.
void CBaseImageProcessingTask::processImage(IOrvoAgentProvider* provider, Orvo::Progress* progress)
{
    ORVO_ASSERT(provider, kSource, kNullProviderLine, nullptr);
    if (!provider || stopRequested(progress))
        return;
    Orvo::Target* target = nullptr;
    try {
        target = allocateTarget(buildParameters(baseParameters()), provider);
        if (!target) {
            reportError(stopRequested(progress), StatusFailed);
            return;
        }
        if (stopRequested(progress)) {
            // The target stays with the agent until the agent goes.
            reportError(true, StatusFailed);
            return;
        }
        const int status = computeTarget(provider, target, progress);
        // The member of the pair that the catch block looks at is cleared before the release. If
        // releaseTarget itself throws, the handler sees null and does not release the same target
        // twice.
        Orvo::Target* computed = target;
        target = nullptr;
        releaseTarget(computed, provider);
        if (status != StatusOk)
            reportError(stopRequested(progress), status);
    } catch (const Orvo::Exception& e) {
        // Logging comes before the release because the log line reads the target's parameters. The
        // target is null here if allocation or the release threw.
        logException(e.GetName(), e.GetDescription(), target);
        if (target)
            releaseTarget(target, provider);
        reportError(stopRequested(progress), StatusFailed);
    }
}

void CBaseImageProcessingTask::logException(const std::string& name, const std::string& description,
                                            Orvo::Target* target) const
{
    // Both texts go in through one arg call, so a "%2" inside the exception name is not taken for
    // a placeholder. For the same reason each later part is formatted by itself and then appended.
    QString line = QStringLiteral("Warning! Orvo exception (%1, %2) was occurred")
                       .arg(QString::fromStdString(name), QString::fromStdString(description));
    if (target)
        line += QStringLiteral(", input dictionary - %1")
                    .arg(QString::fromStdString(target->GetParameters().StringRepr()));
    line += QStringLiteral(", scale - %1, rect - [x = %2, y = %3, w = %4, h = %5]")
                .arg(m_scale)
                .arg(m_region.x())
                .arg(m_region.y())
                .arg(m_region.width())
                .arg(m_region.height());
    line += QStringLiteral(", task ID: %1.").arg(taskId());
    ORVO_LOG('D', line);
}

// Returns a Status value or the engine's own error code. The receiver sees started, then finished,
// and only then a possible error, because finished is emitted as this method returns and
// processImage reports afterwards.
int CBaseImageProcessingTask::computeTarget(IOrvoAgentProvider* provider, Orvo::Target* target,
                                            Orvo::Progress* progress)
{
    if (!target)
        return StatusFailed;
    // Leaving before the first signal keeps started and finished paired: a run stopped here emits
    // neither.
    if (stopRequested(progress))
        return StatusOk;
    // Asked once and kept, so that an override changing its answer midway cannot cause a started
    // without a finished.
    const bool signalling = emitsSignals();
    if (signalling)
        emit processingStarted(m_initialImage);
    // Also covers an exception from computeImage: finished goes out during unwinding, before
    // processImage catches it and reports the error.
    ScopeExit finished([this, signalling] {
        if (signalling)
            emit processingFinished(m_initialImage);
    });

    if (computeImage(provider, target, progress) || stopRequested(progress))
        return StatusOk;
    // Reached only if the check just above said no, so it catches a stop that arrives between the
    // two.
    if (stopRequested(progress))
        return StatusStoppedWithoutResult;
    // The error of the requested scale comes first, then that of scale 0, which computeImage also
    // queries for the full size. With codes 0 and 7 the result is 7; with 0 and 0 it is
    // StatusFailed, so a failure never returns as success.
    int code = target->GetError(unsigned(m_scale));
    if (code == 0)
        code = target->GetError(0);
    return code != 0 ? code : StatusFailed;
}

// True means the computation ended with pixels, false that it failed or was stopped; computeTarget
// tells those two apart. Pixels leave only through onImageComputed.
bool CBaseImageProcessingTask::computeImage(IOrvoAgentProvider* provider, Orvo::Target* target,
                                            Orvo::Progress* progress)
{
    Orvo::Rect* rect = outputRect(provider, target, progress);
    // Corners are inclusive, so (0, 0, -1, -1) is an empty rectangle. Setting it first means every
    // early return below leaves "nothing computed" behind.
    if (rect)
        *rect = Orvo::Rect(0, 0, -1, -1);
    int fullWidth = 0, fullHeight = 0;

    ORVO_ASSERT(target, kSource, kNoTargetLine, nullptr);
    if (!target || stopRequested(progress))
        return false;
    if (!target->ComputeScaledOutputSize(0, fullWidth, fullHeight))
        return false;

    const unsigned scale = unsigned(m_scale);
    CEPixelData pixels;
    // No usable region means the whole output. The loader task always comes this way, since it
    // passes an empty QRectF with width and height 0.
    if (m_region.width() <= 0 || m_region.height() <= 0) {
        int width = 0, height = 0;
        if (!target->ComputeScaledOutputSize(scale, width, height))
            return false;
        CEPixelData buffer(width, height, sampleType(), pixelFormat());
        if (buffer.isNull() || buffer.pixelData()->IsInvalid() || stopRequested(progress))
            return false;
        if (!target->ComputeScaledOutputImage(scale, *buffer.pixelData(), progress) ||
            stopRequested(progress))
            return false;
        pixels = buffer;
        if (rect)
            *rect = Orvo::Rect(0, 0, width - 1, height - 1);
    } else {
        // The corners are rounded, not the size, then clipped to the full output. Left 10.4 with
        // width 20.3 gives 10 and round(30.7) = 31, so columns 10 to 30, 21 in all. Left -5 with
        // width 20 gives 0 and 15, so columns 0 to 14.
        const int left = std::max(0, roundCoordinate(m_region.left()));
        const int top = std::max(0, roundCoordinate(m_region.top()));
        const int right = std::min(fullWidth, roundCoordinate(m_region.left() + m_region.width()));
        const int bottom = std::min(fullHeight, roundCoordinate(m_region.top() + m_region.height()));
        // Nothing is left when the region lies outside the output or rounds to no width: left 10.1
        // with width 0.3 gives 10 and 10.
        if (right <= left || bottom <= top)
            return false;
        // The right and bottom edges above are exclusive while Orvo::Rect includes its corners,
        // hence the minus one.
        const Orvo::Rect area(left, top, right - 1, bottom - 1);
        Orvo::Rect scaled;
        // The engine works out the scaled size itself, so the buffer fits what it writes. The
        // compute call below still takes the unscaled area together with the scale.
        if (!target->ComputeScaledDownOutputRect(area, scale, scaled))
            return false;
        CEPixelData buffer(scaled.Width(), scaled.Height(), sampleType(), pixelFormat());
        ORVO_ASSERT(!buffer.isNull(), kSource, kNoRegionPixelsLine, nullptr);
        if (buffer.isNull() || buffer.pixelData()->IsInvalid() || stopRequested(progress))
            return false;
        if (!target->ComputeScaledOutputSubImage(area, scale, *buffer.pixelData(), progress) ||
            stopRequested(progress))
            return false;
        pixels = buffer;
        if (rect)
            *rect = area;
    }

    // A stop this late drops the finished pixels but still returns true, so the run ends with
    // StatusOk and no callback.
    if (!stopRequested(progress)) {
        const Orvo::PixelData* data = pixels.pixelData();
        // The hook gets the size of the computed pixels, while onImageComputed gets the full size
        // at scale 0. The target is still alive during both calls, as processImage releases it
        // later.
        beforeImageComputed(data->GetWidth(), data->GetHeight(), provider, target, progress);
        onImageComputed(pixels, fullWidth, fullHeight);
    }
    return true;
}

COrvoImageLoaderTask::COrvoImageLoaderTask(const QString& taskId, const Orvo::Dictionary& parameters)
    : CBaseImageProcessingTask(taskId, QRectF()), m_parameters(parameters)
{
}

COrvoImageLoaderTask::~COrvoImageLoaderTask()
{
    // The agent must go before the image it works on.
    delete m_provider;
    m_provider = nullptr;
    // Drops only this task's reference; a copy handed out by wrapper() keeps the wrapper alive
    // longer.
    m_wrapper.reset();
}

// Loads on the first run and computes on every run. Once a provider exists, later runs reuse it
// and the loaded image; after a failed load it stays null, so the next run tries to load again.
void COrvoImageLoaderTask::process(CProcessEngineJob* job, Orvo::Progress* progress)
{
    if (!m_provider) {
        ORVO_ASSERT(m_wrapper.isNull(), kSource, kWrapperWithoutProviderLine, nullptr);
        const QFileInfo info = fileInfo();
        const QString path = info.absoluteFilePath();
        ORVO_ASSERT(!path.isEmpty(), kSource, kEmptyPathLine, nullptr);
        if (!info.isReadable()) {
            onLoadError(true, QStringLiteral("Failed to read of %1").arg(path));
        } else {
            QString errorText;
            m_wrapper.reset(createImageWrapper(path, loadFlags(), loadKind(), fileType(), progress,
                                               &errorText, reducedPreviewSide()));
            if (m_wrapper) {
                delete m_provider;
                m_provider = new CSequentialAgentProvider(m_wrapper.data());
            } else if (stopRequested(progress)) {
                reportError(true, 0);
            } else {
                QString message = QStringLiteral("Failed to load of %1").arg(path);
                if (!errorText.isEmpty())
                    message += QStringLiteral(": ") + errorText;
                onLoadError(false, message);
            }
        }
    }
    // Called after a failed load too: selectAgentProvider then returns null and the base does
    // nothing more. The load above happens even when the job is null.
    CBaseImageTask::process(job, progress);
}

IOrvoAgentProvider* COrvoImageLoaderTask::selectAgentProvider(IOrvoAgentProvider*)
{
    return m_provider;
}

Orvo::Dictionary COrvoImageLoaderTask::baseParameters()
{
    // Works on a copy, so m_parameters stays as given and each run starts from the same values.
    // The rotation comes from the loaded wrapper, which exists by the time processImage asks for
    // these parameters.
    Orvo::Dictionary parameters = m_parameters;
    parameters.SetValueForKey(CEParams::kOutputRotation.stdString(), orientation());
    parameters.SetValueForKey(CEParams::kOutputICCProfile.stdString(),
                              screenIccProfilePath(desktopScreenWindowHandle()));
    return parameters;
}

quint32 COrvoImageLoaderTask::imageFlags() const
{
    return 0;
}

int COrvoImageLoaderTask::rawKind() const
{
    return m_wrapper ? m_wrapper->rawKind() : 0;
}

int COrvoImageLoaderTask::orientation() const
{
    return m_wrapper ? m_wrapper->rotation() : 0;
}

Orvo::Target* COrvoImageLoaderTask::allocateTarget(const Orvo::Dictionary& parameters,
                                                   IOrvoAgentProvider* provider)
{
    // The target belongs to the provider's agent and goes back through releaseTarget. A null
    // result makes processImage report StatusFailed.
    return provider ? provider->addTarget(3, parameters) : nullptr;
}

int COrvoImageLoaderTask::fileType() const
{
    return -1;
}

ImageLoadFlags COrvoImageLoaderTask::loadFlags() const
{
    return kLoadFlagReport | kLoadFlagCheckOutput;
}

void COrvoImageLoaderTask::onLoadError(bool, const QString& message)
{
    if (!message.isEmpty())
        ORVO_LOG('W', message);
    // Code 0 here reaches processingError as a load failure, whereas processImage reports only
    // nonzero statuses. No started or finished signal surrounds it, as computing never began.
    reportError(false, 0);
}

std::string screenIccProfilePath(const NativeWindowHandle*)
{
    // No display profile can be read on this platform: the caller renders sRGB.
    return std::string();
}
