/*
 * Parses one typed line into a command and applies it to the targets the simulator was given: the
 * displays' silence and reply delay, or the plugged state of the HID service, the HID socket, the
 * TCP gateway and the pseudo-terminal. run() splits the line and dispatches it; silent, restore
 * and delay may name one address, which a shared lambda turns into a list of displays. unplug and
 * replug go through setPlugged, which also appends the new port path or the open error to the
 * answer. status() reads the same targets back, and m_unplugged is the plug state it reports.
 */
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
    return QStringLiteral("commandes : silent [adresse] (l'afficheur ne répond plus), restore [adresse] (il répond de "
                          "nouveau), delay MS [GIGUE] ou delay ADRESSE MS GIGUE (délai de réponse, plus jusqu'à GIGUE ms au hasard), "
                          "unplug (débranché), replug (rebranché), status, help");
}

QString SimCommands::status() const
{
    // With no display the mute flag reads as no; branché comes from the last unplug or replug, not
    // from the lines themselves.
    QString text = QStringLiteral("muet=%1 branché=%2").arg(yesNo(m_t.display && m_t.display->silent()), yesNo(!m_unplugged));
    if (m_t.hid)
        text += QStringLiteral(" usb=%1").arg(yesNo(m_t.hid->plugged(m_t.hidIndex)));
    else if (m_t.hidSocket)
        text += QStringLiteral(" usb=%1 rapports=%2").arg(yesNo(m_t.hidSocket->plugged())).arg(m_t.hidSocket->reportsReceived());
    // The gateway's count and the pseudo-terminal's count are added into one total.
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
    // While unplugged the gateway also closes each connection it accepts, so a client cannot get
    // back in until replug clears the flag.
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
    // Lower-cased and split on spaces, so "SILENT  03" and "silent 03" are the same command.
    QStringList words = line.trimmed().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QString();
    const QString command = words.takeFirst();
    // With no list the single display stands alone and may be null; every loop below skips null
    // entries.
    const QList<DisplayModel *> all = m_t.displays.isEmpty() ? QList<DisplayModel *>{m_t.display} : m_t.displays;
    // "silent 03", "delay 03 40": the display at that address only.
    const auto chosen = [&](bool addressFirst, QString *error) -> QList<DisplayModel *> {
        if (!addressFirst)
            return all;
        // Takes the address off words, so afterwards the delay values start at index 0. An address
        // that does not parse matches nothing: "silent x" answers that there is no display at
        // address x.
        const QString a = words.takeFirst();
        bool ok = false;
        const int address = a.toInt(&ok);
        QList<DisplayModel *> out;
        for (DisplayModel *d : all) {
            if (d && ok && d->address() == address)
                out.append(d);
        }
        if (out.isEmpty())
            *error = QStringLiteral("aucun afficheur à l'adresse %1").arg(a);
        return out;
    };
    if (command == QLatin1String("silent") || command == QLatin1String("restore")) {
        QString error;
        // No word reaches every display, one word names an address, and more are refused.
        const bool one = words.size() == 1;
        if (words.size() > 1)
            return QStringLiteral("%1 attend au plus une adresse").arg(command);
        const QList<DisplayModel *> targets = chosen(one, &error);
        if (!error.isEmpty())
            return error;
        for (DisplayModel *d : targets) {
            if (d)
                d->setSilent(command == QLatin1String("silent"));
        }
        // targets cannot be empty here because a missing address already returned its error; the
        // address prints as two digits, 3 as 03.
        const QString which = one ? QStringLiteral(" %1").arg(targets.first()->address(), 2, 10, QLatin1Char('0')) : QString();
        return command == QLatin1String("silent") ? QStringLiteral("afficheur%1 muet").arg(which)
                                                  : QStringLiteral("afficheur%1 rétabli").arg(which);
    }
    if (command == QLatin1String("delay")) {
        // delay MS [GIGUE], or delay ADRESSE MS GIGUE: with three words the first is the address.
        if (words.isEmpty() || words.size() > 3)
            return QStringLiteral("delay attend MS [GIGUE] ou ADRESSE MS GIGUE");
        QString error;
        const QList<DisplayModel *> targets = chosen(words.size() == 3, &error);
        if (!error.isEmpty())
            return error;
        // ok2 starts true because a missing jitter is allowed and means 0: "delay 40" sets 40 ms
        // with no jitter.
        bool ok1 = false, ok2 = true;
        const int ms = words.value(0).toInt(&ok1);
        const int jitter = words.size() > 1 ? words.value(1).toInt(&ok2) : 0;
        if (!ok1 || !ok2 || ms < 0 || ms > 60000 || jitter < 0 || jitter > 60000)
            return QStringLiteral("délai invalide : de 0 à 60000 ms");
        for (DisplayModel *d : targets) {
            if (d) {
                d->setReplyDelayMs(ms);
                d->setReplyJitterMs(jitter);
            }
        }
        return QStringLiteral("délai de réponse %1 ms, gigue %2 ms").arg(ms).arg(jitter);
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
    // The echoed line keeps the case it was typed in.
    return QStringLiteral("commande inconnue : %1 (%2)").arg(line.trimmed(), help());
}

} // namespace velor::sim
