#include "platform/LibFtdi.h"

#include <libftdi1/ftdi.h>

#include <cstring>

namespace velor {

namespace {

// Walks the list of FTDI devices present; calls visit(index, dev) until it returns true.
template <typename Visit>
int forEachDevice(ftdi_context *ctx, Visit visit)
{
    ftdi_device_list *list = nullptr;
    const int count = ftdi_usb_find_all(ctx, &list, 0, 0);
    if (count > 0) {
        int index = 0;
        for (ftdi_device_list *it = list; it; it = it->next, ++index)
            if (visit(index, it->dev))
                break;
    }
    if (list)
        ftdi_list_free(&list);
    return count;
}

} // namespace

LibFtdi::LibFtdi() : m_listCtx(ftdi_new()) {}

LibFtdi::~LibFtdi()
{
    for (auto &[handle, dev] : m_devices) {
        ftdi_usb_close(dev->ctx);
        ftdi_free(dev->ctx);
    }
    if (m_listCtx)
        ftdi_free(m_listCtx);
}

LibFtdi::Device *LibFtdi::device(Handle handle)
{
    const auto it = m_devices.find(handle);
    return it == m_devices.end() ? nullptr : it->second.get();
}

Ftd2xx::Status LibFtdi::FT_ListDevices(qint32 &count, quint32 flags)
{
    if (!(flags & FT_LIST_NUMBER_ONLY))
        return FT_INVALID_PARAMETER;
    if (!m_listCtx)
        return FT_OTHER_ERROR;
    const int n = forEachDevice(m_listCtx, [](int, libusb_device *) { return true; });
    if (n < 0) {
        // No USB access at all reads as no device.
        count = 0;
        return FT_OK;
    }
    count = n;
    return FT_OK;
}

Ftd2xx::Status LibFtdi::FT_ListDevices(quint32 index, Text &text, quint32 flags)
{
    if (!(flags & FT_LIST_BY_INDEX) || !m_listCtx)
        return FT_INVALID_PARAMETER;
    const bool bySerial = (flags & 0xFF) == FT_OPEN_BY_SERIAL_NUMBER;
    Status status = FT_DEVICE_NOT_FOUND;
    forEachDevice(m_listCtx, [&](int i, libusb_device *dev) {
        if (quint32(i) != index)
            return false;
        text.fill('\0');
        const int rc = bySerial
                           ? ftdi_usb_get_strings(m_listCtx, dev, nullptr, 0, nullptr, 0, text.data(), int(text.size()))
                           : ftdi_usb_get_strings(m_listCtx, dev, nullptr, 0, text.data(), int(text.size()), nullptr, 0);
        text.back() = '\0';
        status = rc == 0 ? FT_OK : FT_IO_ERROR;
        return true;
    });
    return status;
}

Ftd2xx::Status LibFtdi::FT_OpenEx(const QByteArray &arg, quint32 flags, Handle &handle)
{
    if (flags != FT_OPEN_BY_DESCRIPTION && flags != FT_OPEN_BY_SERIAL_NUMBER)
        return FT_INVALID_PARAMETER;
    if (!m_listCtx)
        return FT_OTHER_ERROR;
    auto dev = std::make_unique<Device>();
    dev->ctx = ftdi_new();
    if (!dev->ctx)
        return FT_OTHER_ERROR;
    // The kernel's serial driver is detached while we hold the chip and comes back after close,
    // so the cable is a serial port again for other programs.
    dev->ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    Status status = FT_DEVICE_NOT_FOUND;
    forEachDevice(m_listCtx, [&](int, libusb_device *usb) {
        Text text{};
        const int rc = flags == FT_OPEN_BY_SERIAL_NUMBER
                           ? ftdi_usb_get_strings(m_listCtx, usb, nullptr, 0, nullptr, 0, text.data(), int(text.size()))
                           : ftdi_usb_get_strings(m_listCtx, usb, nullptr, 0, text.data(), int(text.size()), nullptr, 0);
        text.back() = '\0';
        if (rc != 0 || arg != QByteArray(text.data()))
            return false;
        // The first device with that text; one that is busy is not passed over.
        status = ftdi_usb_open_dev(dev->ctx, usb) == 0 ? FT_OK : FT_DEVICE_NOT_OPENED;
        return true;
    });
    if (status != FT_OK) {
        ftdi_free(dev->ctx);
        return status;
    }
    dev->ctx->usb_read_timeout = kReadTimeoutMs;
    ftdi_set_latency_timer(dev->ctx, kLatencyMs);
    handle = m_nextHandle++;
    m_devices.emplace(handle, std::move(dev));
    return FT_OK;
}

Ftd2xx::Status LibFtdi::FT_SetBaudRate(Handle handle, quint32 baudRate)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (baudRate == 0 || baudRate > 12000000)
        return FT_INVALID_BAUD_RATE;
    return ftdi_set_baudrate(d->ctx, int(baudRate)) == 0 ? FT_OK : FT_IO_ERROR;
}

