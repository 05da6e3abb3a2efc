/*
 * Streams a file over the attached link, either as raw bytes in slices sized to the line's speed
 * or line by line, each non-empty line parsed as raw text into one frame. start checks the link
 * and the file, opens it and schedules step on a single-shot precise timer. Each step sends one
 * slice or one frame and rearms the timer for the time those bytes take on the line, plus the
 * pause in line mode. Every way out goes through end, which stops the timer, closes the file and
 * emits runningChanged and finished with a message that carries soFar's count. A lost or replaced
 * link stops a running send.
 */
#include "console/FileSender.h"

#include "console/BusScan.h"
#include "links/Link.h"
#include "links/RawText.h"
#include "platform/Cp1252.h"
#include "platform/SystemReasons.h"

#include <QFileInfo>

namespace velor {

namespace {

QString bytesText(qint64 n)
{
    // The plural "s" comes only when n > 1, so 0 and 1 stay singular: "1 octet", "2 octets".
    return QStringLiteral("%1 octet%2").arg(n).arg(n > 1 ? QStringLiteral("s") : QString());
}

QString linesText(int n)
{
    return QStringLiteral("%1 ligne%2").arg(n).arg(n > 1 ? QStringLiteral("s") : QString());
}

} // namespace

FileSender::FileSender(QObject *parent)
    : QObject(parent)
{
    // Single-shot: each step arms the next one itself, so steps never pile up behind a slow send.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FileSender::step);
}

FileSender::~FileSender()
{
    m_timer.stop();
}

void FileSender::attach(Link *link)
{
    if (link == m_link)
        return;
    // Attaching another link, or none, while a send runs ends that send before the old link's
    // signal is let go.
    if (m_running)
        end(false, QStringLiteral("Envoi arrêté : la liaison a été fermée ; ") + soFar());
    disconnect(m_lostConnection);
    m_link = link;
    if (link)
        m_lostConnection = connect(link, &Link::lost, this, [this, link](const QString &why) { noteLost(link, why); });
}

void FileSender::noteLost(Link *link, const QString &reason)
{
    if (!m_running || link != m_link)
        return;
    end(false, QStringLiteral("Envoi arrêté : liaison perdue") + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')'))
                   + QStringLiteral(" ; ") + soFar());
}

bool FileSender::start(const QString &path, const Options &options, QString *error)
{
    // On refusal *error is always written, so callers must pass a valid pointer.
    auto refuse = [&](const QString &why) {
        *error = QStringLiteral("Impossible d'envoyer le fichier ") + path + QStringLiteral(" : ") + why;
        return false;
    };
    if (m_running)
        return refuse(QStringLiteral("un envoi est déjà en cours"));
    if (!m_link || !m_link->isOpen())
        return refuse(QStringLiteral("aucune liaison ouverte"));
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(QStringLiteral("fichier introuvable"));
    if (info.isDir())
        return refuse(QStringLiteral("c'est un dossier, pas un fichier"));
    // A FIFO or a device would hold the program up or never end.
    if (!info.isFile())
        return refuse(QStringLiteral("ce n'est pas un fichier ordinaire"));
    // Closes whatever file an earlier run may have left before reusing m_file.
    m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return refuse(frenchReason(m_file.errorString()));
    m_total = m_file.size();
    // An empty file is refused rather than reported as sent.
    if (m_total == 0) {
        m_file.close();
        return refuse(QStringLiteral("le fichier est vide, il n'y a rien à envoyer"));
    }
    m_options = options;
    // The pause is clamped to 0..kMaxPauseMs.
    m_options.pauseMs = qBound(0, options.pauseMs, kMaxPauseMs);
    // Counters are reset before runningChanged and progress go out, so listeners see a fresh run.
    m_done = m_sent = m_largestRead = 0;
    m_lines = m_lineNumber = 0;
    m_running = true;
    emit runningChanged(true);
    emit progress(0, m_total);
    // The first step runs from the event loop, not inside start.
    schedule(0);
    return true;
}

void FileSender::stop()
{
    if (m_running)
        end(false, QStringLiteral("Envoi arrêté à la demande ; ") + soFar());
}

QString FileSender::soFar() const
{
    // Line mode reports lines sent and the file bytes read (m_done); byte mode reports the bytes
    // sent out of the file's size.
    if (m_options.mode == Mode::Lines)
        return linesText(m_lines) + QStringLiteral(" envoyée%1 (%2 sur %3 du fichier).")
                                        .arg(m_lines > 1 ? QStringLiteral("s") : QString(), bytesText(m_done))
                                        .arg(m_total);
    return bytesText(m_sent) + QStringLiteral(" envoyé%1 sur %2.").arg(m_sent > 1 ? QStringLiteral("s") : QString(), bytesText(m_total));
}

void FileSender::end(bool complete, const QString &message)
{
    m_timer.stop();
    m_file.close();
    m_running = false;
    emit runningChanged(false);
    emit finished(complete, message);
}

void FileSender::schedule(int ms)
{
    m_timer.start(ms);
}

qint64 FileSender::sliceBytes() const
{
    // speed / 10 characters per second, times kSliceMs / 1000, kept within kMinSlice..kMaxSlice; a
    // link with no known speed (0) gets kMaxSlice.
    const int speed = m_link ? m_link->lineFormat().speed : 0;
    // A character is about ten bits on the line.
    return speed > 0 ? qBound(kMinSlice, qint64(speed) / 10 * kSliceMs / 1000, kMaxSlice) : kMaxSlice;
}

