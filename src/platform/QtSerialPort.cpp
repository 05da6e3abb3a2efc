#include "platform/QtSerialPort.h"

#include "platform/Rs485.h"
#include "platform/SysfsPortTable.h"
#include "platform/SystemReasons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#endif

namespace velor {

Q_LOGGING_CATEGORY(lcSerial, "velor.serial", QtInfoMsg)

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
        m_emptyReads = 0;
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
    m_error = frenchReason(why);
    return false;
}

bool QtSerialPort::setCommPort(int number)
{
    if (m_port.isOpen())
        return fail(QStringLiteral("port déjà ouvert"));
    QString why;
    if (!m_choice.setNumber(number, &why))
        return fail(why);
    return true;
}

bool QtSerialPort::setPortPath(const QString &path)
{
    if (m_port.isOpen())
        return fail(QStringLiteral("port déjà ouvert"));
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
        return fail(QStringLiteral("réglages de ligne invalides : %1").arg(settings));
    m_settings = settings;
    m_format = *format;
    return !m_port.isOpen() || applyFormat();
}

bool QtSerialPort::applyFormat()
{
    // Each setting on its own: a refused one must not keep the others from the line.
    QStringList refused;
    auto apply = [&](bool ok, const QString &what) {
        if (!ok) {
            refused << QStringLiteral("%1 (%2)").arg(what, m_port.errorString());
            m_port.clearError();
        }
    };
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                   QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    apply(m_port.setBaudRate(m_format.speed), QStringLiteral("vitesse"));
    apply(m_port.setDataBits(QSerialPort::DataBits(m_format.dataBits)), QStringLiteral("bits de données"));
    apply(m_port.setParity(parities[int(m_format.parity)]), QStringLiteral("parité"));
    apply(m_port.setStopBits(m_format.stopBits == LineFormat::StopBits::One   ? QSerialPort::OneStop
                             : m_format.stopBits == LineFormat::StopBits::Two ? QSerialPort::TwoStop
                                                                              : QSerialPort::OneAndHalfStop),
          QStringLiteral("bits de stop"));
    if (refused.isEmpty())
        return true;
    // A pseudo-terminal has no line: the kernel keeps its own character size and parity and
    // refuses others, yet the bytes pass all the same.
    if (isPseudoTerminal(m_openPath))
        return true;
    return fail(QStringLiteral("réglages de ligne refusés : ") + refused.join(QStringLiteral(", ")));
}

bool QtSerialPort::isPseudoTerminal(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.startsWith(QLatin1String("/dev/pts/"));
}

QString QtSerialPort::deviceHolder(const QString &device)
{
#ifdef Q_OS_LINUX
    // The lock file the serial-port library writes names its holder.
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *dir : {"/var/lock", "/run/lock", "/tmp", "/var/tmp"}) {
        const QString lockPath = QLatin1String(dir) + QStringLiteral("/LCK..") + name;
        if (!QFileInfo::exists(lockPath))
            continue;
        QLockFile lock(lockPath);
        qint64 pid = 0;
        QString host, app;
        if (lock.getLockInfo(&pid, &host, &app) && pid > 0)
            return QStringLiteral("%1 (processus %2)").arg(app.isEmpty() ? QStringLiteral("?") : app).arg(pid);
    }
    // Otherwise the process that has the device open, where this user may look.
    struct stat target{};
    if (::stat(QFile::encodeName(device).constData(), &target) != 0)
        return QString();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        const qint64 number = pid.toLongLong(&numeric);
        if (!numeric || number == QCoreApplication::applicationPid())
            continue;
        const QString fdDir = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        for (const QString &fd : QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st{};
            if (::stat(QFile::encodeName(fdDir + QLatin1Char('/') + fd).constData(), &st) == 0
                && S_ISCHR(st.st_mode) && st.st_rdev == target.st_rdev) {
                QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
                const QString app = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                                                  : QStringLiteral("?");
                return QStringLiteral("%1 (processus %2)").arg(app, pid);
            }
        }
    }
#else
    Q_UNUSED(device);
#endif
    return QString();
}

QString QtSerialPort::inUse(const QString &path, const QString &device)
{
    const QString holder = deviceHolder(device);
    return path + QStringLiteral(" : déjà utilisé par ") + (holder.isEmpty() ? QStringLiteral("un autre programme") : holder);
}

bool QtSerialPort::setPortOpen(bool open)
{
    if (!open) {
        if (m_port.isOpen())
            m_port.close();
        return true;
    }
    if (m_port.isOpen())
        return fail(QStringLiteral("port déjà ouvert"));
    const QString path = currentPath();
    if (path.isEmpty())
        return fail(QStringLiteral("le port %1 n'existe pas").arg(m_choice.number()));
    // One device has one lock, whatever name it is opened by (a symlink, its real path).
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString device = canonical.isEmpty() ? path : canonical;
    m_port.setPortName(device);
    m_openPath = path;
    m_openDevice = device;
    m_emptyReads = 0;
    m_port.setReadBufferSize(m_inBufferSize);
    if (!m_port.open(QIODevice::ReadWrite)) {
        // The library's lock file is taken: someone holds the line.
        if (m_port.error() == QSerialPort::PermissionError && QFileInfo(device).isWritable())
            return fail(inUse(path, device));
        return fail(path + QStringLiteral(" : ") + m_port.errorString());
    }
#ifdef Q_OS_UNIX
    // Lock files live where each program chooses and root passes the exclusive mode: a lock on
    // the device itself is what two programs on one line both see.
    if (::flock(int(m_port.handle()), LOCK_EX | LOCK_NB) != 0) {
        m_port.close();
        return fail(inUse(path, device));
    }
#endif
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
        return fail(QStringLiteral("port non ouvert"));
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
        return fail(QStringLiteral("port non ouvert"));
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
        return fail(QStringLiteral("port non ouvert"));
    if (m_port.setRequestToSend(on))
        return true;
    fail(m_port.errorString());
    m_port.clearError();
    return false;
}

