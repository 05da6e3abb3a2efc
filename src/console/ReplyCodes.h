#pragma once

#include <QtGlobal>

namespace velor::ReplyCode {

// The code byte of a display's five-byte reply (address, address, STX, code, ETX), named once
// for the console, its journal, the bus scan and velor-cli.
constexpr quint8 Ack = 0x06;
constexpr quint8 Nak = 0x15;
// A key query over USB answers with the key's own code: 0x1C + k pressed, 0x19 + k released
// (k = 1..3). Over the serial line the same query answers ACK (pressed) or NAK (released).
constexpr quint8 KeyPressedBase = 0x1C;
constexpr quint8 KeyReleasedBase = 0x19;
constexpr quint8 keyPressed(int key) { return quint8(KeyPressedBase + key); }
constexpr quint8 keyReleased(int key) { return quint8(KeyReleasedBase + key); }
// Codes that are neither ACK nor NAK: the display's echo of a clear, a format switch or a
// configuration command. Every other control code counts as an ACK.
constexpr quint8 EchoCodes[] = {0x07, 0x0E, 0x11, 0x12, 0x13, 0x14};
// From this code on a byte is text, not a reply code: never counted.
constexpr quint8 FirstText = 0x20;

} // namespace velor::ReplyCode
