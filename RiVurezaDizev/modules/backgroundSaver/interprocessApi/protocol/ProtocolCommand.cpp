/*
 * Construction fixes a command's name and priority and stamps it with the version that
 * protocolVersion() gives, while an empty name trips the assert.
 */
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/protocol/ProtocolCommand.h"

#include <UtilsDllLumetrav1/Assert.h>

namespace IPC {

CProtocolCommand::CProtocolCommand(const QString& name, int priority)
    : m_name(name), m_priority(priority), m_version(protocolVersion())
{
    ORVO_ASSERT(!m_name.isEmpty(), "ProtocolCommand.cpp", __LINE__, "Bug!!!");
}

CProtocolCommand::~CProtocolCommand() = default;

QString CProtocolCommand::protocolVersion()
{
    return QStringLiteral("1.0.12.208");
}

} // namespace IPC
