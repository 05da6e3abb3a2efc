/*
 * Writes the attached link's traffic and notes about links to a text file, one Windows-1252 line
 * per batch or note, ending in CR LF and appended to what the file already holds. start opens the
 * file and writes an opening note. attach connects the link's received, transmitted, lost and
 * destroyed signals, so record and note reach writeLine. writeLine rotates the files when the next
 * line would pass maxFileBytes, then writes the line. On any failure writeLine calls fail, which
 * closes the file and emits failed. Following a link and running a capture are independent: with
 * no capture running, record and note drop everything, and a failed capture keeps the link
 * attached.
 */
#include "console/TrafficCapture.h"

#include "console/ConsoleLog.h"
#include "links/Link.h"
#include "links/TrafficMonitor.h"
#include "platform/Cp1252.h"
#include "platform/SystemReasons.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace velor {

namespace {

// Notes pass no bytes to lineText, and their text is appended after its last tab.
QString noteDirection() { return QStringLiteral("Note"); }

// A reason may hold line breaks: the file keeps one event per line.
QString oneLine(QString text)
{
    // CR LF is replaced first, so a Windows line break becomes one space rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

} // namespace

TrafficCapture::TrafficCapture(QObject *parent)
    : QObject(parent)
{
}

TrafficCapture::~TrafficCapture()
{
    stop();
}

qint64 TrafficCapture::now() const
{
    // A clock set through setClock takes precedence over the wall time.
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

// "capture.txt" with n 2 gives "capture.2.txt" in the same directory. A name with no suffix, such
// as "capture", gives "capture.1". ".log" has an empty base name and gives ".log.1".
QString TrafficCapture::rotatedPath(const QString &path, int n)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (suffix.isEmpty() || info.completeBaseName().isEmpty())
        return path + QLatin1Char('.') + QString::number(n);
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + QString::number(n) + QLatin1Char('.') + suffix);
}

