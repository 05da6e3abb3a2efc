#include "console/BusScan.h"

#include "config/ConfigLists.h"
#include "console/Frames.h"

#include <cmath>

namespace velor {

namespace {

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

BusScan::BusScan(QObject *parent)
    : QObject(parent)
    , m_pacer(this)
{
    connect(&m_pacer, &QueryPacer::waitOver, this, &BusScan::settle);
    connect(&m_pacer, &QueryPacer::pauseOver, this, &BusScan::query);
}

BusScan::~BusScan()
{
    if (!m_link)
        return;
    disconnect(m_link, nullptr, this, nullptr);
    // Its owner went away mid-scan (the console closed): the line is left as it was found.
    if (m_running && m_changedFormat && m_link->isOpen())
        m_link->setLineFormat(m_original);
}

QList<qint32> BusScan::listSpeeds()
{
    // The display's own speed list ("1200 bauds" .. "115200 bauds").
    QList<qint32> speeds;
    for (const QString &entry : configListEntries(ConfigList::Vitesse))
        speeds.append(entry.section(QLatin1Char(' '), 0, 0).toInt());
    return speeds;
}

int BusScan::lineTimeMs(const LineFormat &format, int bytes)
{
    if (format.speed <= 0)
        return 0;
    const double stop = format.stopBits == LineFormat::StopBits::One ? 1.0
                        : format.stopBits == LineFormat::StopBits::OneAndHalf ? 1.5 : 2.0;
    const double bits = 1 + format.dataBits + (format.parity == LineFormat::Parity::None ? 0 : 1) + stop;
    return int(std::ceil(bytes * bits * 1000.0 / format.speed));
}

QString BusScan::speedText(qint32 speed)
{
    return speed > 0 ? QStringLiteral("%1 bauds").arg(speed) : QStringLiteral("la vitesse réglée sur la passerelle");
}

int BusScan::waitMs(const ScanSettings &settings, const LineFormat &format)
{
    return settings.timeoutMs + (settings.waitLineTime ? lineTimeMs(format, kQueryBytes + kReplyBytes) : 0);
}

QString BusScan::rangeText() const
{
    return QStringLiteral("de %1 à %2").arg(twoDigits(m_settings.first), twoDigits(m_settings.last));
}

Link::Result BusScan::start(Link *link, const ScanSettings &settings)
{
    if (m_running)
        return Link::Result::failure(QStringLiteral("Un balayage est déjà en cours."));
    if (!link || !link->isOpen())
        return Link::Result::failure(QStringLiteral("Aucune liaison ouverte : ouvrez d'abord une liaison COM, FTDI ou TCP."));
    if (link->kind() == Link::Kind::Hid)
        return Link::Result::failure(QStringLiteral("Le balayage passe par une liaison série (COM, FTDI ou TCP), pas par l'USB HID."));
    if (settings.first < 1 || settings.last > 99 || settings.first > settings.last)
        return Link::Result::failure(QStringLiteral("Plage d'adresses invalide : de 01 à 99, la première avant la dernière."));
    if (settings.pauseMs < 0 || settings.pauseMs > kMaxPauseMs)
        return Link::Result::failure(QStringLiteral("Pause invalide : de 0 à %1 ms.").arg(kMaxPauseMs));
    if (settings.timeoutMs < 1 || settings.timeoutMs > kMaxTimeoutMs)
        return Link::Result::failure(QStringLiteral("Délai de réponse invalide : de 1 à %1 ms.").arg(kMaxTimeoutMs));
    if (settings.key < 1 || settings.key > 3)
        return Link::Result::failure(QStringLiteral("Touche invalide : 1, 2 ou 3."));

    ScanSettings s = settings;
    if (s.speeds.isEmpty())
        s.speeds = listSpeeds();
    for (qint32 speed : std::as_const(s.speeds)) {
        if (speed <= 0)
            return Link::Result::failure(QStringLiteral("Vitesse invalide : %1.").arg(speed));
    }
    if (s.allSpeeds) {
        // Whether this link can change its speed at all, before anything is sent.
        if (const Link::Result r = link->setLineFormat(link->lineFormat()); !r)
            return Link::Result::failure(QStringLiteral("« Toutes les vitesses » est impossible sur cette liaison : ")
                                         + r.reason);
    }

    m_link = link;
    m_settings = s;
    m_original = link->lineFormat();
    m_changedFormat = false;
    m_hits.clear();
    m_done = 0;
    const int count = s.last - s.first + 1;
    m_total = count * (s.allSpeeds ? int(s.speeds.size()) : 1);
    m_speedIndex = 0;
    m_outcome = Outcome::Completed;
    m_message.clear();
    m_parser.reset();
    connect(link, &Link::received, this, &BusScan::onReceived);
    connect(link, &Link::lost, this, &BusScan::linkLost);
    connect(link, &QObject::destroyed, this, [this] { linkLost(QStringLiteral("liaison fermée")); });
    m_running = true;
    m_pacer.begin();
    beginPass();
    return Link::Result::success();
}

void BusScan::beginPass()
{
    LineFormat format = m_link->lineFormat();
    if (m_settings.allSpeeds) {
        format.speed = m_settings.speeds.at(m_speedIndex);
        m_changedFormat = true;
        if (const Link::Result r = m_link->setLineFormat(format); !r) {
            finish(Outcome::Failed, QStringLiteral("La vitesse de %1 n'a pas pu être réglée : %2")
                                        .arg(speedText(format.speed), r.reason));
            return;
        }
        // What was on its way at the old speed is noise at the new one.
        m_link->discardPending();
        m_parser.reset();
    }
    // A gateway's line runs at the speed set on the gateway: the program cannot know it.
    m_speed = m_link->kind() == Link::Kind::Tcp ? 0 : format.speed;
    m_waitMs = waitMs(m_settings, format);
    m_pacer.forget();
    m_passHit = false;
    m_tally = {};
    m_lateReplies = 0;
    m_address = m_settings.first;
    emit speedChanged(m_speed);
    // The first query at once; after a change of speed, the line settles for a pause first.
    m_pacer.pauseFor(m_speedIndex == 0 ? 0 : m_settings.pauseMs);
}

void BusScan::query()
{
    if (!m_running)
        return;
    if (m_link && !m_link->isOpen())
        return; // closed underneath: its loss is on its way and ends the scan with the reason
    const QByteArray frame = Frames::keyQueryFrame(twoDigits(m_address), m_settings.key);
    const QPointer<Link> link = m_link;
    m_pacer.sent(m_address, m_waitMs);
    const Link::Result r = link->send(frame);
    if (!m_running)
        return; // lost while sending
    if (!r) {
        m_pacer.unsent(m_address);
        finish(Outcome::Failed, QStringLiteral("Échec de l'envoi à l'adresse %1 : %2").arg(twoDigits(m_address), r.reason));
        return;
    }
    emit querySent(frame, m_address);
}

void BusScan::onReceived(const QByteArray &bytes)
{
    if (!m_running)
        return;
    bool settled = false;
    for (const ReplyParser::Event &e : m_parser.feed(bytes)) {
        // A reply from an address not queried at this speed (yet), or a second one, is not
        // ours; one that comes after its address's time-out is late, and noise makes such
        // "replies" too: only the address waited for, while it is waited for, is a hit.
        const std::optional<QueryPacer::Answer> a = m_pacer.take(e, m_address);
        if (!a) {
            m_tally.stray(e);
            continue;
        }
        if (!a->inTime) {
            ++m_lateReplies;
            continue;
        }
        m_tally.answer();
        const ScanHit hit{a->address, e.code, a->replyMs, m_speed};
        m_hits.append(hit);
        m_passHit = true;
        emit hitFound(hit);
        if (!m_running)
            return;
        settled = true;
    }
    if (settled) {
        m_pacer.stopWaiting();
        settle();
    }
}

void BusScan::settle()
{
    if (!m_running)
        return;
    ++m_done;
    emit progress(m_done, m_total);
    if (!m_running)
        return;
    next();
}

void BusScan::next()
{
    if (m_address < m_settings.last) {
        ++m_address;
        m_pacer.pauseFor(m_settings.pauseMs);
        return;
    }
    endPass();
}

void BusScan::endPass()
{
    if (m_settings.allSpeeds && !m_passHit && m_speedIndex + 1 < m_settings.speeds.size()) {
        ++m_speedIndex;
        beginPass();
        return;
    }
    QString text;
    const int n = int(m_hits.size());
    if (n == 0 && m_settings.allSpeeds)
        text = QStringLiteral("Aucun afficheur n'a répondu %1, à aucune des %2 vitesses.").arg(rangeText()).arg(m_settings.speeds.size());
    else if (n == 0)
        text = QStringLiteral("Aucun afficheur n'a répondu %1 à %2.").arg(rangeText(), speedText(m_speed));
    else
        text = QStringLiteral("%1 %2 %3 à %4.")
                   .arg(n)
                   .arg(n == 1 ? QStringLiteral("afficheur a répondu") : QStringLiteral("afficheurs ont répondu"),
                        rangeText(), speedText(m_speed));
    finish(Outcome::Completed, text);
}

QString BusScan::notes() const
{
    QString text;
    // On a clean line a late reply is a slow display; on a noisy one, as likely the noise.
    if (m_lateReplies > 0)
        text += QStringLiteral(" %1 réponse(s) arrivée(s) après le délai de réponse, ignorée(s)%2")
                    .arg(m_lateReplies)
                    .arg(m_tally.noisy() ? QStringLiteral(".")
                                         : QStringLiteral(" : augmentez le délai de réponse pour les compter."));
    if (m_tally.noisy())
        text += QStringLiteral(" Attention, %1 : %2")
                    .arg(m_tally.noisyText(), m_tally.answerBytes > 0
                                                  ? QStringLiteral("des adresses trouvées peuvent n'être que du bruit.")
                                                  : QStringLiteral("des réponses ont pu s'y perdre."));
    return text;
}

void BusScan::linkLost(const QString &reason)
{
    if (m_running)
        finish(Outcome::LinkLost, QStringLiteral("La liaison a été perdue pendant le balayage : %1").arg(reason));
}

void BusScan::cancel()
{
    if (m_running)
        finish(Outcome::Cancelled, QStringLiteral("Balayage arrêté : %1 interrogations sur %2.").arg(m_done).arg(m_total));
}

void BusScan::finish(Outcome outcome, const QString &message)
{
    // What was left half-read is noise too.
    ReplyParser::Events rest;
    m_parser.flush(rest);
    for (const ReplyParser::Event &e : rest)
        m_tally.stray(e);
    m_running = false;
    m_pacer.stop();
    QString text = message + notes();
    if (m_link) {
        disconnect(m_link, nullptr, this, nullptr);
        // The link goes back to the format it had: the rest of the program relies on it.
        if (m_changedFormat && m_link->isOpen() && m_link->lineFormat() != m_original) {
            if (const Link::Result r = m_link->setLineFormat(m_original); r)
                text += QStringLiteral(" La liaison revient à %1.").arg(speedText(m_original.speed));
            else
                text += QStringLiteral(" La liaison n'a pas pu revenir à %1 : %2").arg(speedText(m_original.speed), r.reason);
        }
    }
    m_link = nullptr;
    if (outcome == Outcome::Completed && m_done < m_total) {
        // Ended early by finding displays (all speeds): the queries that were to come never will.
        m_total = m_done;
        emit progress(m_done, m_total);
    }
    m_outcome = outcome;
    m_message = text;
    emit finished(outcome, text);
}

} // namespace velor
