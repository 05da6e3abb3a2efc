#pragma once

#include <QByteArray>
#include <QString>

namespace velor {

// Command frames of the display: address text, STX, body, ETX. No length, no checksum; texts go
// in unchanged (Windows-1252, one byte per character), control bytes included.
namespace Frames {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kEnq = 0x05; // encloses a blinking text

// One-byte commands of the function buttons.
enum class Function : quint8 {
    Clear = 0x07,      // " EFFACER"
    Format1 = 0x11,
    Format2 = 0x12,
    Format3 = 0x13,
    Format4 = 0x14,
    Save = 0x0D,       // "Sauve"
    Standby = 0x0A,    // "Veille"
    BlueBackground = 0x0E,
    WhiteBackground = 0x0F,
};

enum class Device { RedLed = 1, GreenLed = 2, BlueLed = 3, Buzzer = 4 };
// Button index of a LED/buzzer row: 0 "A" on, 1 "E" off, 2 "C" blinking / intermittent.
enum class DeviceState { On = 0, Off = 1, Blink = 2 };

QByteArray frame(const QString &address, const QByteArray &body);

// "ENVOI": [position when "Position" is ticked] then the text, between ENQ bytes when blinking.
QByteArray textFrame(const QString &address, const QString &position, const QString &text, bool withPosition,
                     bool blinking);
// Quick-send buttons always carry the position.
QByteArray quickSendFrame(const QString &address, const QString &position, const QString &caption, bool blinking);
// "TEST 100" / "TEST 200": position "00", thirty digits, never blinking.
QByteArray testFrame(const QString &address);
QByteArray functionFrame(const QString &address, Function function);
// 0x09, then the two digits device and state ("32": blue LED blinking).
QByteArray deviceFrame(const QString &address, Device device, DeviceState state);
QString deviceTag(Device device, DeviceState state);
// 0x0B and the key digit '1'..'3'.
QByteArray keyQueryFrame(const QString &address, int key);

// How the console counts a reply code.
enum class ReplyKind { Ack, Nak, Neither, NotCounted };
ReplyKind classifyReplyCode(quint8 code);

} // namespace Frames
} // namespace velor