Ftd2xx::Status LibFtdi::FT_SetDataCharacteristics(Handle handle, quint8 wordLength, quint8 stopBits, quint8 parity)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if ((wordLength != FT_BITS_7 && wordLength != FT_BITS_8) || (stopBits != FT_STOP_BITS_1 && stopBits != FT_STOP_BITS_2)
        || parity > FT_PARITY_SPACE)
        return FT_INVALID_PARAMETER;
    const auto bits = wordLength == FT_BITS_7 ? BITS_7 : BITS_8;
    const auto stop = stopBits == FT_STOP_BITS_2 ? STOP_BIT_2 : STOP_BIT_1;
    return ftdi_set_line_property(d->ctx, bits, stop, ftdi_parity_type(parity)) == 0 ? FT_OK : FT_IO_ERROR;
}

Ftd2xx::Status LibFtdi::FT_SetFlowControl(Handle handle, quint16 flowControl, quint8, quint8)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (flowControl != FT_FLOW_NONE)
        return FT_INVALID_PARAMETER;
    return ftdi_setflowctrl(d->ctx, SIO_DISABLE_FLOW_CTRL) == 0 ? FT_OK : FT_IO_ERROR;
}

Ftd2xx::Status LibFtdi::FT_SetChars(Handle handle, quint8 eventChar, quint8 eventCharEnabled, quint8 errorChar,
                                   quint8 errorCharEnabled)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (ftdi_set_event_char(d->ctx, eventChar, eventCharEnabled) != 0
        || ftdi_set_error_char(d->ctx, errorChar, errorCharEnabled) != 0)
        return FT_IO_ERROR;
    return FT_OK;
}

Ftd2xx::Status LibFtdi::FT_GetQueueStatus(Handle handle, quint32 &rxBytes)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (d->received.size() < kMaxBuffered) {
        unsigned char chunk[4096];
        const int n = ftdi_read_data(d->ctx, chunk, int(sizeof chunk));
        if (n < 0)
            return FT_IO_ERROR;
        d->received.append(reinterpret_cast<const char *>(chunk), n);
    }
    rxBytes = quint32(d->received.size());
    return FT_OK;
}

Ftd2xx::Status LibFtdi::FT_Read(Handle handle, char *buffer, quint32 bytesToRead, quint32 &bytesReturned)
{
    Device *d = device(handle);
    bytesReturned = 0;
    if (!d)
        return FT_INVALID_HANDLE;
    if (d->received.isEmpty()) {
        quint32 waiting = 0;
        const Status s = FT_GetQueueStatus(handle, waiting);
        if (s != FT_OK)
            return s;
    }
    const quint32 n = qMin(bytesToRead, quint32(d->received.size()));
    std::memcpy(buffer, d->received.constData(), n);
    d->received.remove(0, qsizetype(n));
    bytesReturned = n;
    return FT_OK;
}

Ftd2xx::Status LibFtdi::FT_Write(Handle handle, const char *buffer, quint32 bytesToWrite, quint32 &bytesWritten)
{
    Device *d = device(handle);
    bytesWritten = 0;
    if (!d)
        return FT_INVALID_HANDLE;
    if (bytesToWrite == 0)
        return FT_OK;
    const int n = ftdi_write_data(d->ctx, reinterpret_cast<const unsigned char *>(buffer), int(bytesToWrite));
    if (n < 0)
        return FT_IO_ERROR;
    bytesWritten = quint32(n);
    return FT_OK;
}

Ftd2xx::Status LibFtdi::FT_ResetDevice(Handle handle)
{
    Device *d = device(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    d->received.clear();
    return ftdi_usb_reset(d->ctx) == 0 ? FT_OK : FT_IO_ERROR;
}

Ftd2xx::Status LibFtdi::FT_Close(Handle handle)
{
    const auto it = m_devices.find(handle);
    if (it == m_devices.end())
        return FT_INVALID_HANDLE;
    ftdi_usb_close(it->second->ctx);
    ftdi_free(it->second->ctx);
    m_devices.erase(it);
    return FT_OK;
}

} // namespace velor
