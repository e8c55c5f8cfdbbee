#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class CLauncherEntryProgress;

/// The batch progress shown on the application's button in the desktop's
/// task bar or dock for one window. Values are whole percents 0..100; the
/// progress is hidden at 100. Linux desktops show it through the launcher
/// entry D-Bus signal of the program's desktop entry; without a session bus
/// nothing is shown.
class CWinTaskBarProgress : public QObject
{
    Q_OBJECT
public:
    explicit CWinTaskBarProgress(QWidget* window);
    ~CWinTaskBarProgress() override;

    virtual void setOptimizationProgress(double fraction) = 0;
    virtual void setImportProgress(double fraction) = 0;

    /// Clamps `fraction` to 0..1 and shows it as a percent; with
    /// `onlyForward`, a value not ahead of the current one is ignored.
    void setProgressValue(double fraction, bool onlyForward);

    /// The shown percent, or -1 without a progress object.
    int progressValue() const;
    bool isProgressVisible() const;

public slots:
    virtual void notifyAboutImportCanceled() = 0;
    virtual void notifyAboutOptimizationCanceled() = 0;

private:
    QPointer<CLauncherEntryProgress> m_progress;
};

/// One progress that only moves forward; a cancel fills and hides it.
class CWinTaskBarLinearProgress : public CWinTaskBarProgress
{
    Q_OBJECT
public:
    using CWinTaskBarProgress::CWinTaskBarProgress;

    void setOptimizationProgress(double fraction) override;
    void setImportProgress(double fraction) override;

public slots:
    void notifyAboutImportCanceled() override;
    void notifyAboutOptimizationCanceled() override;
};

/// The progress of the program's launcher entry: a value in a range and a
/// visibility, announced on the session bus with each change as the
/// "com.canonical.Unity.LauncherEntry" "Update" signal, which task managers
/// and docks follow.
class CLauncherEntryProgress : public QObject
{
    Q_OBJECT
public:
    /// `appUri` names the desktop entry, e.g. "application://lumetrav1.desktop".
    explicit CLauncherEntryProgress(const QString& appUri, QObject* parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setValue(int value);
    int value() const { return m_value; }
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    void show() { setVisible(true); }
    void hide() { setVisible(false); }

    /// The desktop entry URI of this program.
    static QString applicationUri();
    static const char* objectPath();

private:
    void announce();

    QString m_appUri;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 0;
    bool m_visible = false;
    bool m_announced = false;
};
