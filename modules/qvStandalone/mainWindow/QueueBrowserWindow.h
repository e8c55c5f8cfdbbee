#pragma once

#include <QList>
#include <QMainWindow>
#include <QUrl>

class CHostApplications;

/// The application's one top-level window. For now an empty browser: it
/// takes the photos handed to it and keeps them for the browser views.
class CQueueBrowserWindow : public QMainWindow
{
    Q_OBJECT
public:
    CQueueBrowserWindow(CHostApplications* hostApplications, Qt::WindowFlags flags = {});
    ~CQueueBrowserWindow() override;

    /// Takes the existing local files and folders among `urls`; when any was
    /// taken the window comes to the top and true is returned.
    bool addFilesFromUrls(const QList<QUrl>& urls);
    /// Files and folders taken so far, in order, without duplicates.
    QList<QUrl> acceptedFiles() const { return m_acceptedFiles; }

public slots:
    virtual void retranslate();
    /// Shows a hidden window (saved geometry, else maximised and centred)
    /// and brings it to the front.
    void activateToTopmost();
    void onCrashTriggered();
    void onCrashInImageSaverTriggered();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void saveState();
    bool restoreState();

    CHostApplications* m_hostApplications;
    QList<QUrl> m_acceptedFiles;
};
