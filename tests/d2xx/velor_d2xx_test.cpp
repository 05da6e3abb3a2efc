// A stand-in for the cable maker's FTD2XX.DLL, for the tests of our run-time loader: the same
// exported functions (declared in platform/D2xxApi.h), with one cable whose far end is the
// simulator's display. The test drives it through the velor_d2xx_test_* exports.
#include "platform/D2xxApi.h"
#include "platform/Ftd2xx.h"
#include "sim/DisplayModel.h"
#include "sim/LineEndpoint.h"

#include <QByteArray>
#include <QMutex>

#include <cstring>
#include <memory>

#ifdef _WIN32
#define VELOR_D2XX_EXPORT extern "C" __declspec(dllexport)
#else
#define VELOR_D2XX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using namespace velor;
using namespace velor::d2xx;

namespace {

constexpr const char *kDescription = "VELOR TEST CABLE";
constexpr const char *kSerial = "VT000001";

// The cable: what the program writes goes to the display, what the display answers waits in
// the receive queue until FT_Read takes it.
class Cable : public sim::LineEndpoint {
public:
    explicit Cable(sim::DisplayModel *display) : LineEndpoint(display, sim::Link::Serial) {}
    qint32 lineSpeed() const override { return speed; }
    qint64 unsentBytes() const override { return 0; }
    void fromHost(const QByteArray &bytes) { handleIncoming(bytes); }

    bool open = false;
    bool plugged = true;
    bool raw = false;    // a bare line: written bytes are kept, not given to the display
    QByteArray written;  // what the host wrote while raw
    bool dtr = false, rts = false, breakOn = false;
    ULONG modemInputs = 0; // CTS, DSR, RI, DCD as the far end holds them
    qint32 speed = 9600;
    int wordLength = 8, stopBits = 0, parity = 0;
    QByteArray queue;

protected:
    bool writeLine(const QByteArray &bytes) override
    {
        if (!open || !plugged)
            return false;
        queue += bytes;
        return true;
    }
};

struct Rig {
    sim::DisplayModel display{sim::DisplayModel::factoryRecord()};
    Cable cable{&display};
};

Rig &rig()
{
    static Rig *r = new Rig; // lives as long as the process: replies may still be on their way
    return *r;
}

Cable *cableOf(FT_HANDLE h)
{
    return h == &rig().cable && rig().cable.open ? &rig().cable : nullptr;
}

} // namespace

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_ListDevices(void *arg1, void *arg2, DWORD flags)
{
    const int count = rig().cable.plugged ? 1 : 0;
    if (flags & Ftd2xx::FT_LIST_NUMBER_ONLY) {
        *static_cast<DWORD *>(arg1) = DWORD(count);
        return Ftd2xx::FT_OK;
    }
    if (flags & Ftd2xx::FT_LIST_BY_INDEX) {
        if (reinterpret_cast<quintptr>(arg1) >= quintptr(count))
            return Ftd2xx::FT_DEVICE_NOT_FOUND;
        const char *text = (flags & Ftd2xx::FT_OPEN_BY_DESCRIPTION) ? kDescription : kSerial;
        std::strcpy(static_cast<char *>(arg2), text); // both fit the 64 bytes the guide allows
        return Ftd2xx::FT_OK;
    }
    return Ftd2xx::FT_INVALID_PARAMETER;
}

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_OpenEx(void *arg1, DWORD flags, FT_HANDLE *handle)
{
    Cable &c = rig().cable;
    const char *wanted = (flags & Ftd2xx::FT_OPEN_BY_DESCRIPTION) ? kDescription : kSerial;
    if (!c.plugged || std::strcmp(static_cast<const char *>(arg1), wanted) != 0)
        return Ftd2xx::FT_DEVICE_NOT_FOUND;
    if (c.open)
        return Ftd2xx::FT_DEVICE_NOT_OPENED;
    c.open = true;
    c.queue.clear();
    *handle = &c;
    return Ftd2xx::FT_OK;
}

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_SetBaudRate(FT_HANDLE h, DWORD baudRate)
{
    Cable *c = cableOf(h);
    if (!c)
        return Ftd2xx::FT_INVALID_HANDLE;
    if (baudRate < 300 || baudRate > 3000000)
        return Ftd2xx::FT_INVALID_BAUD_RATE;
    c->speed = qint32(baudRate);
    return Ftd2xx::FT_OK;
}

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_SetDataCharacteristics(FT_HANDLE h, UCHAR wordLength, UCHAR stopBits,
                                                                       UCHAR parity)
{
    Cable *c = cableOf(h);
    if (!c)
        return Ftd2xx::FT_INVALID_HANDLE;
    if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
        return Ftd2xx::FT_INVALID_PARAMETER;
    c->wordLength = wordLength;
    c->stopBits = stopBits;
    c->parity = parity;
    return Ftd2xx::FT_OK;
}

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_SetFlowControl(FT_HANDLE h, USHORT, UCHAR, UCHAR)
{
    return cableOf(h) ? Ftd2xx::FT_OK : Ftd2xx::FT_INVALID_HANDLE;
}

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_SetChars(FT_HANDLE h, UCHAR, UCHAR, UCHAR, UCHAR)
{
    return cableOf(h) ? Ftd2xx::FT_OK : Ftd2xx::FT_INVALID_HANDLE;
}

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_GetQueueStatus(FT_HANDLE h, DWORD *rxBytes)
{
    Cable *c = cableOf(h);
    if (!c)
        return Ftd2xx::FT_INVALID_HANDLE;
    if (!c->plugged)
        return Ftd2xx::FT_IO_ERROR;
    *rxBytes = DWORD(c->queue.size());
    return Ftd2xx::FT_OK;
}

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_Read(FT_HANDLE h, void *buffer, DWORD bytesToRead, DWORD *bytesReturned)
{
    Cable *c = cableOf(h);
    if (!c)
        return Ftd2xx::FT_INVALID_HANDLE;
    if (!c->plugged)
        return Ftd2xx::FT_IO_ERROR;
    const DWORD n = qMin(bytesToRead, DWORD(c->queue.size()));
    std::memcpy(buffer, c->queue.constData(), n);
    c->queue.remove(0, qsizetype(n));
    *bytesReturned = n;
    return Ftd2xx::FT_OK;
}

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_Write(FT_HANDLE h, void *buffer, DWORD bytesToWrite, DWORD *bytesWritten)
{
    Cable *c = cableOf(h);
    if (!c)
        return Ftd2xx::FT_INVALID_HANDLE;
    if (!c->plugged)
        return Ftd2xx::FT_IO_ERROR;
    const QByteArray bytes(static_cast<const char *>(buffer), qsizetype(bytesToWrite));
    if (c->raw)
        c->written += bytes;
    else
        c->fromHost(bytes);
    *bytesWritten = bytesToWrite;
    return Ftd2xx::FT_OK;
}

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_ResetDevice(FT_HANDLE h)
{
    Cable *c = cableOf(h);
    if (!c)
        return Ftd2xx::FT_INVALID_HANDLE;
    c->queue.clear();
    return Ftd2xx::FT_OK;
}

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_Close(FT_HANDLE h)
{
    Cable *c = cableOf(h);
    if (!c)
        return Ftd2xx::FT_INVALID_HANDLE;
    c->open = false;
    return Ftd2xx::FT_OK;
}

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_GetModemStatus(FT_HANDLE h, ULONG *modemStatus)
{
    Cable *c = cableOf(h);
    if (!c)
        return Ftd2xx::FT_INVALID_HANDLE;
    if (!c->plugged)
        return Ftd2xx::FT_IO_ERROR;
    *modemStatus = c->modemInputs;
    return Ftd2xx::FT_OK;
}

