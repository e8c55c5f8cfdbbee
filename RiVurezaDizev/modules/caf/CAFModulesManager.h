#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace Orvo {
class Exif;
}

/// The optical-module manager, reached as
/// Singleton<CAFModulesManager>::instance(). Until the module database is
/// built it starts, knows no modules and checks for no updates.
class CAFModulesManager : public QObject
{
    Q_OBJECT
public:
    CAFModulesManager();
    ~CAFModulesManager() override;

    /// Start-up of the manager; false when it cannot start.
    bool init();
    /// Starts the daily check for a newer module database.
    void checkNewCafDbVersion();
    /// Releases the manager's private part; later calls see an idle manager.
    void finalize();
    /// Ids of the optical modules that match the image; thread-safe.
    QStringList modulesForImage(const Orvo::Exif* exif) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// The file of the optical module `moduleId` in the modules folder.
QString cafModuleFilePath(const QString& moduleId);
