#pragma once

#include <QString>

namespace velor {

// The French of the reasons the system and the libraries give (errno texts, Qt's serial, socket,
// file and library errors): the user reads French, the log keeps the original.

// French for an errno value; an uncommon one keeps the system's own text.
QString frenchErrno(int code);

// The same text with every common English reason in it replaced by its French ("/dev/ttyUSB0:
// No such file or directory" gives "/dev/ttyUSB0 : fichier ou dossier introuvable"). A text with
// nothing known in it comes back unchanged. When something was replaced, the original goes to the
// "velor.reasons" log (info level), once per original text.
QString frenchReason(const QString &reason);

} // namespace velor
