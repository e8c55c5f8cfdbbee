#pragma once

#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QVariant>

class CHostApplicationLauncher;

namespace HostApplicationType {
enum Type : int
{
    Tavella = 0, ///< film emulation
    Korrin = 1,  ///< the older raw converter
    Maresta = 2, ///< photo editor
};
}

/// Registry of the launchers of the maker's other applications; owns them.
class CHostApplications
{
public:
    CHostApplications() = default;
    ~CHostApplications();
    CHostApplications(const CHostApplications&) = delete;
    CHostApplications& operator=(const CHostApplications&) = delete;

    /// Stores `launcher` under `type` (the registry owns it from then on);
    /// the launcher stored before is not deleted; null removes the entry.
    void setLauncher(int type, CHostApplicationLauncher* launcher);
    CHostApplicationLauncher* launcher(int type) const { return m_launchers.value(type); }
    /// A launcher is registered and its executable exists.
    bool isInstalled(int type) const;
    bool launch(int type, const QList<QFileInfo>& files, const QVariant& datum) const;

private:
    QMap<int, CHostApplicationLauncher*> m_launchers;
};
