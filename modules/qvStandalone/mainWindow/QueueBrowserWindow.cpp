#include "modules/qvStandalone/mainWindow/QueueBrowserWindow.h"

#include "modules/qvStandalone/Application.h"

#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/WindowUtils.h>

#include <QAction>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdlib>

namespace {
const QString kGeometryKey = QStringLiteral("QueueBrowserWindow/geometry");
const QSize kMinimumSize(1024, 700);
} // namespace

CQueueBrowserWindow::CQueueBrowserWindow(CHostApplications* hostApplications, Qt::WindowFlags flags)
    : QMainWindow(nullptr, flags), m_hostApplications(hostApplications)
{
    setObjectName(QStringLiteral("CQueueBrowserWindow"));
    setCentralWidget(new QWidget(this));
    centralWidget()->setObjectName(QStringLiteral("centralWidget"));
    setMinimumSize(kMinimumSize / 2);

    auto* app = qobject_cast<CApplication*>(QCoreApplication::instance());
    if (app && app->isCrashTestEnabled()) {
        auto* crash = new QAction(QStringLiteral("Crash"), this);
        crash->setObjectName(QStringLiteral("actionCrash"));
        crash->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
        connect(crash, &QAction::triggered, this, &CQueueBrowserWindow::onCrashTriggered);
        addAction(crash);
        auto* saverCrash = new QAction(QStringLiteral("Crash image saver"), this);
        saverCrash->setObjectName(QStringLiteral("actionCrashImageSaver"));
        saverCrash->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Alt+C")));
        connect(saverCrash, &QAction::triggered, this, &CQueueBrowserWindow::onCrashInImageSaverTriggered);
        addAction(saverCrash);
    }
}

CQueueBrowserWindow::~CQueueBrowserWindow()
{
    if (isVisible())
        saveState();
}

void CQueueBrowserWindow::retranslate()
{
    setWindowTitle(QStringLiteral("Orvo Lumetra"));
}

bool CQueueBrowserWindow::addFilesFromUrls(const QList<QUrl>& urls)
{
    bool accepted = false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.exists() || !(info.isFile() || info.isDir()))
            continue;
        const QUrl clean = QUrl::fromLocalFile(info.absoluteFilePath());
        if (!m_acceptedFiles.contains(clean))
            m_acceptedFiles.append(clean);
        accepted = true;
    }
    if (accepted)
        activateToTopmost();
    return accepted;
}

void CQueueBrowserWindow::activateToTopmost()
{
    if (!isVisible() && !restoreState()) {
        resize(kMinimumSize);
        ORVO_Lumetrav1::moveWindowToScreenCenter(this);
        showMaximized();
        saveState();
    }
    ORVO_Lumetrav1::showWindowTopmost(this);
}

void CQueueBrowserWindow::onCrashTriggered()
{
    QMessageBox::warning(this, QStringLiteral("Information"),
                         QStringLiteral("Application crash was requested!!!"), QMessageBox::Close);
    ORVO_LOG('W', "Crash requested by the user");
    std::abort();
}

void CQueueBrowserWindow::onCrashInImageSaverTriggered()
{
    QMessageBox::warning(this, QStringLiteral("Information"),
                         QStringLiteral("Image Saver crash was requested!!!"), QMessageBox::Close);
    ORVO_LOG('W', "Image saver crash requested, but no image saver runs");
}

void CQueueBrowserWindow::hideEvent(QHideEvent* event)
{
    saveState();
    QMainWindow::hideEvent(event);
}

void CQueueBrowserWindow::saveState()
{
    ORVO_Lumetrav1::CSettings().setValue(kGeometryKey, saveGeometry());
}

bool CQueueBrowserWindow::restoreState()
{
    const QByteArray geometry = ORVO_Lumetrav1::CSettings().value(kGeometryKey).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        return false;
    show();
    return true;
}
