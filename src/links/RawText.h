#pragma once

#include <QByteArray>
#include <QString>

namespace velor::RawText {

// The raw-send box's notation: "<XX>" (two hex digits) is that byte, "<<" is a "<"; everything
// else goes out as typed, one Windows-1252 byte per character. "01<02>AB<03>" is 30 31 02 41 42 03.
struct Parsed {
    bool ok = true;
    QByteArray bytes;
    QString error;   // what is wrong, in French, when !ok
    int position = -1; // index of the faulty "<" in the text
};
Parsed parse(const QString &text);

// The box's tooltip.
QString help();

} // namespace velor::RawText
