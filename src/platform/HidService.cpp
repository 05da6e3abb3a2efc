#include "platform/HidService.h"

#include <cstring>

namespace velor {

QString posixErrorMessage(quint32 code)
{
    QString text = QString::fromLocal8Bit(std::strerror(int(code)));
    text += QStringLiteral(".\r\n");
    return text.left(128);
}

} // namespace velor
