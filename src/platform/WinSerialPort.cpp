#include "platform/WinSerialPort.h"

#include "platform/WinError.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QRegularExpression>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <utility>

namespace velor {

namespace {

Q_LOGGING_CATEGORY(lcSerial, "velor.serial")

HANDLE handleOf(void *h) { return static_cast<HANDLE>(h); }

// "COM3" -> 3; 0 for anything else.
int comNumber(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^COM([0-9]{1,3})$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(name);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The device map's entries: the device's own name ("\Device\Serial0") and its COM name.
QList<std::pair<QString, QString>> serialCommEntries()
{
    QList<std::pair<QString, QString>> entries;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return entries;
    for (DWORD i = 0;; ++i) {
        std::array<wchar_t, 256> valueName{};
        std::array<wchar_t, 256> data{};
        DWORD nameLength = DWORD(valueName.size());
        DWORD dataBytes = DWORD(sizeof(wchar_t) * (data.size() - 1));
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, valueName.data(), &nameLength, nullptr, &type,
                                     reinterpret_cast<BYTE *>(data.data()), &dataBytes);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS || type != REG_SZ)
            continue;
        entries.append({QString::fromWCharArray(valueName.data(), int(nameLength)),
                        QString::fromWCharArray(data.data()).trimmed()});
    }
    RegCloseKey(key);
    return entries;
}

// The serial ports the device map lists: value data are the COM names.
QStringList serialCommNames()
{
    QStringList names;
    for (const auto &[device, com] : serialCommEntries())
        names << com;
    return names;
}

// The COM device names of the object manager (ports a driver names without the device map).
QStringList dosComNames()
{
    std::vector<wchar_t> buffer(65536);
    const DWORD n = QueryDosDeviceW(nullptr, buffer.data(), DWORD(buffer.size()));
    QStringList names;
    for (DWORD i = 0; i < n && buffer[i];) {
        const QString name = QString::fromWCharArray(buffer.data() + i);
        if (comNumber(name) > 0)
            names << name.toUpper();
        i += DWORD(name.size()) + 1;
    }
    return names;
}

} // namespace

WinSerialPort::WinSerialPort(QObject *parent) : WinSerialPort(std::nullopt, parent) {}

WinSerialPort::WinSerialPort(const QStringList &portTable, QObject *parent)
    : WinSerialPort(std::optional<QStringList>(portTable), parent)
{
}

WinSerialPort::WinSerialPort(std::optional<QStringList> portTable, QObject *parent)
    : QObject(parent), m_choice(&WinSerialPort::systemPortTable, std::move(portTable))
{
}

WinSerialPort::~WinSerialPort()
{
    close();
}

QStringList WinSerialPort::systemComNames()
{
    QStringList names = serialCommNames() + dosComNames();
    names.removeIf([](const QString &n) { return comNumber(n) == 0; });
    for (QString &n : names)
        n = n.toUpper();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return comNumber(a) < comNumber(b); });
    names.removeDuplicates();
    return names;
}

QStringList WinSerialPort::systemPortTable()
{
    if (const std::optional<QStringList> env = environmentPortTable())
        return env->mid(0, kMaxPorts);
    // Number n is COMn: rows keep the numbers the technician knows from the device manager.
    QStringList table;
    for (int i = 0; i < kMaxPorts; ++i)
        table << QString();
    for (const QString &name : systemComNames()) {
        const int n = comNumber(name);
        if (n >= 1 && n <= kMaxPorts)
            table[n - 1] = name;
    }
    return table;
}

PortIdentity WinSerialPort::identity(const QString &path) const
{
    PortIdentity id = PortIdentity::ofPath(path);
    if (comNumber(path) > 0)
        for (const auto &[device, com] : serialCommEntries())
            if (com.compare(path, Qt::CaseInsensitive) == 0)
                id.driverName = device;
    return id;
}

QString WinSerialPort::devicePath(const QString &path)
{
    return comNumber(path) > 0 ? QStringLiteral("\\\\.\\") + path : path;
}

bool WinSerialPort::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool WinSerialPort::setCommPort(int number)
{
    if (portOpen())
        return fail(QStringLiteral("port déjà ouvert"));
    return m_choice.setNumber(number, &m_error);
}

bool WinSerialPort::setPortPath(const QString &path)
{
    if (portOpen())
        return fail(QStringLiteral("port déjà ouvert"));
    m_choice.setPath(path);
    return true;
}