void FileSender::step()
{
    if (!m_running)
        return;
    // The link can be closed between steps without a lost signal having stopped the send.
    if (!m_link || !m_link->isOpen()) {
        end(false, QStringLiteral("Envoi arrêté : la liaison n'est plus ouverte ; ") + soFar());
        return;
    }
    if (m_options.mode == Mode::Bytes)
        stepBytes();
    else
        stepLines();
}

void FileSender::stepBytes()
{
    const QByteArray slice = m_file.read(sliceBytes());
    m_largestRead = qMax(m_largestRead, qint64(slice.size()));
    // An empty read counts as success only with no read error and all of m_total already sent.
    if (slice.isEmpty()) {
        // The file shrank or could not be read any more: what was sent is said.
        if (m_file.error() != QFileDevice::NoError || m_sent < m_total)
            end(false, QStringLiteral("Envoi arrêté : lecture du fichier impossible (")
                           + (m_file.error() != QFileDevice::NoError ? frenchReason(m_file.errorString())
                                                                      : QStringLiteral("fichier raccourci pendant l'envoi"))
                           + QStringLiteral(") ; ") + soFar());
        else
            end(true, QStringLiteral("Fichier envoyé : ") + bytesText(m_sent) + QLatin1Char('.'));
        return;
    }
    const QPointer<Link> link = m_link;
    const Link::Result sent = link->send(slice);
    // send can emit signals whose listeners end the send; once m_running is false nothing more may
    // touch the ended run.
    if (!m_running)
        return; // a listener stopped it on the way
    if (!sent) {
        end(false, QStringLiteral("Envoi arrêté : écriture refusée (") + sent.reason + QStringLiteral(") ; ") + soFar());
        return;
    }
    m_sent += slice.size();
    m_done = m_sent;
    emit progress(m_done, m_total);
    // >= because the file may have grown since its size was taken at start; bytes beyond m_total
    // are not sent.
    if (m_sent >= m_total) {
        end(true, QStringLiteral("Fichier envoyé : ") + bytesText(m_sent) + QLatin1Char('.'));
        return;
    }
    // Paced at the line's speed: the port's queue never holds more than a slice or two.
    schedule(BusScan::lineTimeMs(link->lineFormat(), int(slice.size())));
}

void FileSender::stepLines()
{
    // Empty lines carry no frame: skipped without a pause.
    for (;;) {
        if (m_file.atEnd()) {
            end(true, QStringLiteral("Fichier envoyé : ") + linesText(m_lines) + QStringLiteral(" (")
                          + bytesText(m_total) + QStringLiteral(" lus)."));
            return;
        }
        // Leaves room for kMaxLineBytes plus a line end; a longer line comes back cut, without its
        // '\n', and is refused below.
        QByteArray line = m_file.readLine(kMaxLineBytes + 3);
        m_largestRead = qMax(m_largestRead, qint64(line.size()));
        if (line.isEmpty() && m_file.error() != QFileDevice::NoError) {
            end(false, QStringLiteral("Envoi arrêté : lecture du fichier impossible (") + frenchReason(m_file.errorString())
                           + QStringLiteral(") ; ") + soFar());
            return;
        }
        ++m_lineNumber;
        // Progress counts file bytes read, so skipped blank lines and line ends move it forward
        // too.
        m_done = m_file.pos();
        // A last line with no newline is still whole when the file ends right after it.
        const bool whole = line.endsWith('\n') || m_file.atEnd();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // A line longer than the read limit arrives without '\n' while the file goes on, so it is
        // not whole and the send ends here.
        if (!whole || line.size() > kMaxLineBytes) {
            end(false, QStringLiteral("Envoi arrêté : la ligne %1 dépasse %2 (est-ce un fichier texte ? l'envoi "
                                      "des octets tels quels convient mieux) ; ")
                           .arg(m_lineNumber)
                           .arg(bytesText(kMaxLineBytes))
                           + soFar());
            return;
        }
        // Loops straight to the next line, with no timer wait.
        if (line.isEmpty())
            continue;
        // File bytes are decoded as Windows-1252, then read in the raw text notation into the
        // bytes to send.
        const RawText::Parsed frame = RawText::parse(Cp1252::decode(line));
        if (!frame.ok) {
            end(false, QStringLiteral("Envoi arrêté à la ligne %1 : ").arg(m_lineNumber) + frame.error + QStringLiteral(" ; ")
                           + soFar());
            return;
        }
        const QPointer<Link> link = m_link;
        const Link::Result sent = link->send(frame.bytes);
        if (!m_running)
            return;
        if (!sent) {
            end(false, QStringLiteral("Envoi arrêté : écriture refusée à la ligne %1 (").arg(m_lineNumber) + sent.reason
                           + QStringLiteral(") ; ") + soFar());
            return;
        }
        ++m_lines;
        m_sent += frame.bytes.size();
        emit progress(m_done, m_total);
        // The next frame goes once this one has had time to leave the line, plus the chosen pause.
        schedule(BusScan::lineTimeMs(link->lineFormat(), int(frame.bytes.size())) + m_options.pauseMs);
        // One frame per step, so the timer paces every frame.
        return;
    }
}

} // namespace velor
