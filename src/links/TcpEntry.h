#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velor {

class TcpSocket;

// The TCP entry: the gateway's address and port the user typed (IP_DESTINA, IP_PORT_DESTINA),
// and this PC's address, port and name that its detection shows.
class TcpEntry : public QObject {
    Q_OBJECT
public:
    // The gateway address the entry starts with (a typical factory address of the gateways).
    static QString defaultGatewayAddress() { return QStringLiteral("192.168.0.5"); }

    // probe may be null: detection then shows nothing.
    explicit TcpEntry(TcpSocket *probe, QObject *parent = nullptr);

    QString address() const { return m_address; }
    QString port() const { return m_port; }
    void setAddress(const QString &text);
    void setPort(const QString &text);
    QStringList detail() const;

    QString localAddress() const { return m_localAddress; }
    QString localPort() const { return m_localPort; }
    QString localName() const { return m_localName; }
    // Shows this PC's address and name with the open link's local port, or the probe's own.
    void detect(std::optional<int> linkPort = std::nullopt);
    void clearLocal() { setLocal(QString(), QString(), QString()); }

signals:
    void textsChanged();
    void localChanged();

private:
    void setLocal(const QString &ip, const QString &port, const QString &name);

    TcpSocket *m_probe;
    QString m_address = defaultGatewayAddress();
    QString m_port = QStringLiteral("1470");
    QString m_localAddress, m_localPort, m_localName;
};

} // namespace velor
