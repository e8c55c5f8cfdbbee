/*
 * Keeps the state of one row and signals its changes. A started download stores its id and the
 * state before it; later signals count only while their id matches, and the end of the download
 * clears the id, so late ones are ignored.
 */
#include "modules/qvStandalone/cafDialog/CafItem.h"

#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"

#include <UtilsDllLumetrav1/Singleton.h>

#include <QCoreApplication>
#include <QLocale>

CCafItem::CCafItem(const QString& cid, const QString& name, ModuleState state, int flags, QObject* parent)
    : QObject(parent), m_state(state), m_previousState(state), m_name(name), m_cid(cid),
      m_currentlyUsed(flags & CurrentlyUsed)
{
    setObjectName(QStringLiteral("cafItem"));
    qRegisterMetaType<CCafItem::ModuleState>("CCafItem::ModuleState");
    if (flags & NoneOfTheAbove)
        return;
    // Tested before the file check, because an outdated module can have a file too and would then
    // pass as downloaded.
    if (!cid.isEmpty() && Singleton<CAFModulesManager>::instance()->isProfileOutOfDate(cid))
        setState(eOutOfDate);
    else if (cafModuleFileExists(cid))
        setState(eDownloaded);
}

CCafItem::~CCafItem() = default;

QString CCafItem::progressText() const
{
    if (m_received != 0)
        return tr("%1 / %2 ").arg(formatDataSize(m_received), formatDataSize(m_total));
    return tr("Waiting...");
}

void CCafItem::setChecked(bool checked)
{
    m_checked = checked;
    if (checked)
        emit itemChecked(this);
    emit itemStateChanged();
}

// The new state is stored before the signals go out, so slots read the current value and a
// repeated call from inside one stops at the comparison.
void CCafItem::setState(ModuleState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit moduleStateChanged(state);
    emit itemStateChanged();
}

void CCafItem::onDownloadStarted(QString downloadID)
{
    // Both are taken even when a download already runs; only a change of state signals.
    m_previousState = m_state;
    m_downloadId = downloadID;
    setState(eDownloading);
}

void CCafItem::onProgressChanged(QString downloadID, qlonglong downloaded, qlonglong total)
{
    if (downloadID.isEmpty() || downloadID != m_downloadId)
        return;
    m_received = downloaded;
    m_total = total;
    emit itemProgressChanged();
}

void CCafItem::onDownloadCanceled()
{
    m_downloadId.clear();
    setState(m_previousState);
}

void CCafItem::onDownloadError(QString downloadID, CDownloadManager::DownloadStatus error)
{
    if (downloadID.isEmpty() || downloadID != m_downloadId)
        return;
    m_downloadId.clear();
    // An out of date row whose file cannot be written returns to eOutOfDate and can be downloaded
    // again.
    setState(error == CDownloadManager::eNetworkError ? eNetworkFailure : m_previousState);
}

void CCafItem::onDownloaded(QString downloadID)
{
    if (downloadID.isEmpty() || downloadID != m_downloadId)
        return;
    m_downloadId.clear();
    setState(eDownloaded);
}

QString formatDataSize(qint64 bytes)
{
    // Both limits are exclusive: 1572864 gives 1.5MB, but 1048576 still gives 1024.0KB and 1024
    // gives 1024B.
    if (bytes > 1048576)
        return QString::number(double(bytes) / 1024 / 1024, 'f', 1) +
               QCoreApplication::translate("QObject", "MB");
    if (bytes > 1024)
        return QString::number(double(bytes) / 1024, 'f', 1) + QCoreApplication::translate("QObject", "KB");
    return QString::number(double(bytes), 'g', 6) + QCoreApplication::translate("QObject", "B");
}
