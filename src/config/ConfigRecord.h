#pragma once

#include "config/ConfigState.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velor {

// Report cells of the configuration commands.
namespace ConfigCommand {
inline constexpr char kWrite[] = "10";
inline constexpr char kRead[] = "11";
inline constexpr char kReset[] = "45";
} // namespace ConfigCommand

constexpr int kRecordLength = 24;
// Written records follow the command byte: record byte k goes into cell k + 1.
constexpr int kWriteCellOffset = 1;

// Value of the longest leading run of hex digits (either case); 0 when there is none.
// Saturates instead of overflowing; `digits` receives the length of the run.
quint32 leadingHexValue(QStringView text, int *digits = nullptr);

// Upper-case hex without leading zeros: 5 -> "5", 21 -> "15".
QString hexText(quint32 value);

// Temperature correction bytes for a scroll-bar value: (value - 55) * 16 as a signed
// 16-bit word, high byte first, two digits each: 52 -> "FF", "D0".
struct TemperatureBytes {
    QString high;
    QString low;
};
TemperatureBytes temperatureBytes(int scroll);

// Caption of the correction label after programming: "-3 °C", "0 °C", "5 °C".
QString correctionCaption(int scroll);

// Cells 1..24 of a write command (the record), in order; cell 0 is the command.
QStringList recordCellsToWrite(const ConfigState &state);

// The scroll-bar value for a correction word read back, rounded to the nearest integer with
// ties to even; out of range (outside 50..60) when the word is outside -88..+88.
int scrollFromCorrectionWord(qint64 word);

// The correction word from the two read cells, joined: up to four hex digits form a signed
// 16-bit number, longer runs keep their (out-of-range) unsigned value.
qint64 correctionWord(const QString &high, const QString &low);

// A field of a valid record that the controls cannot show.
struct RejectedField {
    QString control; // objectName of the control left cleared
    QString title;   // French name of the parameter
    QString raw;     // cell text(s) as read
    friend bool operator==(const RejectedField &, const RejectedField &) = default;
};

struct DecodedRecord {
    bool valid = false;                           // signature Z, O, R
    ConfigState state = ConfigState::cleared();   // cleared, then every field that could be shown
    QList<RejectedField> rejected;
};

bool hasSignature(const QStringList &readCells);

// Decodes the cells of a read reply (record byte k in cell k). Missing cells read as empty.
DecodedRecord decodeRecordCells(const QStringList &readCells);

// Text of the warning that names the rejected fields.
QString rejectedFieldsMessage(const QList<RejectedField> &rejected);

} // namespace velor
