#pragma once

#include <QByteArray>
#include <QString>

namespace velor {

// Windows-1252, the code page of every byte that goes into a frame, a report or a file.
// Qt's own converter for it exists only where Qt was built with ICU, hence this table.
namespace Cp1252 {

// One byte per character; a character the code page cannot carry becomes '?'.
QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);

char16_t toUnicode(unsigned char byte);
// The byte for a character, or '?' when the code page has none.
unsigned char fromUnicode(char16_t ch);

} // namespace Cp1252
} // namespace velor
