#include "links/ComTable.h"

#include "links/LinkTexts.h"
#include "platform/SerialPort.h"

#include <QDateTime>
#include <QFileInfo>

namespace velor {

namespace {

const QString kProbeSettings = QStringLiteral("9600,N,8,1");
constexpr int kProbeInputLen = 1;
constexpr int kProbeInBufferSize = 9000;

// A port as the watch sees it: its path, the device it leads to and when that node was made, so a
// device that went and came back under the same name between two looks counts as a change.
QString portSignature(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return QString();
    return path + QLatin1Char('|') + info.canonicalFilePath() + QLatin1Char('|')
           + QString::number(info.metadataChangeTime().toMSecsSinceEpoch());
}

} // namespace

ComTable::ComTable(SerialPort *probe, QObject *parent)
    : QObject(parent)
    , m_probe(probe)
{
}

int ComTable::rowOfPath(const QString &path) const
{
    for (int i = 1; i <= kRows; ++i)
        if (listed(i) && m_rows[size_t(i)].path == path)
            return i;
    return 0;
}

QStringList ComTable::detail(int i) const
{
    return QStringList{QStringLiteral("COM %1").arg(i)} + m_rows.at(size_t(i)).identity.lines();
}

void ComTable::setRow(int i, const QString &text, const QString &dispo, const QString &path)
{
    Row &row = m_rows[size_t(i)];
    row.text = text;
    row.dispo = dispo;
    row.path = path;
    row.identity = path.isEmpty() ? PortIdentity() : m_probe ? m_probe->identity(path) : PortIdentity::ofPath(path);
    emit rowChanged(i);
}

void ComTable::clear()
{
    for (int i = 1; i <= kRows; ++i)
        setRow(i, QString(), QString(), QString());
}

QStringList ComTable::signatures() const
{
    QStringList present;
    for (int i = 1; i <= kRows; ++i)
        if (const QString seen = portSignature(m_probe->portPath(i)); !seen.isEmpty())
            present << seen;
    return present;
}

QStringList ComTable::present() const
{
    if (!m_probe)
        return {};
    m_probe->refreshPortTable();
    return signatures();
}

void ComTable::detect(const PermissionAdvice &advice)
{
    clear();
    SerialPort *port = m_probe;
    if (!port)
        return;
    // One snapshot of the system's ports for the whole sweep; each row keeps its path.
    port->refreshPortTable();
    m_seen = signatures();
    for (int i = 1; i <= kRows; ++i) {
        port->setInputLen(kProbeInputLen);
        port->setInBufferSize(kProbeInBufferSize);
        if (!port->setCommPort(i))
            continue;
        const QString path = port->portPath(i);
        if (path.isEmpty())
            continue;
        port->setSettings(kProbeSettings);
        port->setPortOpen(true);
        // "COM " and the number with the blank reserved for its sign.
        const QString name = QStringLiteral("COM  ") + QString::number(i);
        if (port->portOpen()) {
            setRow(i, name, QStringLiteral("Libre."), path);
            port->setPortOpen(false);
        } else if (advice && !advice(path).isEmpty()) {
            // There, but not for this user: listed so the technician sees it and learns why.
            setRow(i, name, LinkTexts::accessRefusedText(), path);
        }
    }
}

} // namespace velor
