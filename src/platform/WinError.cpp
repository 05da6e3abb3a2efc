/*
 * Turns a Win32 error code into a one-line message ending with the code in parentheses. Common
 * port, device, library and file errors come from a fixed French table, and any other code uses
 * the system's FormatMessage text.
 */
#include "platform/WinError.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velor {

namespace {

// The errors a technician meets with ports, USB devices, libraries and files, in French whatever
// the language of the system; anything else in the system's own words.
struct WinText {
    DWORD code;
    const char *french;
};
const WinText kWinTexts[] = {
    {ERROR_FILE_NOT_FOUND, "fichier ou périphérique introuvable"},
    {ERROR_PATH_NOT_FOUND, "chemin introuvable"},
    {ERROR_ACCESS_DENIED, "accès refusé (déjà utilisé par un autre programme ?)"},
    {ERROR_INVALID_HANDLE, "descripteur invalide"},
    {ERROR_NOT_READY, "périphérique non prêt"},
    {ERROR_BAD_COMMAND, "commande refusée par le périphérique"},
    {ERROR_GEN_FAILURE, "le périphérique ne fonctionne pas correctement"},
    {ERROR_SHARING_VIOLATION, "déjà utilisé par un autre programme"},
    {ERROR_NOT_SUPPORTED, "opération non prise en charge"},
    {ERROR_INVALID_PARAMETER, "paramètre invalide"},
    {ERROR_DISK_FULL, "plus de place sur le disque"},
    {ERROR_SEM_TIMEOUT, "délai dépassé"},
    {ERROR_MOD_NOT_FOUND, "module introuvable"},
    {ERROR_PROC_NOT_FOUND, "fonction introuvable dans la bibliothèque"},
    {ERROR_BAD_EXE_FORMAT, "bibliothèque ou programme non valable pour ce Windows"},
    {ERROR_OPERATION_ABORTED, "opération annulée"},
    {ERROR_IO_DEVICE, "erreur d'entrée-sortie sur le périphérique"},
    {ERROR_DEVICE_NOT_CONNECTED, "le périphérique n'est pas connecté"},
    {ERROR_TIMEOUT, "délai dépassé"},
};

} // namespace

// The table is checked first, giving, for example, for ERROR_SHARING_VIOLATION "déjà utilisé par
// un autre programme (code)".
QString winErrorText(unsigned long code)
{
    for (const WinText &t : kWinTexts)
        if (t.code == code)
            return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(t.french)).arg(code);
    wchar_t *text = nullptr;
    // Language 0 lets the system choose the language, so the text follows the system's setup.
    // ALLOCATE_BUFFER makes the system allocate the text, hence the LocalFree below.
    // IGNORE_INSERTS returns messages containing %1 placeholders as written, rather than reading
    // arguments that are not given.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // n is the character count. simplified() removes the line break that system messages end with
    // and joins multi-line texts into one line.
    QString message = n ? QString::fromWCharArray(text, int(n)).simplified() : QString();
    if (text)
        LocalFree(text);
    // An unknown code, or a failed FormatMessage, still yields a message with its code.
    if (message.isEmpty())
        message = QStringLiteral("erreur système");
    return QStringLiteral("%1 (%2)").arg(message).arg(code);
}

} // namespace velor
