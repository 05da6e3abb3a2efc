#pragma once

#include <QString>
#include <optional>

namespace velor {

// Everything the program asks the user goes through here, so tests can answer from a script.
class Dialogs {
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Dialogs() = default;

    // details: the system's reason behind a failure, shown on demand under the text.
    virtual Answer messageBox(const QString &text, const QString &title, Icon icon,
                              Buttons buttons = Buttons::Ok, const QString &details = QString()) = 0;
    // One-line prompt; nullopt when the user cancels.
    virtual std::optional<QString> prompt(const QString &text, const QString &title,
                                          const QString &initial = QString()) = 0;
    // File dialogs; an empty result means cancelled. filter uses Qt's "Name (*.ext)" form.
    virtual QString openFileName(const QString &title, const QString &filter,
                                 const QString &directory = QString()) = 0;
    // defaultSuffix ("TRA", no dot) is added to a name typed without an extension before the
    // dialog asks whether to replace an existing file.
    virtual QString saveFileName(const QString &title, const QString &filter,
                                 const QString &directory = QString(),
                                 const QString &defaultSuffix = QString()) = 0;
};

} // namespace velor
