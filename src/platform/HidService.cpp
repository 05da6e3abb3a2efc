#include "platform/HidService.h"

#include "platform/SystemReasons.h"

namespace velor {

QString posixErrorMessage(quint32 code)
{
    // The log reads it as a sentence: capital first, full stop last.
    QString text = frenchErrno(int(code));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    text += QStringLiteral(".\r\n");
    return text.left(128);
}

} // namespace velor
