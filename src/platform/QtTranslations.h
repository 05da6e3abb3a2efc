#pragma once

class QCoreApplication;
class QObject;

namespace velor {

// Qt's own French texts (file dialogs, standard buttons, socket and library errors, command-line
// help), from the system's Qt translations. Every program of ours speaks French whatever the
// system's language. False, and English left in place, when the system has no such file.
bool installQtFrenchTranslations(QCoreApplication &app);

} // namespace velor