namespace {
FT_STATUS setLine(FT_HANDLE h, bool Cable::*line, bool on)
{
    Cable *c = cableOf(h);
    if (!c)
        return Ftd2xx::FT_INVALID_HANDLE;
    if (!c->plugged)
        return Ftd2xx::FT_IO_ERROR;
    c->*line = on;
    return Ftd2xx::FT_OK;
}
} // namespace

VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_SetDtr(FT_HANDLE h) { return setLine(h, &Cable::dtr, true); }
VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_ClrDtr(FT_HANDLE h) { return setLine(h, &Cable::dtr, false); }
VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_SetRts(FT_HANDLE h) { return setLine(h, &Cable::rts, true); }
VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_ClrRts(FT_HANDLE h) { return setLine(h, &Cable::rts, false); }
VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_SetBreakOn(FT_HANDLE h) { return setLine(h, &Cable::breakOn, true); }
VELOR_D2XX_EXPORT FT_STATUS VELOR_D2XX_API FT_SetBreakOff(FT_HANDLE h) { return setLine(h, &Cable::breakOn, false); }

// The test's hands on the cable.
// The far end's modem lines (the guide's status bits: CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80).
VELOR_D2XX_EXPORT void velor_d2xx_test_set_modem(int bits)
{
    rig().cable.modemInputs = ULONG(bits);
}

// What the host drives: DTR 1, RTS 2, break 4.
VELOR_D2XX_EXPORT int velor_d2xx_test_outputs()
{
    const Cable &c = rig().cable;
    return (c.dtr ? 1 : 0) | (c.rts ? 2 : 0) | (c.breakOn ? 4 : 0);
}

VELOR_D2XX_EXPORT void velor_d2xx_test_set_plugged(int plugged)
{
    rig().cable.plugged = plugged != 0;
}

// A bare line instead of the display (on: 1): the contract test plays the far end itself.
VELOR_D2XX_EXPORT void velor_d2xx_test_set_raw(int raw)
{
    rig().cable.raw = raw != 0;
    rig().cable.written.clear();
}

// Bytes the far end sends: they wait in the receive queue.
VELOR_D2XX_EXPORT void velor_d2xx_test_inject(const char *bytes, int size)
{
    rig().cable.queue.append(bytes, size);
}

// What the host wrote on the bare line so far; returns its length (at most size is copied).
VELOR_D2XX_EXPORT int velor_d2xx_test_written(char *out, int size)
{
    const QByteArray &w = rig().cable.written;
    std::memcpy(out, w.constData(), size_t(qMin(size, int(w.size()))));
    return int(w.size());
}

// "speed,parity,data,stop" as the cable was last set, e.g. "19200,2,7,2" (the guide's codes).
VELOR_D2XX_EXPORT void velor_d2xx_test_line(char *out, int size)
{
    const Cable &c = rig().cable;
    std::snprintf(out, size_t(size), "%d,%d,%d,%d", int(c.speed), c.parity, c.wordLength, c.stopBits);
}

VELOR_D2XX_EXPORT int velor_d2xx_test_display_address()
{
    return rig().display.address();
}
