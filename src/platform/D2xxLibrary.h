#pragma once

#include "platform/D2xxApi.h"
#include "platform/Ftd2xx.h"

#include <QLibrary>
#include <QString>

namespace velor {

// The FTDI cable library on Windows: the maker's FTD2XX.DLL, installed with its driver, loaded
// on the first call (never shipped with the program). Without it every call fails with
// FT_OTHER_ERROR and unavailableReason() tells the technician what to install.
class D2xxLibrary : public Ftd2xx {
public:
    // file: the library's name or path; tests load ours.
    explicit D2xxLibrary(QString file = QStringLiteral("FTD2XX.DLL"));

    static QString absentText();

    QString unavailableReason() override;

    Status FT_ListDevices(qint32 &count, quint32 flags) override;
    Status FT_ListDevices(quint32 index, Text &text, quint32 flags) override;
    Status FT_OpenEx(const QByteArray &arg, quint32 flags, Handle &handle) override;
    Status FT_SetBaudRate(Handle handle, quint32 baudRate) override;
    Status FT_SetDataCharacteristics(Handle handle, quint8 wordLength, quint8 stopBits, quint8 parity) override;
    Status FT_SetFlowControl(Handle handle, quint16 flowControl, quint8 xon, quint8 xoff) override;
    Status FT_SetChars(Handle handle, quint8 eventChar, quint8 eventCharEnabled, quint8 errorChar,
                       quint8 errorCharEnabled) override;
    Status FT_GetQueueStatus(Handle handle, quint32 &rxBytes) override;
    Status FT_Read(Handle handle, char *buffer, quint32 bytesToRead, quint32 &bytesReturned) override;
    Status FT_Write(Handle handle, const char *buffer, quint32 bytesToWrite, quint32 &bytesWritten) override;
    Status FT_ResetDevice(Handle handle) override;
    Status FT_Close(Handle handle) override;
    Status FT_GetModemStatus(Handle handle, quint32 &status) override;
    Status FT_SetDtr(Handle handle) override { return lineCall(m_fn.setDtr, handle); }
    Status FT_ClrDtr(Handle handle) override { return lineCall(m_fn.clrDtr, handle); }
    Status FT_SetRts(Handle handle) override { return lineCall(m_fn.setRts, handle); }
    Status FT_ClrRts(Handle handle) override { return lineCall(m_fn.clrRts, handle); }
    Status FT_SetBreakOn(Handle handle) override { return lineCall(m_fn.setBreakOn, handle); }
    Status FT_SetBreakOff(Handle handle) override { return lineCall(m_fn.setBreakOff, handle); }

private:
    // Loads the library and resolves every function once; false (and m_missing set) when absent.
    bool load();
    Status lineCall(d2xx::FT_LineCall_t fn, Handle handle);

    QLibrary m_library;
    bool m_tried = false;
    QString m_missing;
    struct {
        d2xx::FT_ListDevices_t listDevices = nullptr;
        d2xx::FT_OpenEx_t openEx = nullptr;
        d2xx::FT_SetBaudRate_t setBaudRate = nullptr;
        d2xx::FT_SetDataCharacteristics_t setDataCharacteristics = nullptr;
        d2xx::FT_SetFlowControl_t setFlowControl = nullptr;
        d2xx::FT_SetChars_t setChars = nullptr;
        d2xx::FT_GetQueueStatus_t getQueueStatus = nullptr;
        d2xx::FT_Read_t read = nullptr;
        d2xx::FT_Write_t write = nullptr;
        d2xx::FT_ResetDevice_t resetDevice = nullptr;
        d2xx::FT_Close_t close = nullptr;
        // Optional: without them the lines are "non disponible", the link still works.
        d2xx::FT_GetModemStatus_t getModemStatus = nullptr;
        d2xx::FT_LineCall_t setDtr = nullptr;
        d2xx::FT_LineCall_t clrDtr = nullptr;
        d2xx::FT_LineCall_t setRts = nullptr;
        d2xx::FT_LineCall_t clrRts = nullptr;
        d2xx::FT_LineCall_t setBreakOn = nullptr;
        d2xx::FT_LineCall_t setBreakOff = nullptr;
    } m_fn;
};

} // namespace velor
