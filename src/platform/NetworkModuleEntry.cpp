// The network module (velor-net): the toolkit's TCP socket behind one C entry, loaded by
// NetworkModule when the first TCP link opens.
#include "platform/NetworkModule.h"
#include "platform/ProgramModule.h"
#include "platform/QtTcpSocket.h"

#include <string_view>

VELOR_MODULE_VERSION_ENTRY

extern "C" Q_DECL_EXPORT velor::TcpSocket *velor_net_new_tcp_socket()
{
    return new velor::QtTcpSocket;
}

static_assert(std::string_view(velor::NetworkModule::NewSocketEntry) == "velor_net_new_tcp_socket");