bool QtSerialPort::readModemInputs(ModemInputs *inputs, QString *why)
{
    if (!m_port.isOpen()) {
        *why = QStringLiteral("port non ouvert");
        return false;
    }
    const QSerialPort::PinoutSignals pins = m_port.pinoutSignals();
    if (m_port.error() != QSerialPort::NoError) {
        // A pseudo-terminal has no modem lines to read; the port stays usable.
        *why = frenchReason(m_port.errorString());
        m_port.clearError();
        return false;
    }
    inputs->cts = pins.testFlag(QSerialPort::ClearToSendSignal);
    inputs->dsr = pins.testFlag(QSerialPort::DataSetReadySignal);
    inputs->cd = pins.testFlag(QSerialPort::DataCarrierDetectSignal);
    inputs->ri = pins.testFlag(QSerialPort::RingIndicatorSignal);
    return true;
}

bool QtSerialPort::setFlowControl(FlowControl flow, QString *why)
{
    if (!m_port.isOpen()) {
        *why = QStringLiteral("port non ouvert");
        return false;
    }
    const QSerialPort::FlowControl qt = flow == FlowControl::RtsCts    ? QSerialPort::HardwareControl
                                        : flow == FlowControl::XonXoff ? QSerialPort::SoftwareControl
                                                                       : QSerialPort::NoFlowControl;
    if (m_port.setFlowControl(qt))
        return true;
    *why = frenchReason(m_port.errorString());
    m_port.clearError();
    return false;
}

bool QtSerialPort::setBreak(bool on, QString *why)
{
    if (!m_port.isOpen()) {
        *why = QStringLiteral("port non ouvert");
        return false;
    }
    // The kernel takes a break on a pseudo-terminal and does nothing with it: no far end sees it.
    if (on && isPseudoTerminal(m_openPath)) {
        *why = QStringLiteral("non disponible sur un pseudo-terminal");
        return false;
    }
    if (m_port.setBreakEnabled(on))
        return true;
    *why = frenchReason(m_port.errorString());
    m_port.clearError();
    return false;
}

bool QtSerialPort::setRs485(bool on, QString *why)
{
    if (!m_port.isOpen()) {
        *why = QStringLiteral("port non ouvert");
        return false;
    }
    return rs485::apply(int(m_port.handle()), on, why);
}

PortIdentity QtSerialPort::identity(const QString &path) const
{
#ifdef Q_OS_LINUX
    return SysfsPortTable().identity(path);
#else
    return PortIdentity::ofPath(path);
#endif
}

void QtSerialPort::setNotifiers(ReadyRead readyRead, Lost lost)
{
    m_onReadyRead = std::move(readyRead);
    m_onLost = std::move(lost);
}

bool QtSerialPort::lineGone() const
{
    if (!QFileInfo::exists(m_openDevice))
        return true;
#ifdef Q_OS_UNIX
    pollfd p{int(m_port.handle()), POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return true;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return true;
#endif
}

QString QtSerialPort::lostReason(QSerialPort::SerialPortError error) const
{
    // Only a text that can be the cause is given; otherwise errno is whatever an earlier call left
    // (the modem lines a pseudo-terminal refuses, a read that found nothing): the log has it.
    const QString systemText = m_port.errorString();
    static const QStringList causes{QStringLiteral("Input/output error"), QStringLiteral("No such device"),
                                    QStringLiteral("Device disappeared from the system")};
    const bool isCause = error == QSerialPort::ResourceError
                         && std::any_of(causes.cbegin(), causes.cend(),
                                        [&systemText](const QString &c) { return systemText.contains(c); });
    const QString cause = isCause ? QStringLiteral(" : ") + frenchReason(systemText) : QString();
    if (!isCause)
        qCInfo(lcSerial) << m_openPath << "lost; the port said" << systemText;
    if (!QFileInfo::exists(m_openDevice))
        return QStringLiteral("le périphérique a disparu du système") + cause;
    if (m_emptyReads >= kMaxEmptyReads)
        return QStringLiteral("la ligne ne rend que des lectures vides");
    if (lineGone())
        return QStringLiteral("la ligne a été coupée (correspondant arrêté ou câble débranché)") + cause;
    return frenchReason(systemText);
}

void QtSerialPort::onError(QSerialPort::SerialPortError error)
{
    if ((error != QSerialPort::ReadError && error != QSerialPort::ResourceError) || !m_port.isOpen())
        return;
    // A read that found nothing on a line that is still there (its bytes were discarded, or taken
    // by an earlier read: "Resource temporarily unavailable") is not a loss, and the error text it
    // leaves is a stale one. A line that only ever gives such reads is given up all the same.
    if (!lineGone() && ++m_emptyReads < kMaxEmptyReads) {
        m_port.clearError();
        // The library stops listening after such a read; setting the buffer size listens again.
        m_port.setReadBufferSize(m_inBufferSize);
        return;
    }
    // A vanished far end keeps reporting these in a tight loop while the port stays open: close
    // it and say so once, with what really happened.
    m_error = lostReason(error);
    m_port.close();
    if (m_onLost)
        m_onLost(m_error);
}

} // namespace velor
