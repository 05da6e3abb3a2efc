/*
 * Formats bytes and numbers as upper-case hex text and reads a byte back from leading hex digits;
 * every digit comes from one table, and digitValue returns -1 for any non-hex character, which
 * ends a parse.
 */
#include "platform/Hex.h"

namespace velor::hex {

namespace {
const char kDigits[] = "0123456789ABCDEF";

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}
} // namespace

QString twoDigits(quint8 byte)
{
    const QChar s[2] = {QLatin1Char(kDigits[byte >> 4]), QLatin1Char(kDigits[byte & 0xF])};
    return QString(s, 2);
}

QString bare(quint32 value)
{
    return QString::number(value, 16).toUpper();
}

QString list(const QByteArray &bytes, QChar sep)
{
    // Each byte takes exactly three characters (two digits and sep), so the string is sized once
    // and filled in place.
    QString text(bytes.size() * 3, Qt::Uninitialized);
    QChar *out = text.data();
    for (char c : bytes) {
        const auto b = quint8(c);
        *out++ = QLatin1Char(kDigits[b >> 4]);
        *out++ = QLatin1Char(kDigits[b & 0xF]);
        *out++ = sep;
    }
    return text;
}

quint8 leadingByte(QStringView text)
{
    quint32 value = 0;
    for (QChar c : text) {
        const int d = digitValue(c);
        if (d < 0)
            break;
        // The mask keeps only the last two digits: "1A3" gives 0x1, then 0x1A, then 0xA3.
        value = ((value << 4) | quint32(d)) & 0xFF;
    }
    return quint8(value);
}

} // namespace velor::hex
