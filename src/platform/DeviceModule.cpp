/*
 * Provides the program's HID and FTDI services from a separately loaded device module, delaying
 * the load until a service is first used. Each service is a forwarding object holding a Backend.
 * On its first get(), a Backend looks up a factory entry in the module file through
 * ProgramModule::entry, calls it once, and owns the result; if that fails, it keeps the failure
 * text instead. When the backend could not be made, each forwarded call returns a failure value:
 * an empty list, InvalidHandle, false, -1, Failed or FT_OTHER_ERROR. Callers therefore need no
 * separate availability check. The two backends load independently, used() tells whether either
 * has tried, and libraryVersions() looks up its own entry apart from both.
 */
#include "platform/DeviceModule.h"

#include "platform/ProgramModule.h"

#include <QLoggingCategory>

#include <cerrno>

namespace velor {

namespace {
Q_LOGGING_CATEGORY(lcModule, "velor.modules")

// One backend of the module, made by its entry on first use; the reason when that failed.
template <typename Service>
class Backend {
public:
    Backend(const QString &file, const char *entry, const char *what) : m_file(file), m_entry(entry), m_what(what) {}

    // Only the first call attempts the load. The result is kept even when null, so a failed module
    // is never retried and later calls reduce to a pointer read.
    Service *get()
    {
        if (!m_tried) {
            m_tried = true;
            QString error;
            // The entry is called as a function with no arguments returning a new Service. The
            // Backend takes ownership, so the service lives as long as the forwarding object
            // holding it.
            const auto make = reinterpret_cast<Service *(*)()>(ProgramModule::entry(m_file, m_entry, &error));
            if (make)
                m_service.reset(make());
            else {
                // For example "module HID non chargé : " followed by the loader's error. m_entry
                // and m_what are kept as raw pointers, so they must outlive the Backend.
                m_failure = QStringLiteral("module %1 non chargé : %2").arg(QLatin1String(m_what), error);
                qCWarning(lcModule) << "device module not loaded:" << error;
            }
        }
        return m_service.get();
    }
    bool tried() const { return m_tried; }
    const QString &failure() const { return m_failure; }

private:
    QString m_file;
    const char *m_entry;
    const char *m_what;
    bool m_tried = false;
    std::unique_ptr<Service> m_service;
    QString m_failure;
};
} // namespace

// Forwards each HidService call to the module's HID service, loading it on the first call. It
// keeps the last result in m_loaded so that the const error methods can read it without loading.
class DeviceModule::LazyHid : public HidService {
public:
    explicit LazyHid(const QString &file) : m_backend(file, NewHidEntry, "HID") {}

    QList<QByteArray> enumerate() override
    {
        if (HidService *s = service())
            return s->enumerate();
        return {};
    }
    Handle open(const QByteArray &path) override
    {
        HidService *s = service();
        return s ? s->open(path) : InvalidHandle;
    }
    bool attributes(Handle handle, HidAttributes &out) override
    {
        HidService *s = service();
        return s && s->attributes(handle, out);
    }
    bool capabilities(Handle handle, HidCapabilities &out) override
    {
        HidService *s = service();
        return s && s->capabilities(handle, out);
    }
    qint64 write(Handle handle, const QByteArray &report) override
    {
        HidService *s = service();
        return s ? s->write(handle, report) : -1;
    }
    bool beginRead(Handle handle, int length) override
    {
        HidService *s = service();
        return s && s->beginRead(handle, length);
    }
    WaitResult waitRead(Handle handle, int timeoutMs, QByteArray &report) override
    {
        HidService *s = service();
        return s ? s->waitRead(handle, timeoutMs, report) : WaitResult::Failed;
    }
    void cancelRead(Handle handle) override
    {
        if (HidService *s = service())
            s->cancelRead(handle);
    }
    bool close(Handle handle) override
    {
        HidService *s = service();
        return s && s->close(handle);
    }
    quint32 lastError() const override
    {
        // Before the first call nothing failed; after a failed load every call did.
        if (!m_backend.tried())
            return 0;
        // ELIBACC stands for the failed load, so the caller's usual error path reports it.
        return m_loaded ? m_loaded->lastError() : quint32(ELIBACC);
    }
    QString errorMessage(quint32 code) const override
    {
        if (m_loaded)
            return m_loaded->errorMessage(code);
        // The load failure is shown as one message: a period is added, the text is cut to 126
        // characters, and CR LF follows, so it is at most 128 characters long. Other codes fall
        // through to posixErrorMessage.
        if (code == ELIBACC && !m_backend.failure().isEmpty())
            return (m_backend.failure() + QStringLiteral(".")).left(126) + QStringLiteral("\r\n");
        return posixErrorMessage(code);
    }
    bool tried() const { return m_backend.tried(); }

private:
    // Every forwarded call passes here, so m_loaded always matches the backend's current state.
    HidService *service()
    {
        m_loaded = m_backend.get();
        return m_loaded;
    }

    Backend<HidService> m_backend;
    HidService *m_loaded = nullptr;
};

// Forwards each Ftd2xx call to the module's FTDI service. Unlike LazyHid it keeps no separate
// pointer, since every call goes through get().
class DeviceModule::LazyFtdi : public Ftd2xx {
public:
    explicit LazyFtdi(const QString &file) : m_backend(file, NewFtdiEntry, "FTDI") {}

