#pragma once

#include <cstdint>

// The functions of the FTDI D2XX driver library that the program calls, declared from the
// maker's published programming guide: handles are pointers, FT_STATUS, DWORD and ULONG are
// 32 bits on Windows, and the calls use the system's convention (WINAPI). The run-time loader
// and our test library share these declarations.
namespace velor::d2xx {

using FT_HANDLE = void *;
using FT_STATUS = std::uint32_t;
using DWORD = std::uint32_t;
using UCHAR = unsigned char;
using USHORT = unsigned short;

#if defined(_WIN32) && !defined(_WIN64)
#define VELOR_D2XX_API __stdcall
#else
#define VELOR_D2XX_API
#endif

using FT_ListDevices_t = FT_STATUS(VELOR_D2XX_API *)(void *arg1, void *arg2, DWORD flags);
using FT_OpenEx_t = FT_STATUS(VELOR_D2XX_API *)(void *arg1, DWORD flags, FT_HANDLE *handle);
using FT_SetBaudRate_t = FT_STATUS(VELOR_D2XX_API *)(FT_HANDLE handle, DWORD baudRate);
using FT_SetDataCharacteristics_t = FT_STATUS(VELOR_D2XX_API *)(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits,
                                                                 UCHAR parity);
using FT_SetFlowControl_t = FT_STATUS(VELOR_D2XX_API *)(FT_HANDLE handle, USHORT flowControl, UCHAR xon, UCHAR xoff);
using FT_SetChars_t = FT_STATUS(VELOR_D2XX_API *)(FT_HANDLE handle, UCHAR eventChar, UCHAR eventCharEnabled,
                                                   UCHAR errorChar, UCHAR errorCharEnabled);
using FT_GetQueueStatus_t = FT_STATUS(VELOR_D2XX_API *)(FT_HANDLE handle, DWORD *rxBytes);
using FT_Read_t = FT_STATUS(VELOR_D2XX_API *)(FT_HANDLE handle, void *buffer, DWORD bytesToRead, DWORD *bytesReturned);
using FT_Write_t = FT_STATUS(VELOR_D2XX_API *)(FT_HANDLE handle, void *buffer, DWORD bytesToWrite, DWORD *bytesWritten);
using FT_ResetDevice_t = FT_STATUS(VELOR_D2XX_API *)(FT_HANDLE handle);
using FT_Close_t = FT_STATUS(VELOR_D2XX_API *)(FT_HANDLE handle);
// Control lines: every version of the library has them, but a missing one only costs the lines.
using ULONG = std::uint32_t;
using FT_GetModemStatus_t = FT_STATUS(VELOR_D2XX_API *)(FT_HANDLE handle, ULONG *modemStatus);
using FT_LineCall_t = FT_STATUS(VELOR_D2XX_API *)(FT_HANDLE handle); // FT_SetDtr, FT_ClrRts, FT_SetBreakOn...

} // namespace velor::d2xx
