#pragma once

#include "modules/qvStandalone/singleApplication/QtSingleApplication.h"

#include <QDir>
#include <QList>
#include <QStringList>
#include <QUrl>

/// The application's own use of the single-instance channel: its id and the
/// activation message that brings the running window up with new files.
class SingleApplicationProtocol : public QtSingleApplication
{
    Q_OBJECT
public:
    static const QString ApplicationId;      ///< "Orvo Lumetra"
    static const QString ActivationCommand;  ///< "activate-main-ui"
    static constexpr int SendTimeout = 5000; ///< ms, per wait of a send

    SingleApplicationProtocol(int& argc, char** argv);
    ~SingleApplicationProtocol() override;

    /// The message for this process's own command line.
    static QString buildActivationMessage();
    /// `arguments` less the names whose bytes the locale's encoding could
    /// not decode: no file can be opened under them. Each one refused is
    /// said on standard error and in the log, with the reason.
    static QStringList decodableArguments(const QStringList& arguments);
    /// The absolute path of a file named on a command line run in `folder`.
    /// A name starting with ':' is a file there too, not one of Qt's resources.
    /// An existing file is named in its folder's real path, an existing
    /// folder by its own, so ".." after a link leaves the link's target.
    static QString argumentPath(const QString& argument, const QDir& folder = QDir::current());
    /// The message for `arguments` (without the program); relative file
    /// paths are made absolute against `workingFolder`.
    static QString buildActivationMessage(const QStringList& arguments,
                                          const QDir& workingFolder = QDir::current());
    /// buildActivationMessage(), cut into as many messages as the running
    /// instance's size limit asks, each with a share of the files.
    static QStringList buildActivationMessages(const QStringList& arguments,
                                               const QDir& workingFolder = QDir::current());
    static bool isActivationMessage(const QString& message);
    /// The local files named in a received message.
    static QList<QUrl> parseActivationMessage(const QString& message);

    /// Sends this process's own activation messages to the first instance;
    /// true when every one was acknowledged.
    bool sendActivationMessage();
};
