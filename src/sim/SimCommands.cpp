#include "sim/SimCommands.h"

#include "sim/DisplayModel.h"
#include "sim/HidSocket.h"
#ifdef Q_OS_UNIX
#include "sim/PtyEndpoint.h"
#endif
#include "sim/SimHidService.h"
#include "sim/TcpGateway.h"

namespace velor::sim {

namespace {
QString yesNo(bool b) { return b ? QStringLiteral("oui") : QStringLiteral("non"); }
} // namespace

QString SimCommands::help()
{
    return QStringLiteral("commandes : silent (l'afficheur ne répond plus), restore (il répond de nouveau), "
                          "unplug (débranché), replug (rebranché), status, help");
}

QString SimCommands::status() const
{
    QString text = QStringLiteral("muet=%1 branché=%2").arg(yesNo(m_t.display && m_t.display->silent()), yesNo(!m_unplugged));
    if (m_t.hid)
        text += QStringLiteral(" usb=%1").arg(yesNo(m_t.hid->plugged(m_t.hidIndex)));
    else if (m_t.hidSocket)
        text += QStringLiteral(" usb=%1 rapports=%2").arg(yesNo(m_t.hidSocket->plugged())).arg(m_t.hidSocket->reportsReceived());
    qint64 received = m_t.gateway ? m_t.gateway->bytesReceived() : 0;
#ifdef Q_OS_UNIX
    if (m_t.pty) {
        text += QStringLiteral(" pty=%1").arg(m_t.pty->isOpen() ? m_t.pty->portPath() : QStringLiteral("-"));
        received += m_t.pty->bytesReceived();
    }
#endif
    // Bytes the lines have taken in, so a script knows when its bytes have arrived.
    if (m_t.pty || m_t.gateway)
        text += QStringLiteral(" reçus=%1").arg(received);
    return text;
}

void SimCommands::setPlugged(bool plugged, QString &answer)
{
    m_unplugged = !plugged;
    if (m_t.hid)
        m_t.hid->setPlugged(m_t.hidIndex, plugged);
    if (m_t.hidSocket)
        m_t.hidSocket->setPlugged(plugged);
    if (m_t.gateway) {
        if (!plugged)
            m_t.gateway->dropClient();
        m_t.gateway->setCloseAfterAccept(!plugged);
    }
#ifdef Q_OS_UNIX
    if (m_t.pty) {
        if (!plugged) {
            m_t.pty->hangUp();
        } else if (!m_t.pty->isOpen()) {
            if (!m_t.pty->open())
                answer += QStringLiteral("\nerreur pty : ") + m_t.pty->errorString();
            else
                answer += QStringLiteral("\npty=") + m_t.pty->portPath();
        }
    }
#else
    Q_UNUSED(answer);
#endif
}

QString SimCommands::run(const QString &line)
{
    const QString command = line.trimmed().toLower();
    if (command.isEmpty())
        return QString();
    if (command == QLatin1String("silent") || command == QLatin1String("restore")) {
        const QList<DisplayModel *> all = m_t.displays.isEmpty() ? QList<DisplayModel *>{m_t.display} : m_t.displays;
        for (DisplayModel *d : all) {
            if (d)
                d->setSilent(command == QLatin1String("silent"));
        }
        return command == QLatin1String("silent") ? QStringLiteral("afficheur muet")
                                                  : QStringLiteral("afficheur rétabli");
    }
    if (command == QLatin1String("unplug") || command == QLatin1String("replug")) {
        const bool plugged = command == QLatin1String("replug");
        QString answer = plugged ? QStringLiteral("afficheur rebranché") : QStringLiteral("afficheur débranché");
        setPlugged(plugged, answer);
        return answer;
    }
    if (command == QLatin1String("status"))
        return status();
    if (command == QLatin1String("help"))
        return help();
    return QStringLiteral("commande inconnue : %1 (%2)").arg(line.trimmed(), help());
}

} // namespace velor::sim
