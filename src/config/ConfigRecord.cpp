/*
 * Converts a ConfigState to and from the 24-byte configuration record. The layout is "ZOR" at
 * bytes 0..2, lists Proto..Timeout at 3..14, the mode at 15, F1..F4 at 16..19, the box mask at 20,
 * a signed 16-bit correction at 21..22 (high byte first) and TimeVeille at 23. recordToWrite
 * builds the bytes. decodeRecord reads them back, keeps out-of-range values out of the state, and
 * lists them for rejectedFieldsMessage.
 */
#include "config/ConfigRecord.h"

#include "platform/Hex.h"

#include <algorithm>
#include <limits>

namespace velor {

namespace {

constexpr int kSignature = 0;
constexpr int kFirstList = 3; // Proto .. Timeout, in enum order
constexpr int kCharMode = 15;
constexpr int kFirstFormat = 16;
constexpr int kSleepMask = 20;
constexpr int kCorrectionHigh = 21;
constexpr int kCorrectionLow = 22;
constexpr int kAlternation = 23;

constexpr ConfigList kFormats[] = {ConfigList::F1, ConfigList::F2, ConfigList::F3, ConfigList::F4};

// Bytes past the end read as 0, so a record shorter than three bytes fails the signature check.
quint8 byteAt(QByteArrayView bytes, int i) { return i < bytes.size() ? quint8(bytes[i]) : 0; }

} // namespace

bool recordByteHasTwoDigits(int k)
{
    return k < kFirstList || k == kCharMode || k == kCorrectionHigh || k == kCorrectionLow;
}

TemperatureBytes temperatureBytes(int scroll)
{
    // The offset from kScrollInitial in sixteenths, as a two's-complement word; one step below
    // kScrollInitial gives -16, which is bytes FF F0.
    const auto word = quint16(qint16(scroll * 16 - kScrollInitial * 16));
    return {quint8(word >> 8), quint8(word & 0xFF)};
}

QString correctionCaption(int scroll) { return QString::number(scroll - kScrollInitial) + QStringLiteral(" °C"); }

QByteArray recordToWrite(const ConfigState &s)
{
    // A list with no selection (only possible before the first read) goes out as its first row:
    // a byte the display understands, where the raw "no selection" would not fit a byte.
    auto listByte = [&](ConfigList list) { return char(std::clamp(s[list], 0, 0xFF)); };

    QByteArray record("ZOR");
    for (int i = configListIndex(ConfigList::Proto); i <= configListIndex(ConfigList::Timeout); ++i)
        record.append(listByte(configListAt(i)));
    record.append(char(s.charMode == CharMode::Numeric ? 0 : 1));
    for (ConfigList f : kFormats)
        record.append(listByte(f));
    record.append(char(s.sleepMask()));
    const TemperatureBytes t = temperatureBytes(s.scroll);
    record.append(char(t.high));
    record.append(char(t.low));
    record.append(listByte(ConfigList::TimeVeille));
    return record;
}

int scrollFromCorrectionWord(qint64 word)
{
    // Value 55 + word / 16, in sixteenths so the rounding stays exact.
    const qint64 n = qint64(kScrollInitial) * 16 + word;
    // Floor division for either sign, then round half to even: n = 24 gives 2, n = 40 stays 2, and
    // n = -8 gives 0.
    qint64 q = n >= 0 ? n / 16 : -((-n + 15) / 16);
    const qint64 r = n - q * 16;
    if (r > 8 || (r == 8 && (q & 1)))
        ++q;
    return int(std::clamp<qint64>(q, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool hasSignature(QByteArrayView bytes)
{
    return byteAt(bytes, kSignature) == 'Z' && byteAt(bytes, kSignature + 1) == 'O'
        && byteAt(bytes, kSignature + 2) == 'R';
}

DecodedRecord decodeRecord(QByteArrayView bytes)
{
    DecodedRecord out;
    if (!hasSignature(bytes))
        return out;
    out.valid = true;
    ConfigState &s = out.state;

    auto setList = [&](ConfigList list, int at) {
        const quint8 value = byteAt(bytes, at);
        // A byte is kept only if it is a row of the list; otherwise the field keeps its default
        // and is listed with its raw hex.
        if (value < configListEntries(list).size())
            s[list] = value;
        else
            out.rejected.append({configListName(list), configListTitle(list), hex::twoDigits(value)});
    };

    for (int i = configListIndex(ConfigList::Proto); i <= configListIndex(ConfigList::Timeout); ++i)
        setList(configListAt(i), kFirstList + i);
    s.charMode = byteAt(bytes, kCharMode) == 0 ? CharMode::Numeric : CharMode::Alphanumeric;
    for (int i = 0; i < 4; ++i)
        setList(kFormats[i], kFirstFormat + i);
    // Only the seven low bits map to the seven boxes.
    s.setSleepMask(byteAt(bytes, kSleepMask) & 0x7F);

    const quint8 high = byteAt(bytes, kCorrectionHigh);
    const quint8 low = byteAt(bytes, kCorrectionLow);
    // Recombined high byte first and read as signed 16-bit, the reverse of temperatureBytes.
    const int scroll = scrollFromCorrectionWord(qint16(quint16(high << 8 | low)));
    if (scroll >= kScrollMin && scroll <= kScrollMax)
        s.scroll = scroll;
    else
        out.rejected.append({QStringLiteral("HScroll2"), QStringLiteral("Décalage"),
                             hex::twoDigits(high) + QLatin1Char(' ') + hex::twoDigits(low)});

    setList(ConfigList::TimeVeille, kAlternation);
    return out;
}

QString rejectedFieldsMessage(const QList<RejectedField> &rejected)
{
    QString text = QStringLiteral("Ces paramètres lus ne peuvent pas être affichés, ils restent effacés :");
    for (const RejectedField &f : rejected)
        text += QStringLiteral("\n%1 (%2) = %3").arg(f.title, f.control, f.raw);
    return text;
}

} // namespace velor
