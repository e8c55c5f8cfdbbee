#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/protocol/JSonProtocolCommand.h"

#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

/// The commands the application and the saver exchange. Each class wraps
/// one protocol command whose id is the class name.
namespace ApplicationCommand {

using ProtocolCommandPtr = QSharedPointer<IPC::CJSonProtocolCommand>;

class CApplicationCommand
{
public:
    /// A new command to send, with priority 0.
    explicit CApplicationCommand(const QString& id);
    /// A received command; logs when its id is not `id`.
    CApplicationCommand(const QString& id, const ProtocolCommandPtr& command);
    virtual ~CApplicationCommand();

    ProtocolCommandPtr protocolCommand() const { return m_command; }
    QString id() const { return m_id; }

protected:
    /// A body value of a received command; logs when it cannot be read.
    QVariant receivedValue(const QString& key) const;

    ProtocolCommandPtr m_command;
    QString m_id;
};

/// Per-file processing settings shared by the file commands.
class CBaseFileCommand : public CApplicationCommand
{
public:
    /// `preset` is the processing preset as Lua text, empty for a preset
    /// without entries; an empty `customExif` adds no key.
    CBaseFileCommand(const QString& id, const QString& preset, const QVariantMap& customExif, int jpegQuality,
                     int tiffQuality, const QString& cafFileName);
    CBaseFileCommand(const QString& id, const ProtocolCommandPtr& command);

    QString dictionary() const;
    QVariantMap customExifParams() const;
    int jpegQuality() const;
    int tiffQuality() const;
    QString cafFileName() const;

    /// The data stream that carries the EXIF values, and back.
    static QByteArray encodeCustomExif(const QVariantMap& values);
    static QVariantMap decodeCustomExif(const QByteArray& bytes);
};

class CFileProcessCommand : public CBaseFileCommand
{
public:
    CFileProcessCommand(const QString& inputFileName, const QString& outputDirName, const QString& preset,
                        const QVariantMap& customExif, double fileMpx, int jpegQuality, int tiffQuality,
                        const QString& cafFileName, int outputFileFormat);
    explicit CFileProcessCommand(const ProtocolCommandPtr& command);
    static QString commandId() { return QStringLiteral("CFileProcessCommand"); }

    QString inputFileName() const;
    QString outputDirName() const;
    int outputFileFormat() const;
    double fileMpx() const;
};

class CBatchCommand : public CBaseFileCommand
{
public:
    CBatchCommand(const QString& preset, const QVariantMap& customExif, int jpegQuality, int tiffQuality,
                  const QString& cafFileName);
    explicit CBatchCommand(const ProtocolCommandPtr& command);
    static QString commandId() { return QStringLiteral("CBatchCommand"); }
};

class CSaveApprovedCommand : public CApplicationCommand
{
public:
    CSaveApprovedCommand();
    explicit CSaveApprovedCommand(const ProtocolCommandPtr& command);
    static QString commandId() { return QStringLiteral("CSaveApprovedCommand"); }
};

class CProcessingProgressCommand : public CApplicationCommand
{
public:
    CProcessingProgressCommand(double progressValue, int processedCount, int totalCount, double processedMpx,
                               double totalMpx);
    explicit CProcessingProgressCommand(const ProtocolCommandPtr& command);
    static QString commandId() { return QStringLiteral("CProcessingProgressCommand"); }

    double progressValue() const;
    int processedCount() const;
    int totalCount() const;
    double processedMpx() const;
    double totalMpx() const;
};

class CFileProcessingStartedCommand : public CApplicationCommand
{
public:
    CFileProcessingStartedCommand(const QString& inputFileName, const QString& outputFileName);
    explicit CFileProcessingStartedCommand(const ProtocolCommandPtr& command);
    static QString commandId() { return QStringLiteral("CFileProcessingStartedCommand"); }

    QString inputFileName() const;
    QString outputFileName() const;
};

class CFileProcessingFinishedCommand : public CApplicationCommand
{
public:
    CFileProcessingFinishedCommand(const QString& inputFileName, const QString& outputFileName,
                                   int errorCode);
    explicit CFileProcessingFinishedCommand(const ProtocolCommandPtr& command);
    static QString commandId() { return QStringLiteral("CFileProcessingFinishedCommand"); }

    QString inputFileName() const;
    QString outputFileName() const;
    /// An ImageSaveResult value; a report without one reads as success.
    int errorCode() const;
};

class CCancelPendingTasksCommand : public CApplicationCommand
{
public:
    CCancelPendingTasksCommand();
    explicit CCancelPendingTasksCommand(const ProtocolCommandPtr& command);
    static QString commandId() { return QStringLiteral("CCancelPendingTasksCommand"); }
};

class CQuitCommand : public CApplicationCommand
{
public:
    CQuitCommand();
    explicit CQuitCommand(const ProtocolCommandPtr& command);
    static QString commandId() { return QStringLiteral("CQuitCommand"); }
};

class CCrashCommand : public CApplicationCommand
{
public:
    CCrashCommand();
    explicit CCrashCommand(const ProtocolCommandPtr& command);
    static QString commandId() { return QStringLiteral("CCrashCommand"); }
};

/// The command a received protocol command stands for, or null; the
/// caller deletes it.
CApplicationCommand* createCommand(const ProtocolCommandPtr& command);

} // namespace ApplicationCommand
