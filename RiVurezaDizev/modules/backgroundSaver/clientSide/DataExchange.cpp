/*
 * Passes the gate's reports on as signals without the peer id, logging errors on the way, and
 * turns protocol commands into application commands. A derived class feeds received data into
 * processIncomingCommand().
 */
#include "RiVurezaDizev/modules/backgroundSaver/clientSide/DataExchange.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

#include <memory>

namespace Orvo_IPC_Protocol {

CDataExchange::CDataExchange(QObject* parent) : QObject(parent) {}

CDataExchange::~CDataExchange() = default;

void CDataExchange::onDataWasSent(QString, qlonglong nWrittenBytes)
{
    emit dataWasSent(nWrittenBytes);
}

void CDataExchange::onSendingErrorOccurred(QString, QString err)
{
    ORVO_LOG('E', QStringLiteral("IPC sending error occurred: %1").arg(err));
    emit sendingErrorOccurred(err);
}

void CDataExchange::onReadingErrorOccurred(QString, QString err)
{
    ORVO_LOG('E', QStringLiteral("IPC reading error occurred: %1").arg(err));
    emit readingErrorOccurred(err);
}

void CDataExchange::processIncomingCommand(const ApplicationCommand::ProtocolCommandPtr& command)
{
    ORVO_ASSERT_X_RETURN(
        command, "DataExchange.cpp", __LINE__, nullptr,
        "void CDataExchange::processIncomingCommand(QSharedPointer<IPC::CJSonProtocolCommand>)");
    const std::unique_ptr<ApplicationCommand::CApplicationCommand> received(
        ApplicationCommand::createCommand(command));
    // The command is destroyed when this method returns, so receivers need a direct connection and
    // must copy what they keep; a queued slot would get a dangling pointer.
    emit newCommandReceived(received.get());
}

} // namespace Orvo_IPC_Protocol
