/*
 * Parses and prints the four-field serial settings text, such as "9600,N,8,1", to and from a
 * LineFormat. fromSettings checks the fields in order and gives nullopt at the first bad one.
 * settingsText writes the same form back with an upper-case parity letter, so a format with a
 * positive speed and 5 to 8 data bits parses back to an equal LineFormat.
 */
#include "platform/LineFormat.h"

#include <QStringList>

namespace velor {

namespace {

// The decimal number a text starts with (blanks first allowed); nullopt when there is none.
std::optional<qint64> leadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    qint64 value = 0;
    int digits = 0;
    for (QChar c : t) {
        // Only ASCII digits count: isDigit also accepts digits of other scripts, and the code
        // check stops at those.
        if (!c.isDigit() || c.unicode() > 127)
            break;
        value = value * 10 + c.digitValue();
        // Ten or more digits give nullopt, so the value stays below one thousand million.
        if (++digits > 9)
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<LineFormat::Parity> LineFormat::parityFromLetter(QChar letter)
{
    switch (letter.toUpper().unicode()) {
    case 'N': return Parity::None;
    case 'O': return Parity::Odd;
    case 'E': return Parity::Even;
    case 'M': return Parity::Mark;
    case 'S': return Parity::Space;
    default: return std::nullopt;
    }
}

QChar LineFormat::parityLetter() const
{
    // Indexed by the Parity value, so the letters must follow the enum's order; Odd is 1, giving
    // 'O'.
    static const char letters[] = "NOEMS";
    return QLatin1Char(letters[int(parity)]);
}

std::optional<LineFormat> LineFormat::fromSettings(const QString &settings)
{
    const QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    LineFormat f;
    bool ok = false;
    // Blanks around the number are trimmed first, but toInt refuses blanks inside or a fraction,
    // so " 9600 " passes while "96 00" fails.
    const int speed = parts[0].trimmed().toInt(&ok);
    if (!ok || speed <= 0)
        return std::nullopt;
    f.speed = speed;
    const QString p = parts[1].trimmed();
    if (p.size() != 1)
        return std::nullopt;
    const auto parity = parityFromLetter(p.at(0));
    if (!parity)
        return std::nullopt;
    f.parity = *parity;
    const auto bits = leadingNumber(parts[2]);
    // The field must also be a single character, so "8" gives 8 while "08" or "8x" are refused;
    // only 5 to 8 pass.
    if (!bits || parts[2].trimmed().size() != 1 || *bits < 5 || *bits > 8)
        return std::nullopt;
    f.dataBits = int(*bits);
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        f.stopBits = StopBits::One;
    else if (stop == QLatin1String("1.5"))
        f.stopBits = StopBits::OneAndHalf;
    else if (stop == QLatin1String("2"))
        f.stopBits = StopBits::Two;
    else
        return std::nullopt;
    return f;
}

QString LineFormat::settingsText() const
{
    const QString stop = stopBits == StopBits::One ? QStringLiteral("1")
                         : stopBits == StopBits::Two ? QStringLiteral("2")
                                                     : QStringLiteral("1.5");
    return QString::number(speed) + QLatin1Char(',') + parityLetter() + QLatin1Char(',') + QString::number(dataBits)
           + QLatin1Char(',') + stop;
}

} // namespace velor
