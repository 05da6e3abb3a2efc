/*
 * Looks up the module's socket factory on first use and caches it. Until the lookup succeeds, each
 * call retries and returns a socket that refuses to connect, giving the load error as the reason.
 */
#include "platform/NetworkModule.h"

#include "platform/LocalOnlyTcpSocket.h"
#include "platform/ProgramModule.h"

namespace velor {

std::unique_ptr<TcpSocket> NetworkModule::newTcpSocket()
{
    if (!m_newSocket) {
        QString error;
        m_newSocket = reinterpret_cast<TcpSocket *(*)()>(ProgramModule::entry(m_file, NewSocketEntry, &error));
        if (!m_newSocket)
            return std::make_unique<LocalOnlyTcpSocket>(QStringLiteral("module réseau non chargé : ") + error);
    }
    return std::unique_ptr<TcpSocket>(m_newSocket());
}

} // namespace velor
