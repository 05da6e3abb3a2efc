#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace velor::hex {

// Exactly two upper-case digits: 5 gives "05".
QString twoDigits(quint8 byte);
// Upper-case digits without leading zero: 5 gives "5", 29 gives "1D", 0 gives "0".
QString bare(quint32 value);
// Every byte as two digits followed by sep: 02 41 03 give "02,41,03,".
QString list(const QByteArray &bytes, QChar sep = QLatin1Char(','));
// The value of the longest leading run of hex digits (either case), 0 when there is none;
// only the last two digits of a longer run count.
quint8 leadingByte(QStringView text);

} // namespace velor::hex
