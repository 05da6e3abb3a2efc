/*
 * Loads the FTDI D2XX library on first use, resolves its functions into the m_fn pointer table,
 * and forwards each Ftd2xx call through that table. Every call into the driver goes through load()
 * first. load() tries only once and keeps the outcome, so a missing library or a missing required
 * function makes each such call return FT_OTHER_ERROR, and the French explanation stays in
 * m_missing for unavailableReason(). The modem-status and line functions are optional: a null
 * pointer there gives FT_NOT_SUPPORTED without disabling the rest. Output parameters are zeroed
 * before any check, so callers read 0 whenever the call did not succeed.
 */
#include "platform/D2xxLibrary.h"

#include <QLoggingCategory>

namespace velor {

namespace {
Q_LOGGING_CATEGORY(lcD2xx, "velor.ftdi")

d2xx::FT_HANDLE toNative(Ftd2xx::Handle handle) { return reinterpret_cast<d2xx::FT_HANDLE>(handle); }
} // namespace

D2xxLibrary::D2xxLibrary(QString file) : m_library(std::move(file)) {}

QString D2xxLibrary::absentText()
{
    return QStringLiteral("pilote FTDI D2XX absent");
}

bool D2xxLibrary::load()
{
    // A repeat call returns the kept outcome: success exactly when no reason was recorded.
    if (m_tried)
        return m_missing.isEmpty();
    // Set before the attempt, so a failed load is never retried by this object and the failure
    // sticks.
    m_tried = true;
    if (!m_library.load()) {
        // The technician's message in French, with the system loader's own error on a second line.
        m_missing = QStringLiteral("%1 : installez le pilote USB de FTDI (pilote « CDM », qui fournit FTD2XX.DLL), "
                                   "rebranchez le câble puis relancez la détection.\n%2")
                        .arg(absentText(), m_library.errorString());
        qCWarning(lcD2xx) << "D2XX library not loaded:" << m_library.errorString();
        return false;
    }
    QStringList missing;
    // The cast target is taken from the member's own type through decltype, so each symbol gets
    // the exact pointer type of its slot; a symbol that is not found is recorded by name.
    auto resolve = [&](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(m_library.resolve(name));
        if (!fn)
            missing << QLatin1String(name);
    };
    resolve(m_fn.listDevices, "FT_ListDevices");
    resolve(m_fn.openEx, "FT_OpenEx");
    resolve(m_fn.setBaudRate, "FT_SetBaudRate");
    resolve(m_fn.setDataCharacteristics, "FT_SetDataCharacteristics");
    resolve(m_fn.setFlowControl, "FT_SetFlowControl");
    resolve(m_fn.setChars, "FT_SetChars");
    resolve(m_fn.getQueueStatus, "FT_GetQueueStatus");
    resolve(m_fn.read, "FT_Read");
    resolve(m_fn.write, "FT_Write");
    resolve(m_fn.resetDevice, "FT_ResetDevice");
    resolve(m_fn.close, "FT_Close");
    // Same cast without recording: a null optional pointer is handled at call time.
    auto optional = [&](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(m_library.resolve(name));
    };
    optional(m_fn.getModemStatus, "FT_GetModemStatus");
    optional(m_fn.setDtr, "FT_SetDtr");
    optional(m_fn.clrDtr, "FT_ClrDtr");
    optional(m_fn.setRts, "FT_SetRts");
    optional(m_fn.clrRts, "FT_ClrRts");
    optional(m_fn.setBreakOn, "FT_SetBreakOn");
    optional(m_fn.setBreakOff, "FT_SetBreakOff");
    // If any required function is missing, the library is unloaded and every pointer cleared, so
    // the table never points into an unloaded library, optional ones included.
    if (!missing.isEmpty()) {
        m_missing = QStringLiteral("%1 : installez une version à jour du pilote USB de FTDI (pilote « CDM »), "
                                   "puis relancez la détection.\n%2 ne fournit pas %3.")
                        .arg(absentText(), m_library.fileName(), missing.join(QStringLiteral(", ")));
        m_library.unload();
        m_fn = {};
        return false;
    }
    return true;
}

QString D2xxLibrary::unavailableReason()
{
    // load() leaves m_missing empty on success, so an empty reason means the driver is usable.
    load();
    return m_missing;
}

Ftd2xx::Status D2xxLibrary::FT_ListDevices(qint32 &count, quint32 flags)
{
    // Zeroed first so the count is 0 when the library is absent or the call fails.
    count = 0;
    if (!load())
        return FT_OTHER_ERROR;
    d2xx::DWORD n = 0;
    const Status s = m_fn.listDevices(&n, nullptr, flags);
    count = s == FT_OK ? qint32(n) : 0;
    return s;
}

Ftd2xx::Status D2xxLibrary::FT_ListDevices(quint32 index, Text &text, quint32 flags)
{
    if (!load())
        return FT_OTHER_ERROR;
    // The index travels in the first pointer argument, as the guide's by-index form has it.
    const Status s = m_fn.listDevices(reinterpret_cast<void *>(quintptr(index)), text.data(), flags);
    // The last character of the buffer is forced to NUL, so the text stays terminated even if the
    // driver filled the buffer to its end.
    text.back() = '\0';
    return s;
}

Ftd2xx::Status D2xxLibrary::FT_OpenEx(const QByteArray &arg, quint32 flags, Handle &handle)
{
    handle = 0;
    if (!load())
        return FT_OTHER_ERROR;
    QByteArray text = arg; // NUL-terminated, and the library may not keep its hands off
    d2xx::FT_HANDLE h = nullptr;
    const Status s = m_fn.openEx(text.data(), flags, &h);
    // The handle is written only on success and otherwise stays 0.
    if (s == FT_OK)
        handle = reinterpret_cast<Handle>(h);
    return s;
}

Ftd2xx::Status D2xxLibrary::FT_SetBaudRate(Handle handle, quint32 baudRate)
{
    // After the first call load() is just a flag test, so these one-line forwards cost little.
    return load() ? m_fn.setBaudRate(toNative(handle), baudRate) : FT_OTHER_ERROR;
}

Ftd2xx::Status D2xxLibrary::FT_SetDataCharacteristics(Handle handle, quint8 wordLength, quint8 stopBits, quint8 parity)
{
    return load() ? m_fn.setDataCharacteristics(toNative(handle), wordLength, stopBits, parity) : FT_OTHER_ERROR;
}

Ftd2xx::Status D2xxLibrary::FT_SetFlowControl(Handle handle, quint16 flowControl, quint8 xon, quint8 xoff)
{
    return load() ? m_fn.setFlowControl(toNative(handle), flowControl, xon, xoff) : FT_OTHER_ERROR;
}

Ftd2xx::Status D2xxLibrary::FT_SetChars(Handle handle, quint8 eventChar, quint8 eventCharEnabled, quint8 errorChar,
                                        quint8 errorCharEnabled)
{
    return load() ? m_fn.setChars(toNative(handle), eventChar, eventCharEnabled, errorChar, errorCharEnabled)
                  : FT_OTHER_ERROR;
}

Ftd2xx::Status D2xxLibrary::FT_GetQueueStatus(Handle handle, quint32 &rxBytes)
{
    rxBytes = 0;
    if (!load())
        return FT_OTHER_ERROR;
    d2xx::DWORD n = 0;
    const Status s = m_fn.getQueueStatus(toNative(handle), &n);
    rxBytes = s == FT_OK ? n : 0;
    return s;
}

Ftd2xx::Status D2xxLibrary::FT_Read(Handle handle, char *buffer, quint32 bytesToRead, quint32 &bytesReturned)
{
    bytesReturned = 0;
    if (!load())
        return FT_OTHER_ERROR;
    d2xx::DWORD n = 0;
    const Status s = m_fn.read(toNative(handle), buffer, bytesToRead, &n);
    // The reported count never exceeds the request: a driver count of 70 for a 64-byte read is
    // handed on as 64.
    bytesReturned = qMin(n, bytesToRead);
    return s;
}

Ftd2xx::Status D2xxLibrary::FT_Write(Handle handle, const char *buffer, quint32 bytesToWrite, quint32 &bytesWritten)
{
    bytesWritten = 0;
    if (!load())
        return FT_OTHER_ERROR;
    d2xx::DWORD n = 0;
    // The guide's prototype takes a non-const buffer; the library only reads it.
    const Status s = m_fn.write(toNative(handle), const_cast<char *>(buffer), bytesToWrite, &n);
    // The count is passed on even with an error status, so a partial write stays visible.
    bytesWritten = n;
    return s;
}

Ftd2xx::Status D2xxLibrary::FT_ResetDevice(Handle handle)
{
    return load() ? m_fn.resetDevice(toNative(handle)) : FT_OTHER_ERROR;
}

Ftd2xx::Status D2xxLibrary::FT_Close(Handle handle)
{
    return load() ? m_fn.close(toNative(handle)) : FT_OTHER_ERROR;
}

Ftd2xx::Status D2xxLibrary::FT_GetModemStatus(Handle handle, quint32 &status)
{
    status = 0;
    if (!load())
        return FT_OTHER_ERROR;
    // FT_NOT_SUPPORTED, not FT_OTHER_ERROR, lets callers tell missing lines from a missing driver.
    if (!m_fn.getModemStatus)
        return FT_NOT_SUPPORTED;
    d2xx::ULONG bits = 0;
    const Status s = m_fn.getModemStatus(toNative(handle), &bits);
    status = s == FT_OK ? bits : 0;
    return s;
}

// Shared by the six line setters. The library is checked before the pointer, so a missing library
// gives FT_OTHER_ERROR and a missing function gives FT_NOT_SUPPORTED.
Ftd2xx::Status D2xxLibrary::lineCall(d2xx::FT_LineCall_t fn, Handle handle)
{
    if (!load())
        return FT_OTHER_ERROR;
    return fn ? fn(toNative(handle)) : FT_NOT_SUPPORTED;
}

} // namespace velor
