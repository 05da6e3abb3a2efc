#include "platform/QtSerialPort.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>

namespace velor {

QtSerialPort::QtSerialPort(QObject *parent) : QObject(parent)
{
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
}

QtSerialPort::QtSerialPort(const QStringList &portTable, QObject *parent) : QtSerialPort(parent)
{
    m_fixedTable = portTable;
}

QtSerialPort::~QtSerialPort()
{
    if (m_port.isOpen())
        m_port.close();
}

QStringList QtSerialPort::systemPortTable()
{
    const QByteArray env = qgetenv("VELOR_COM_PORTS");
    QStringList paths;
    if (!env.isEmpty()) {
        for (const QString &p : QString::fromLocal8Bit(env).split(QLatin1Char(':'), Qt::SkipEmptyParts))
            paths.append(p);
    } else {
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            paths.append(info.systemLocation());
        std::sort(paths.begin(), paths.end());
    }
    return paths.mid(0, kMaxPorts);
}

QStringList QtSerialPort::table() const
{
    if (m_fixedTable)
        return m_fixedTable->mid(0, kMaxPorts);
    if (m_cachedTable.isEmpty())
        m_cachedTable = systemPortTable();
    return m_cachedTable;
}

QString QtSerialPort::portPath(int number) const
{
    const QStringList paths = table();
    if (number < 1 || number > paths.size())
        return QString();
    return paths.at(number - 1);
}

bool QtSerialPort::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool QtSerialPort::setCommPort(int number)
{
    if (m_port.isOpen())
        return fail(QStringLiteral("Port already open"));
    if (number < 1 || number > kMaxPorts)
        return fail(QStringLiteral("Invalid port number"));
    m_number = number;
    if (!m_fixedTable)
        m_cachedTable = systemPortTable();
    return true;
}

bool QtSerialPort::parseSettings(const QString &text, LineFormat *format)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const int baud = parts[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0)
        return false;
    LineFormat f;
    f.baud = baud;
    const QString parity = parts[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        f.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("O"))
        f.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("E"))
        f.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("M"))
        f.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S"))
        f.parity = QSerialPort::SpaceParity;
    else
        return false;
    const int bits = parts[2].trimmed().toInt(&ok);
    if (!ok || bits < 5 || bits > 8)
        return false;
    f.dataBits = QSerialPort::DataBits(bits);
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        f.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        f.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        f.stopBits = QSerialPort::TwoStop;
    else
        return false;
    if (format)
        *format = f;
    return true;
}

bool QtSerialPort::setSettings(const QString &settings)
{
    LineFormat format;
    if (!parseSettings(settings, &format))
        return fail(QStringLiteral("Invalid settings: %1").arg(settings));
    m_settings = settings;
    m_format = format;
    return !m_port.isOpen() || applyFormat();
}

bool QtSerialPort::applyFormat()
{
    const bool ok = m_port.setBaudRate(m_format.baud) && m_port.setParity(m_format.parity)
                    && m_port.setDataBits(m_format.dataBits) && m_port.setStopBits(m_format.stopBits);
    if (ok)
        return true;
    // A pseudo-terminal has no line: the kernel keeps its own character size and parity and
    // refuses others, yet the bytes pass all the same.
    if (isPseudoTerminal(m_openPath)) {
        m_port.clearError();
        return true;
    }
    return fail(m_port.errorString());
}

bool QtSerialPort::isPseudoTerminal(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.startsWith(QLatin1String("/dev/pts/"));
}

bool QtSerialPort::setPortOpen(bool open)
{
    if (!open) {
        if (m_port.isOpen())
            m_port.close();
        return true;
    }
    if (m_port.isOpen())
        return fail(QStringLiteral("Port already open"));
    const QString path = portPath(m_number);
    if (path.isEmpty())
        return fail(QStringLiteral("Port %1 does not exist").arg(m_number));
    m_port.setPortName(path);
    m_openPath = path;
    m_port.setReadBufferSize(m_inBufferSize);
    if (!m_port.open(QIODevice::ReadWrite))
        return fail(m_port.errorString());
    if (!applyFormat()) {
        const QString why = m_error;
        m_port.close();
        return fail(why);
    }
    m_port.clearError();
    return true;
}

void QtSerialPort::setInBufferSize(int size)
{
    m_inBufferSize = qMax(0, size);
    m_port.setReadBufferSize(m_inBufferSize);
}

bool QtSerialPort::output(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return fail(QStringLiteral("Port not open"));
    if (m_port.write(bytes) != bytes.size())
        return fail(m_port.errorString());
    m_port.flush();
    return true;
}

int QtSerialPort::inBufferCount()
{
    if (!m_port.isOpen())
        return 0;
    // Bytes the system holds but the event loop has not fetched yet count too.
    m_port.waitForReadyRead(0);
    if (!m_port.isOpen())
        return 0;
    return int(m_port.bytesAvailable());
}

QByteArray QtSerialPort::input()
{
    if (inBufferCount() == 0)
        return QByteArray();
    return m_inputLen > 0 ? m_port.read(m_inputLen) : m_port.readAll();
}

int QtSerialPort::outBufferCount()
{
    return m_port.isOpen() ? int(m_port.bytesToWrite()) : 0;
}

void QtSerialPort::clearInBuffer()
{
    if (!m_port.isOpen())
        return;
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
}

void QtSerialPort::clearOutBuffer()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Output);
}

bool QtSerialPort::setDTREnable(bool on)
{
    if (!m_port.isOpen())
        return fail(QStringLiteral("Port not open"));
    if (m_port.setDataTerminalReady(on))
        return true;
    // Pseudo-terminals have no modem lines; the port stays usable.
    fail(m_port.errorString());
    m_port.clearError();
    return false;
}

bool QtSerialPort::setRTSEnable(bool on)
{
    if (!m_port.isOpen())
        return fail(QStringLiteral("Port not open"));
    if (m_port.setRequestToSend(on))
        return true;
    fail(m_port.errorString());
    m_port.clearError();
    return false;
}

void QtSerialPort::onError(QSerialPort::SerialPortError error)
{
    // A vanished far end keeps reporting these in a tight loop while the port stays open.
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && m_port.isOpen()) {
        m_error = m_port.errorString();
        m_port.close();
    }
}

} // namespace velor