QString WinSerialPort::currentPath() const
{
    return portOpen() ? m_openPath : m_choice.chosenPath();
}

bool WinSerialPort::setSettings(const QString &settings)
{
    const auto format = LineFormat::fromSettings(settings);
    if (!format)
        return fail(QStringLiteral("réglages de ligne invalides : %1").arg(settings));
    m_settings = settings;
    m_format = *format;
    return !portOpen() || applyFormat();
}

namespace {
// Reads take what is there and return at once; the reader looks again every 2 ms. A write may
// take as long as its bytes need at the slowest speed, plus two seconds: a stuck line fails,
// never hangs. Set again after each line setting: Wine rewrites the read mode with the line's.
bool setTimeouts(HANDLE h)
{
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 10;
    timeouts.WriteTotalTimeoutConstant = 2000;
    return SetCommTimeouts(h, &timeouts);
}
} // namespace

bool WinSerialPort::applyFormat()
{
    // Each setting on its own: a refused one must not keep the others from the line.
    QStringList refused;
    auto apply = [&](const char *what, auto change) {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(handleOf(m_handle), &dcb)) {
            refused << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(what), winErrorText(GetLastError()));
            return;
        }
        change(dcb);
        if (!SetCommState(handleOf(m_handle), &dcb))
            refused << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(what), winErrorText(GetLastError()));
    };
    // NOPARITY..SPACEPARITY have the order of LineFormat::Parity.
    apply("vitesse", [&](DCB &d) { d.BaudRate = DWORD(m_format.speed); });
    apply("bits de données", [&](DCB &d) { d.ByteSize = BYTE(m_format.dataBits); });
    apply("parité", [&](DCB &d) {
        d.Parity = BYTE(int(m_format.parity));
        d.fParity = m_format.parity != LineFormat::Parity::None;
    });
    apply("bits de stop", [&](DCB &d) {
        d.StopBits = m_format.stopBits == LineFormat::StopBits::One   ? ONESTOPBIT
                     : m_format.stopBits == LineFormat::StopBits::Two ? TWOSTOPBITS
                                                                      : ONE5STOPBITS;
    });
    if (!setTimeouts(handleOf(m_handle)))
        refused << QStringLiteral("délais (%1)").arg(winErrorText(GetLastError()));
    if (refused.isEmpty())
        return true;
    return fail(QStringLiteral("réglages de ligne refusés : ") + refused.join(QStringLiteral(", ")));
}

bool WinSerialPort::setPortOpen(bool open)
{
    if (!open) {
        close();
        return true;
    }
    if (portOpen())
        return fail(QStringLiteral("port déjà ouvert"));
    const QString path = currentPath();
    if (path.isEmpty())
        return fail(QStringLiteral("le port %1 n'existe pas").arg(m_choice.number()));
    const std::wstring device = devicePath(path).toStdWString();
    HANDLE h = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail(path + QStringLiteral(" : ") + winErrorText(GetLastError()));
    m_handle = h;
    m_openPath = path;

    // Raw bytes, no handshake, and errors that never stall the line.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    bool ok = GetCommState(h, &dcb);
    if (ok) {
        dcb.fBinary = TRUE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE)
            dcb.fDtrControl = DTR_CONTROL_ENABLE;
        if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE)
            dcb.fRtsControl = RTS_CONTROL_ENABLE;
        ok = SetCommState(h, &dcb);
    }
    if (ok)
        ok = setTimeouts(h);
    if (!ok) {
        const QString why = path + QStringLiteral(" : ") + winErrorText(GetLastError());
        close();
        return fail(why);
    }
    if (!applyFormat()) {
        const QString why = m_error;
        close();
        return fail(why);
    }
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_reader = std::thread([this] { readLoop(); });
    return true;
}

void WinSerialPort::close()
{
    if (!m_handle)
        return;
    if (m_reader.joinable()) {
        SetEvent(handleOf(m_stopEvent));
        m_roomInBuffer.wakeAll();
        // A read the driver holds on to is called off.
        CancelIoEx(handleOf(m_handle), nullptr);
        m_reader.join();
    }
    CloseHandle(handleOf(m_handle));
    m_handle = nullptr;
    if (m_stopEvent)
        CloseHandle(handleOf(m_stopEvent));
    m_stopEvent = nullptr;
    QMutexLocker lock(&m_mutex);
    m_received.clear();
    m_readerError.clear();
    m_newsPosted = false;
}

