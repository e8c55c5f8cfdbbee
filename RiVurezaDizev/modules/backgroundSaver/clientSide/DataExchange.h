#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ApplicationCommand.h"

#include <QObject>
#include <QString>

namespace Orvo_IPC_Protocol {

/// The side-independent half of a data exchange: turns received protocol
/// commands into application commands and passes the gate's reports on.
class CDataExchange : public QObject
{
    Q_OBJECT
public:
    explicit CDataExchange(QObject* parent = nullptr);
    ~CDataExchange() override;

signals:
    void dataWasSent(qlonglong nWrittenBytes);
    void sendingErrorOccurred(QString err);
    void readingErrorOccurred(QString err);
    /// The command lives only while this signal is delivered; it may be null
    /// for a command of an unknown kind.
    void newCommandReceived(const ApplicationCommand::CApplicationCommand* cmd);

public slots:
    void onDataWasSent(QString receiverId, qlonglong nWrittenBytes);
    void onSendingErrorOccurred(QString receiverId, QString err);
    void onReadingErrorOccurred(QString senderId, QString err);

protected:
    void processIncomingCommand(const ApplicationCommand::ProtocolCommandPtr& command);
};

} // namespace Orvo_IPC_Protocol