    QString unavailableReason() override
    {
        Ftd2xx *s = m_backend.get();
        // The reason comes from the loaded service, such as a missing driver, or else from the
        // module's own load failure.
        return s ? s->unavailableReason() : m_backend.failure();
    }
    Status FT_ListDevices(qint32 &count, quint32 flags) override
    {
        // Outputs are zeroed before the load, so a missing module still leaves them 0, as
        // D2xxLibrary does for a missing library.
        count = 0;
        Ftd2xx *s = m_backend.get();
        return s ? s->FT_ListDevices(count, flags) : FT_OTHER_ERROR;
    }
    Status FT_ListDevices(quint32 index, Text &text, quint32 flags) override
    {
        Ftd2xx *s = m_backend.get();
        return s ? s->FT_ListDevices(index, text, flags) : FT_OTHER_ERROR;
    }
    Status FT_OpenEx(const QByteArray &arg, quint32 flags, Handle &handle) override
    {
        handle = 0;
        Ftd2xx *s = m_backend.get();
        return s ? s->FT_OpenEx(arg, flags, handle) : FT_OTHER_ERROR;
    }
    Status FT_SetBaudRate(Handle h, quint32 baudRate) override
    {
        return call([&](Ftd2xx &s) { return s.FT_SetBaudRate(h, baudRate); });
    }
    Status FT_SetDataCharacteristics(Handle h, quint8 wordLength, quint8 stopBits, quint8 parity) override
    {
        return call([&](Ftd2xx &s) { return s.FT_SetDataCharacteristics(h, wordLength, stopBits, parity); });
    }
    Status FT_SetFlowControl(Handle h, quint16 flowControl, quint8 xon, quint8 xoff) override
    {
        return call([&](Ftd2xx &s) { return s.FT_SetFlowControl(h, flowControl, xon, xoff); });
    }
    Status FT_SetChars(Handle h, quint8 eventChar, quint8 eventCharEnabled, quint8 errorChar,
                       quint8 errorCharEnabled) override
    {
        return call([&](Ftd2xx &s) { return s.FT_SetChars(h, eventChar, eventCharEnabled, errorChar, errorCharEnabled); });
    }
    Status FT_GetQueueStatus(Handle h, quint32 &rxBytes) override
    {
        rxBytes = 0;
        return call([&](Ftd2xx &s) { return s.FT_GetQueueStatus(h, rxBytes); });
    }
    Status FT_Read(Handle h, char *buffer, quint32 bytesToRead, quint32 &bytesReturned) override
    {
        bytesReturned = 0;
        return call([&](Ftd2xx &s) { return s.FT_Read(h, buffer, bytesToRead, bytesReturned); });
    }
    Status FT_Write(Handle h, const char *buffer, quint32 bytesToWrite, quint32 &bytesWritten) override
    {
        bytesWritten = 0;
        return call([&](Ftd2xx &s) { return s.FT_Write(h, buffer, bytesToWrite, bytesWritten); });
    }
    Status FT_ResetDevice(Handle h) override { return call([&](Ftd2xx &s) { return s.FT_ResetDevice(h); }); }
    Status FT_Close(Handle h) override { return call([&](Ftd2xx &s) { return s.FT_Close(h); }); }
    Status FT_GetModemStatus(Handle h, quint32 &status) override
    {
        status = 0;
        return call([&](Ftd2xx &s) { return s.FT_GetModemStatus(h, status); });
    }
    Status FT_SetDtr(Handle h) override { return call([&](Ftd2xx &s) { return s.FT_SetDtr(h); }); }
    Status FT_ClrDtr(Handle h) override { return call([&](Ftd2xx &s) { return s.FT_ClrDtr(h); }); }
    Status FT_SetRts(Handle h) override { return call([&](Ftd2xx &s) { return s.FT_SetRts(h); }); }
    Status FT_ClrRts(Handle h) override { return call([&](Ftd2xx &s) { return s.FT_ClrRts(h); }); }
    Status FT_SetBreakOn(Handle h) override { return call([&](Ftd2xx &s) { return s.FT_SetBreakOn(h); }); }
    Status FT_SetBreakOff(Handle h) override { return call([&](Ftd2xx &s) { return s.FT_SetBreakOff(h); }); }

    bool tried() const { return m_backend.tried(); }

private:
    // The single place where a missing module becomes FT_OTHER_ERROR for the calls that have no
    // output to reset.
    template <typename Call>
    Status call(Call &&c)
    {
        Ftd2xx *s = m_backend.get();
        return s ? c(*s) : FT_OTHER_ERROR;
    }

    Backend<Ftd2xx> m_backend;
};

// Both services take the same module file but load it separately, on their own first calls.
DeviceModule::DeviceModule(QString file)
    : m_file(std::move(file)), m_hid(std::make_unique<LazyHid>(m_file)), m_ftdi(std::make_unique<LazyFtdi>(m_file))
{
}

DeviceModule::~DeviceModule() = default;

HidService &DeviceModule::hid()
{
    return *m_hid;
}

Ftd2xx &DeviceModule::ftdi()
{
    return *m_ftdi;
}

// Looks up its entry on every call, independent of the two backends, so it does not affect used().
// On failure it returns the French error text in place of the versions.
QString DeviceModule::libraryVersions() const
{
    QString error;
    const auto versions = reinterpret_cast<const char *(*)()>(ProgramModule::entry(m_file, VersionsEntry, &error));
    return versions ? QString::fromUtf8(versions()) : QStringLiteral("module de périphériques non chargé : ") + error;
}

// True once either service has attempted a load, whether or not it succeeded.
bool DeviceModule::used() const
{
    return m_hid->tried() || m_ftdi->tried();
}

} // namespace velor
