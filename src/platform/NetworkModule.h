#pragma once

#include "platform/TcpSocket.h"

#include <QString>

#include <memory>

namespace velor {

// The program's TCP sockets come from its network module, a shared library holding the
// toolkit's socket: the network library and all it pulls in (Kerberos, proxies, ...) are loaded
// when the first TCP link opens, never at start-up.
class NetworkModule {
public:
    static constexpr const char *FileName = "velor-net.so";
    // The module's entry: a new socket, owned by the caller.
    static constexpr const char *NewSocketEntry = "velor_net_new_tcp_socket";

    explicit NetworkModule(QString file) : m_file(std::move(file)) {}

    QString file() const { return m_file; }
    bool isLoaded() const { return m_newSocket != nullptr; }

    // A socket of the module, which is loaded on the first call (tried again on the next call
    // when it failed). A module that cannot be loaded gives a socket whose connect fails with
    // the reason: the open then fails as any other, with the reason in its details.
    std::unique_ptr<TcpSocket> newTcpSocket();

private:
    QString m_file;
    TcpSocket *(*m_newSocket)() = nullptr;
};

} // namespace velor
