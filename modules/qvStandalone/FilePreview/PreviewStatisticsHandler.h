#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class OrvoTandemMixpanelStatisticHandler;

/// Measures the before/after comparisons of the preview page (how long the
/// split view stayed open and how often its handle moved; how long the
/// original was held in the toggle view) and hands each finished
/// measurement to the usage-statistics handler.
class PreviewStatisticsHandler : public QObject
{
    Q_OBJECT
public:
    PreviewStatisticsHandler();
    ~PreviewStatisticsHandler() override;

    void setStatisticHandler(OrvoTandemMixpanelStatisticHandler* handler);
    void startSplitComparison(int method);
    void startToggleComparison(int method);
    /// Reports the running split comparison once; `wait` blocks until the
    /// request was answered (used only while the application quits).
    void sendSplitComparisonStatistics(bool wait);
    void sendToggleComparisonStatistics();

    // The measurement as it stands, for the page and for tests.
    int splitMethod() const;
    int toggleMethod() const;
    qint64 sliderMoved() const;
    bool splitSent() const;
    int tab() const;

public slots:
    void onSplitterHandleMouseRelease();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
