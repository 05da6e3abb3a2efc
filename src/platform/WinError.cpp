#include "platform/WinError.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velor {

QString winErrorText(unsigned long code)
{
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = n ? QString::fromWCharArray(text, int(n)).simplified() : QString();
    if (text)
        LocalFree(text);
    if (message.isEmpty())
        message = QStringLiteral("erreur système");
    return QStringLiteral("%1 (%2)").arg(message).arg(code);
}

} // namespace velor
