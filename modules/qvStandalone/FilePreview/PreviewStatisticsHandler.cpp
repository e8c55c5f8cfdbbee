/*
 * Keeps the state of a before/after comparison and turns it into calls on the statistics handler.
 * A start method stamps the clock and stores the method number, slider releases are counted in
 * between, and the matching send method checks that state and reports the elapsed time. Split and
 * toggle share one start time and one tab value, so either start restarts the clock for both. A
 * handler has to be set before anything can be sent.
 */
#include "modules/qvStandalone/FilePreview/PreviewStatisticsHandler.h"

#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QDateTime>

namespace {
const char kSource[] = "PreviewStatisticsHandler.cpp";
const int kSplitNotStartedLine = 61;
const int kSplitNoMethodLine = 62;
const int kSplitNoHandlerLine = 63;
const int kToggleNotStartedLine = 77;
const int kToggleNoMethodLine = 78;
const int kToggleNoHandlerLine = 79;
} // namespace

struct PreviewStatisticsHandler::Private
{
    // A QPointer, so a handler deleted elsewhere reads as null and is caught by the checks in the
    // send methods.
    QPointer<OrvoTandemMixpanelStatisticHandler> handler;
    // 0 counts as "not set"; the send method asserts on it.
    int splitMethod = 0;
    // 1 until the first comparison starts; both start methods set it to 0 and nothing sets it
    // back.
    int tab = 1;
    // Milliseconds since the epoch; -1 while no comparison has been started.
    qint64 startTime = -1;
    qint64 sliderMoved = 0;
    bool splitSent = false;
    int toggleMethod = 0;
};

PreviewStatisticsHandler::PreviewStatisticsHandler() : d(new Private) {}

PreviewStatisticsHandler::~PreviewStatisticsHandler() = default;

void PreviewStatisticsHandler::setStatisticHandler(OrvoTandemMixpanelStatisticHandler* handler)
{
    d->handler = handler;
}

void PreviewStatisticsHandler::startSplitComparison(int method)
{
    d->startTime = QDateTime::currentMSecsSinceEpoch();
    d->sliderMoved = 0;
    d->splitMethod = method;
    // Re-arms the one-time report for the new comparison.
    d->splitSent = false;
    d->tab = 0;
}

void PreviewStatisticsHandler::startToggleComparison(int method)
{
    d->startTime = QDateTime::currentMSecsSinceEpoch();
    d->tab = 0;
    d->toggleMethod = method;
}

void PreviewStatisticsHandler::onSplitterHandleMouseRelease()
{
    ++d->sliderMoved;
}

void PreviewStatisticsHandler::sendSplitComparisonStatistics(bool wait)
{
    // Tested ahead of the assertions, so a repeated call returns quietly.
    if (d->splitSent)
        return;
    ORVO_ASSERT_X_RETURN(d->startTime != -1, kSource, kSplitNotStartedLine, nullptr,
                         "void PreviewStatisticsHandler::sendSplitComparisonStatistics(bool)");
    ORVO_ASSERT_X_RETURN(d->splitMethod != 0, kSource, kSplitNoMethodLine, nullptr,
                         "void PreviewStatisticsHandler::sendSplitComparisonStatistics(bool)");
    ORVO_ASSERT_X_RETURN(d->handler, kSource, kSplitNoHandlerLine, nullptr,
                         "void PreviewStatisticsHandler::sendSplitComparisonStatistics(bool)");
    // Integer division drops the fraction: 1999 ms is reported as 1.
    const qint64 elapsedSeconds = (QDateTime::currentMSecsSinceEpoch() - d->startTime) / 1000;
    d->handler->sendSlideComparisonStatistics(d->splitMethod, elapsedSeconds, d->sliderMoved, d->tab, wait);
    d->splitSent = true;
}

void PreviewStatisticsHandler::sendToggleComparisonStatistics()
{
    ORVO_ASSERT_X_RETURN(d->startTime != -1, kSource, kToggleNotStartedLine, nullptr,
                         "void PreviewStatisticsHandler::sendToggleComparisonStatistics()");
    ORVO_ASSERT_X_RETURN(d->toggleMethod != 0, kSource, kToggleNoMethodLine, nullptr,
                         "void PreviewStatisticsHandler::sendToggleComparisonStatistics()");
    ORVO_ASSERT_X_RETURN(d->handler, kSource, kToggleNoHandlerLine, nullptr,
                         "void PreviewStatisticsHandler::sendToggleComparisonStatistics()");
    // Sent in milliseconds, and without a sent flag: another call reports again with the longer
    // time.
    d->handler->sendToggleComparisonStatistics(d->toggleMethod, QDateTime::currentMSecsSinceEpoch() - d->startTime,
                                               d->tab);
}

int PreviewStatisticsHandler::splitMethod() const
{
    return d->splitMethod;
}
int PreviewStatisticsHandler::toggleMethod() const
{
    return d->toggleMethod;
}
qint64 PreviewStatisticsHandler::sliderMoved() const
{
    return d->sliderMoved;
}
bool PreviewStatisticsHandler::splitSent() const
{
    return d->splitSent;
}
int PreviewStatisticsHandler::tab() const
{
    return d->tab;
}
