#include "config/ConfigRecord.h"

#include <limits>

namespace velor {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

constexpr int kSignatureCell = 0;
constexpr int kFirstListCell = 3;  // Proto .. Timeout, in enum order
constexpr int kCharModeCell = 15;
constexpr int kFirstFormatCell = 16;
constexpr int kSleepMaskCell = 20;
constexpr int kCorrectionHighCell = 21;
constexpr int kCorrectionLowCell = 22;
constexpr int kAlternationCell = 23;

constexpr ConfigList kFormats[] = {ConfigList::F1, ConfigList::F2, ConfigList::F3, ConfigList::F4};

QString cellAt(const QStringList &cells, int i) { return i < cells.size() ? cells.at(i) : QString(); }

} // namespace

quint32 leadingHexValue(QStringView text, int *digits)
{
    quint64 value = 0;
    int n = 0;
    for (QChar c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            break;
        value = std::min<quint64>(value * 16 + quint64(d), std::numeric_limits<quint32>::max());
        ++n;
    }
    if (digits)
        *digits = n;
    return quint32(value);
}

QString hexText(quint32 value) { return QString::number(value, 16).toUpper(); }

TemperatureBytes temperatureBytes(int scroll)
{
    const auto word = quint16(qint16(scroll * 16 - kScrollInitial * 16));
    const QString text = QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
    return {text.left(2), text.mid(2)};
}

QString correctionCaption(int scroll) { return QString::number(scroll - kScrollInitial) + QStringLiteral(" °C"); }

QStringList recordCellsToWrite(const ConfigState &s)
{
    // A list with no selection (only possible before the first read) goes out as its first row:
    // a byte the display understands, where the raw "no selection" would not fit a byte.
    auto listCell = [&](ConfigList list) { return hexText(quint32(std::max(s[list], 0))); };

    QStringList cells{QStringLiteral("5A"), QStringLiteral("4F"), QStringLiteral("52")};
    for (int i = configListIndex(ConfigList::Proto); i <= configListIndex(ConfigList::Timeout); ++i)
        cells.append(listCell(configListAt(i)));
    cells.append(s.charMode == CharMode::Numeric ? QStringLiteral("00") : QStringLiteral("01"));
    for (ConfigList f : kFormats)
        cells.append(listCell(f));
    cells.append(hexText(s.sleepMask()));
    const TemperatureBytes t = temperatureBytes(s.scroll);
    cells.append(t.high);
    cells.append(t.low);
    cells.append(listCell(ConfigList::TimeVeille));
    return cells;
}

int scrollFromCorrectionWord(qint64 word)
{
    // Value 55 + word / 16, in sixteenths so the rounding stays exact.
    const qint64 n = qint64(kScrollInitial) * 16 + word;
    qint64 q = n >= 0 ? n / 16 : -((-n + 15) / 16);
    const qint64 r = n - q * 16;
    if (r > 8 || (r == 8 && (q & 1)))
        ++q;
    return int(std::clamp<qint64>(q, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

qint64 correctionWord(const QString &high, const QString &low)
{
    int digits = 0;
    const quint32 value = leadingHexValue(QString(high + low), &digits);
    if (digits <= 4)
        return qint16(quint16(value));
    return qint64(value);
}

bool hasSignature(const QStringList &cells)
{
    static constexpr char16_t kLetters[] = {u'Z', u'O', u'R'};
    for (int i = 0; i < 3; ++i)
        if (leadingHexValue(cellAt(cells, kSignatureCell + i)) != kLetters[i])
            return false;
    return true;
}

DecodedRecord decodeRecordCells(const QStringList &cells)
{
    DecodedRecord out;
    if (!hasSignature(cells))
        return out;
    out.valid = true;
    ConfigState &s = out.state;

    auto setList = [&](ConfigList list, int cell) {
        const QString text = cellAt(cells, cell);
        const quint32 value = leadingHexValue(text);
        if (value < quint32(configListEntries(list).size()))
            s[list] = int(value);
        else
            out.rejected.append({configListName(list), configListTitle(list), text});
    };

    for (int i = configListIndex(ConfigList::Proto); i <= configListIndex(ConfigList::Timeout); ++i)
        setList(configListAt(i), kFirstListCell + i);
    s.charMode = cellAt(cells, kCharModeCell) == QLatin1String("00") ? CharMode::Numeric : CharMode::Alphanumeric;
    for (int i = 0; i < 4; ++i)
        setList(kFormats[i], kFirstFormatCell + i);
    s.setSleepMask(quint8(leadingHexValue(cellAt(cells, kSleepMaskCell)) & 0x7F));

    const QString high = cellAt(cells, kCorrectionHighCell);
    const QString low = cellAt(cells, kCorrectionLowCell);
    const int scroll = scrollFromCorrectionWord(correctionWord(high, low));
    if (scroll >= kScrollMin && scroll <= kScrollMax)
        s.scroll = scroll;
    else
        out.rejected.append({QStringLiteral("HScroll2"), QStringLiteral("Décalage"), high + QLatin1Char(' ') + low});

    setList(ConfigList::TimeVeille, kAlternationCell);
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
