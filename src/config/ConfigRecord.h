#pragma once

#include "config/ConfigState.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace velor {

// Command bytes in report data byte 0.
namespace ConfigCommand {
inline constexpr quint8 kWrite = 0x10;
inline constexpr quint8 kRead = 0x11;
inline constexpr quint8 kReset = 0x45;
} // namespace ConfigCommand

constexpr int kRecordLength = 24;
// Written records follow the command byte: record byte k goes into report data byte k + 1.
constexpr int kWriteCellOffset = 1;
// Record bytes written with two hex digits ("00", "D0"): the signature, the character mode and
// the correction; every other byte is written without leading zero ("5", "15").
bool recordByteHasTwoDigits(int k);

// Temperature correction bytes for a scroll-bar value: (value - 55) * 16 as a signed
// 16-bit word, high byte first: 52 -> FF, D0.
struct TemperatureBytes {
    quint8 high;
    quint8 low;
};
TemperatureBytes temperatureBytes(int scroll);

// Caption of the correction label: "-3 °C", "0 °C", "5 °C".
QString correctionCaption(int scroll);

// The 24 record bytes of a write command, in order (report data bytes 1..24).
QByteArray recordToWrite(const ConfigState &state);

// The scroll-bar value for a correction word read back, rounded to the nearest integer with
// ties to even; out of range (outside 50..60) when the word is outside -88..+88.
int scrollFromCorrectionWord(qint64 word);

// A field of a valid record that the controls cannot show.
struct RejectedField {
    QString control; // objectName of the control left cleared
    QString title;   // French name of the parameter
    QString raw;     // the byte(s) as read, in hex
    friend bool operator==(const RejectedField &, const RejectedField &) = default;
};

struct DecodedRecord {
    bool valid = false;                           // signature Z, O, R
    ConfigState state = ConfigState::cleared();   // cleared, then every field that could be shown
    QList<RejectedField> rejected;
};

bool hasSignature(QByteArrayView readBytes);

// Decodes the data bytes of a read reply (record byte k in data byte k). Missing bytes read 0.
DecodedRecord decodeRecord(QByteArrayView readBytes);

// Text of the warning that names the rejected fields.
QString rejectedFieldsMessage(const QList<RejectedField> &rejected);

} // namespace velor
