/*
 * Holds the gateway address and port as typed, signalling textsChanged only when a value really
 * changes, and fills this PC's address, port and name from the probe on detect().
 */
#include "links/TcpEntry.h"

#include "platform/TcpSocket.h"

namespace velor {

TcpEntry::TcpEntry(TcpSocket *probe, QObject *parent)
    : QObject(parent)
    , m_probe(probe)
{
}

void TcpEntry::setAddress(const QString &text)
{
    if (m_address == text)
        return;
    m_address = text;
    emit textsChanged();
}

void TcpEntry::setPort(const QString &text)
{
    if (m_port == text)
        return;
    m_port = text;
    emit textsChanged();
}

QStringList TcpEntry::detail() const
{
    return {QStringLiteral("Passerelle TCP"), QStringLiteral("Adresse : ") + m_address,
            QStringLiteral("Port : ") + m_port};
}

void TcpEntry::detect(std::optional<int> linkPort)
{
    // Without a probe, the local texts stay as they were.
    if (!m_probe)
        return;
    // The open link's local port wins; without one, the probe's own local port is shown.
    const int localPort = linkPort ? *linkPort : m_probe->localPort();
    setLocal(QStringLiteral("Adresse local : ") + m_probe->localIP(),
             QStringLiteral("Port local : ") + QString::number(localPort), m_probe->localHostName());
}

void TcpEntry::setLocal(const QString &ip, const QString &port, const QString &name)
{
    m_localAddress = ip;
    m_localPort = port;
    m_localName = name;
    // localChanged is emitted on every call, even when the values are the same.
    emit localChanged();
}

} // namespace velor