QString TrafficCapture::lineText(qint64 wallMs, const QString &direction, const QByteArray &bytes)
{
    // Four tab-separated columns: local time with milliseconds, direction, hex bytes, and bytes
    // with control codes named.
    return QDateTime::fromMSecsSinceEpoch(wallMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
           + QLatin1Char('\t') + direction + QLatin1Char('\t') + ConsoleLog::hexText(bytes) + QLatin1Char('\t')
           + ConsoleLog::namedText(bytes);
}

Result TrafficCapture::start(const QString &path, const Options &options)
{
    auto refuse = [&](const QString &why) {
        return Result::failure(QStringLiteral("Impossible de capturer dans le fichier ") + QDir::toNativeSeparators(path) + QStringLiteral(" : ") + why);
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("aucun nom de fichier"));
    // The earlier capture ends with its closing line even if the new path is then refused.
    stop();
    const QFileInfo info(path);
    // Opening a FIFO would block, a device is no place for a capture.
    if (info.exists() && info.isDir())
        return refuse(QStringLiteral("c'est un dossier, pas un fichier"));
    if (info.exists() && !info.isFile())
        return refuse(QStringLiteral("ce n'est pas un fichier ordinaire"));
    // Options are clamped: a file of at least 4096 bytes, and 2 to 99 files. A keepFiles of 1
    // becomes 2, so rotation always keeps one renamed file.
    m_options.maxFileBytes = qMax(options.maxFileBytes, kMinFileBytes);
    m_options.keepFiles = qBound(2, options.keepFiles, kMaxKeepFiles);
    m_file.setFileName(path);
    // Unbuffered: each line reaches the system at once, which says at once when it fails.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return refuse(frenchReason(m_file.errorString()));
    m_path = path;
    // The file is appended to, so its existing size counts toward the rotation threshold.
    m_size = m_file.size();
    // running must be true before the opening note, because note writes nothing otherwise.
    m_running = true;
    emit runningChanged(true);
    note(QStringLiteral("Début de la capture")
         + (m_link ? QStringLiteral(" : ") + m_linkName : QStringLiteral(" (aucune liaison ouverte)")));
    // The first line may already have failed: failed() said so, once.
    return running() ? Result::success() : Result::failure(QString());
}

void TrafficCapture::stop()
{
    // stop writes the closing note. close, also used by fail, only closes the file.
    if (!running())
        return;
    note(QStringLiteral("Fin de la capture"));
    close();
}

void TrafficCapture::close()
{
    if (!m_running)
        return;
    m_file.close();
    m_running = false;
    emit runningChanged(false);
}

void TrafficCapture::attach(Link *link, const QString &name)
{
    // Attaching the same link again adds no second set of connections or notes.
    if (link == m_link)
        return;
    // This note comes before detach, so it still names the old link.
    if (m_link)
        note(QStringLiteral("Liaison fermée : ") + m_linkName);
    // Runs even for a null link, so attach(nullptr) ends the following.
    detach();
    if (!link)
        return;
    m_link = link;
    m_linkName = name;
    m_connections << connect(link, &Link::received, this,
                             [this](const QByteArray &b) { record(TrafficMonitor::directionText(TrafficMonitor::Direction::Received), b); });
    m_connections << connect(link, &Link::transmitted, this,
                             [this](const QByteArray &b) { record(TrafficMonitor::directionText(TrafficMonitor::Direction::Sent), b); });
    // The link pointer is captured so that noteLost can ignore a loss reported by a link that is
    // no longer attached.
    m_connections << connect(link, &Link::lost, this, [this, link](const QString &reason) { noteLost(link, reason); });
    m_connections << connect(link, &QObject::destroyed, this, [this] { detach(); });
    note(QStringLiteral("Liaison ouverte : ") + name);
}

void TrafficCapture::noteLost(Link *link, const QString &reason)
{
    // A loss reported twice, first by the owner and then by the link's own lost signal, finds
    // m_link already null the second time, so it is noted once.
    if (!link || link != m_link)
        return;
    note(QStringLiteral("Liaison perdue : ") + m_linkName + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')));
    // The capture goes on: the next link opened is followed.
    detach();
}

void TrafficCapture::detach()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_link = nullptr;
}

void TrafficCapture::record(const QString &direction, const QByteArray &bytes)
{
    // Empty batches, and batches that arrive while no capture runs, are not written.
    if (running() && !bytes.isEmpty())
        writeLine(lineText(now(), direction, bytes));
}

void TrafficCapture::note(const QString &text)
{
    if (running())
        writeLine(lineText(now(), noteDirection(), {}) + oneLine(text));
}

bool TrafficCapture::writeLine(const QString &line)
{
    const QByteArray bytes = Cp1252::encode(line) + "\r\n";
    // Rotation happens only when the file already holds bytes. For example, with maxFileBytes
    // 4096, m_size 4000 and a 200-byte line, the files rotate first. A 5000-byte line into an
    // empty file is written as it is rather than rotating again.
    if (m_size > 0 && m_size + bytes.size() > m_options.maxFileBytes) {
        if (const Result rotated = rotate(); !rotated) {
            fail(rotated.reason);
            return false;
        }
    }
    // A write may take only part of the buffer. The loop goes on until everything is written or
    // write returns zero or -1.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = m_file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done != bytes.size()) {
        const QString why = m_file.error() != QFileDevice::NoError ? frenchReason(m_file.errorString())
                                                                   : QStringLiteral("écriture incomplète");
        // The file ends on its last whole line: a reader never meets half a batch.
        m_file.resize(m_size);
        fail(why);
        return false;
    }
    // m_size grows only by whole lines, so resize(m_size) cuts off exactly the partial line.
    m_size += bytes.size();
    return true;
}

Result TrafficCapture::rotate()
{
    m_file.close();
    // With keepFiles 5, last is 4: .4 is removed, .3 becomes .4, .2 becomes .3, .1 becomes .2, and
    // the current file becomes .1. That makes five files with the new one.
    const int last = m_options.keepFiles - 1;
    // The oldest goes, the others move up one, the current file becomes .1.
    QFile::remove(rotatedPath(m_path, last));
    for (int n = last - 1; n >= 0; --n) {
        const QString from = n == 0 ? m_path : rotatedPath(m_path, n);
        // Missing files are skipped. At the first rotation only the current file exists.
        if (!QFileInfo::exists(from))
            continue;
        QFile file(from);
        if (!file.rename(rotatedPath(m_path, n + 1)))
            return Result::failure(QStringLiteral("impossible de renommer ") + QDir::toNativeSeparators(from) + QStringLiteral(" : ")
                                   + frenchReason(file.errorString()));
    }
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return Result::failure(frenchReason(m_file.errorString()));
    // Read back from the reopened file rather than set to zero.
    m_size = m_file.size();
    return Result::success();
}

void TrafficCapture::fail(const QString &why)
{
    const QString path = m_path;
    // The link stays followed: a capture started again names it.
    close();
    // The message gives the path kept before close, and the reason from writeLine or rotate.
    emit failed(QStringLiteral("La capture du trafic est arrêtée : impossible d'écrire dans ") + QDir::toNativeSeparators(path) + QStringLiteral(" (")
                + why + QStringLiteral("). Ce qui était déjà écrit est conservé."));
}

} // namespace velor
