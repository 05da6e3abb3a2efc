#include "platform/QtSerialPort.h"

#include "platform/SysfsPortTable.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>

namespace velor {

QtSerialPort::QtSerialPort(QObject *parent) : QtSerialPort(std::nullopt, parent) {}

QtSerialPort::QtSerialPort(const QStringList &portTable, QObject *parent)
    : QtSerialPort(std::optional<QStringList>(portTable), parent)
{
}

QtSerialPort::QtSerialPort(std::optional<QStringList> portTable, QObject *parent)
    : QObject(parent), m_choice(&QtSerialPort::systemPortTable, std::move(portTable))
{
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        if (m_onReadyRead)
            m_onReadyRead();
    });
}

QtSerialPort::~QtSerialPort()
{
    if (m_port.isOpen())
        m_port.close();
}

QStringList QtSerialPort::systemPortTable()
{
    QStringList paths;
    if (const std::optional<QStringList> env = environmentPortTable()) {
        paths = *env;
    } else {
#ifdef Q_OS_LINUX
        // sysfs read directly: the toolkit's enumeration goes through udev, which walks much of
        // /sys for the same answer and is most of a sweep's cost.
        if (const std::optional<QStringList> ports = SysfsPortTable().ports())
            paths = *ports;
        else
#endif
            for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
                paths.append(info.systemLocation());
        std::sort(paths.begin(), paths.end());
    }
    return paths.mid(0, kMaxPorts);
}

void QtSerialPort::refreshPortTable()
{
    m_choice.refresh();
}

QString QtSerialPort::portPath(int number) const
{
    return m_choice.portPath(number);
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
    return m_choice.setNumber(number, &m_error);
}

bool QtSerialPort::setPortPath(const QString &path)
{
    if (m_port.isOpen())
        return fail(QStringLiteral("Port already open"));
    m_choice.setPath(path);
    return true;
}

QString QtSerialPort::currentPath() const
{
    return m_port.isOpen() ? m_openPath : m_choice.chosenPath();
}

bool QtSerialPort::setSettings(const QString &settings)
{
    const auto format = LineFormat::fromSettings(settings);
    if (!format)
        return fail(QStringLiteral("Invalid settings: %1").arg(settings));
    m_settings = settings;
    m_format = *format;
    return !m_port.isOpen() || applyFormat();
}

bool QtSerialPort::applyFormat()
{
    // Each setting on its own: a refused one must not keep the others from the line.
    QStringList refused;
    auto apply = [&](bool ok, const char *what) {
        if (!ok) {
            refused << QStringLiteral("%1 (%2)").arg(QLatin1String(what), m_port.errorString());
            m_port.clearError();
        }
    };
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                   QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    apply(m_port.setBaudRate(m_format.speed), "speed");
    apply(m_port.setDataBits(QSerialPort::DataBits(m_format.dataBits)), "data bits");
    apply(m_port.setParity(parities[int(m_format.parity)]), "parity");
    apply(m_port.setStopBits(m_format.stopBits == LineFormat::StopBits::One   ? QSerialPort::OneStop
                             : m_format.stopBits == LineFormat::StopBits::Two ? QSerialPort::TwoStop
                                                                              : QSerialPort::OneAndHalfStop),
          "stop bits");
    if (refused.isEmpty())
        return true;
    // A pseudo-terminal has no line: the kernel keeps its own character size and parity and
    // refuses others, yet the bytes pass all the same.
    if (isPseudoTerminal(m_openPath))
        return true;
    return fail(QStringLiteral("Line settings refused: ") + refused.join(QStringLiteral(", ")));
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
    const QString path = currentPath();
    if (path.isEmpty())
        return fail(QStringLiteral("Port %1 does not exist").arg(m_choice.number()));
    m_port.setPortName(path);
    m_openPath = path;
    m_port.setReadBufferSize(m_inBufferSize);
    if (!m_port.open(QIODevice::ReadWrite))
        return fail(path + QStringLiteral(": ") + m_port.errorString());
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

void QtSerialPort::setNotifiers(ReadyRead readyRead, Lost lost)
{
    m_onReadyRead = std::move(readyRead);
    m_onLost = std::move(lost);
}

void QtSerialPort::onError(QSerialPort::SerialPortError error)
{
    // A vanished far end keeps reporting these in a tight loop while the port stays open: close
    // it and say so once.
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && m_port.isOpen()) {
        m_error = m_port.errorString();
        m_port.close();
        if (m_onLost)
            m_onLost(m_error);
    }
}

} // namespace velor