namespace {
// One read handed to the driver: what it writes into must outlive the read, even when the
// reader has to leave it behind (below).
struct ReadSlot {
    OVERLAPPED ov{};
    std::array<char, 4096> buffer{};
    ReadSlot() { ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~ReadSlot() { CloseHandle(ov.hEvent); }
};
} // namespace

void WinSerialPort::readLoop()
{
    const HANDLE h = handleOf(m_handle);
    const HANDLE stop = handleOf(m_stopEvent);
    auto slot = std::make_unique<ReadSlot>();
    auto stopping = [&] { return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; };
    auto tell = [this] {
        // Called with the mutex held: one queued call at a time carries all news.
        if (!m_newsPosted) {
            m_newsPosted = true;
            QMetaObject::invokeMethod(this, [this] { onReaderNews(); }, Qt::QueuedConnection);
        }
    };
    auto fail = [&](const QString &why) {
        QMutexLocker lock(&m_mutex);
        m_readerError = why;
        tell();
    };
    while (!stopping()) {
        {
            // A full buffer leaves the bytes with the driver, as the line's own buffer would.
            QMutexLocker lock(&m_mutex);
            while (m_inBufferSize > 0 && m_received.size() >= m_inBufferSize && !stopping())
                m_roomInBuffer.wait(&m_mutex, 50);
        }
        if (stopping())
            break;
        // What is there now (the time-outs make the read return at once).
        ResetEvent(slot->ov.hEvent);
        DWORD n = 0;
        BOOL ok = ReadFile(h, slot->buffer.data(), DWORD(slot->buffer.size()), &n, &slot->ov);
        if (!ok && GetLastError() == ERROR_IO_PENDING) {
            // The driver kept the read (under Wine it can, whatever the time-outs say): wait for
            // it or for the close, never for ever. A close that came just before this read found
            // nothing to call off, so the reader calls it off itself.
            const HANDLE both[2] = {slot->ov.hEvent, stop};
            if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
                CancelIoEx(h, &slot->ov);
                if (WaitForSingleObject(slot->ov.hEvent, 1000) != WAIT_OBJECT_0) {
                    // Never ended: its memory stays for the driver, which ends it at CloseHandle.
                    qCWarning(lcSerial) << "a read held by the driver was not called off";
                    (void)slot.release();
                    return;
                }
                break;
            }
            ok = GetOverlappedResult(h, &slot->ov, &n, FALSE);
        }
        if (!ok) {
            fail(winErrorText(GetLastError()));
            break;
        }
        if (n > 0) {
            QMutexLocker lock(&m_mutex);
            m_received.append(slot->buffer.data(), qsizetype(n));
            tell();
            continue;
        }
        // Nothing yet: look again in 2 ms. A pending WaitCommEvent would be the event-driven
        // way, but under Wine it can hold up the writes of the same port.
        WaitForSingleObject(stop, 2);
    }
}

void WinSerialPort::onReaderNews()
{
    QString lostReason;
    bool bytes = false;
    {
        QMutexLocker lock(&m_mutex);
        m_newsPosted = false;
        lostReason = m_readerError;
        bytes = !m_received.isEmpty();
    }
    if (!portOpen())
        return;
    if (bytes && m_onReadyRead)
        m_onReadyRead();
    if (!lostReason.isEmpty() && portOpen()) {
        // Bytes that came before the failure were handed out above.
        qCWarning(lcSerial) << m_openPath << "lost:" << lostReason;
        m_error = lostReason;
        close();
        if (m_onLost)
            m_onLost(m_error);
    }
}

void WinSerialPort::setInBufferSize(int size)
{
    QMutexLocker lock(&m_mutex);
    m_inBufferSize = qMax(0, size);
    m_roomInBuffer.wakeAll();
}

bool WinSerialPort::output(const QByteArray &bytes)
{
    if (!portOpen())
        return fail(QStringLiteral("port non ouvert"));
    OVERLAPPED ov{};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD n = 0;
    BOOL ok = WriteFile(handleOf(m_handle), bytes.constData(), DWORD(bytes.size()), &n, &ov);
    if (!ok && GetLastError() == ERROR_IO_PENDING)
        ok = GetOverlappedResult(handleOf(m_handle), &ov, &n, TRUE);
    const DWORD code = ok ? 0 : GetLastError();
    CloseHandle(ov.hEvent);
    if (!ok)
        return fail(winErrorText(code));
    if (n != DWORD(bytes.size()))
        return fail(QStringLiteral("délai d'écriture dépassé (%1 octets envoyés sur %2)").arg(n).arg(bytes.size()));
    return true;
}

int WinSerialPort::inBufferCount()
{
    if (!portOpen())
        return 0;
    QMutexLocker lock(&m_mutex);
    return int(m_received.size());
}

QByteArray WinSerialPort::input()
{
    if (!portOpen())
        return QByteArray();
    QMutexLocker lock(&m_mutex);
    QByteArray out;
    if (m_inputLen > 0 && m_inputLen < m_received.size()) {
        out = m_received.left(m_inputLen);
        m_received.remove(0, m_inputLen);
    } else {
        out.swap(m_received);
    }
    m_roomInBuffer.wakeAll();
    return out;
}

int WinSerialPort::outBufferCount()
{
    if (!portOpen())
        return 0;
    DWORD errors = 0;
    COMSTAT stat{};
    return ClearCommError(handleOf(m_handle), &errors, &stat) ? int(stat.cbOutQue) : 0;
}

void WinSerialPort::clearInBuffer()
{
    if (!portOpen())
        return;
    // What the reader has taken in is dropped here; the driver's own queue is left to it (a
    // purge while the reader polls holds the line up under Wine).
    QMutexLocker lock(&m_mutex);
    m_received.clear();
    m_roomInBuffer.wakeAll();
}

void WinSerialPort::clearOutBuffer()
{
    if (portOpen())
        PurgeComm(handleOf(m_handle), PURGE_TXCLEAR);
}

bool WinSerialPort::setDTREnable(bool on)
{
    if (!portOpen())
        return fail(QStringLiteral("port non ouvert"));
    if (EscapeCommFunction(handleOf(m_handle), on ? SETDTR : CLRDTR))
        return true;
    // Some ports have no modem lines; the port stays usable.
    return fail(winErrorText(GetLastError()));
}

bool WinSerialPort::setRTSEnable(bool on)
{
    if (!portOpen())
        return fail(QStringLiteral("port non ouvert"));
    if (EscapeCommFunction(handleOf(m_handle), on ? SETRTS : CLRRTS))
        return true;
    return fail(winErrorText(GetLastError()));
}

bool WinSerialPort::readModemInputs(ModemInputs *inputs, QString *why)
{
    if (!portOpen()) {
        *why = QStringLiteral("port non ouvert");
        return false;
    }
    DWORD status = 0;
    if (!GetCommModemStatus(handleOf(m_handle), &status)) {
        *why = winErrorText(GetLastError());
        return false;
    }
    inputs->cts = status & MS_CTS_ON;
    inputs->dsr = status & MS_DSR_ON;
    inputs->cd = status & MS_RLSD_ON;
    inputs->ri = status & MS_RING_ON;
    return true;
}

bool WinSerialPort::setFlowControl(FlowControl flow, QString *why)
{
    if (!portOpen()) {
        *why = QStringLiteral("port non ouvert");
        return false;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    bool ok = GetCommState(handleOf(m_handle), &dcb);
    if (ok) {
        const bool hardware = flow == FlowControl::RtsCts;
        const bool software = flow == FlowControl::XonXoff;
        dcb.fOutxCtsFlow = hardware;
        // Without hardware flow, RTS stays where the user put it.
        if (hardware)
            dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
        else if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
            dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fOutX = software;
        dcb.fInX = software;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        dcb.XonLim = 2048;
        dcb.XoffLim = 512;
        ok = SetCommState(handleOf(m_handle), &dcb) && setTimeouts(handleOf(m_handle));
    }
    if (!ok)
        *why = winErrorText(GetLastError());
    return ok;
}

bool WinSerialPort::setBreak(bool on, QString *why)
{
    if (!portOpen()) {
        *why = QStringLiteral("port non ouvert");
        return false;
    }
    if ((on ? SetCommBreak : ClearCommBreak)(handleOf(m_handle)))
        return true;
    *why = winErrorText(GetLastError());
    return false;
}

void WinSerialPort::setNotifiers(ReadyRead readyRead, Lost lost)
{
    m_onReadyRead = std::move(readyRead);
    m_onLost = std::move(lost);
}

} // namespace velor
