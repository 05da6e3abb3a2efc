/*
 * Stands in for the platform dialogs in tests: each call records what was asked, then takes the
 * next answer from its scripted list, front first, falling back to a default once that list is
 * empty.
 */
#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velor::test {

// Records every question and answers from a script (Ok / nullopt / "" when the script is empty).
class FakeDialogs : public Dialogs {
public:
    struct Message {
        QString text;
        QString title;
        Icon icon;
        Buttons buttons;
        QString details;
    };

    QList<Message> messages;
    QStringList prompts;
    QStringList fileDialogs; // "open:<title>" / "save:<title>"
    QStringList saveSuffixes; // the default suffix of each save dialog

    // Each list is consumed only by its own kind of call, so answers meant for message boxes never
    // reach prompts or file dialogs.
    QList<Answer> scriptedAnswers;
    QList<std::optional<QString>> scriptedPrompts;
    QStringList scriptedFiles;

    Answer messageBox(const QString &text, const QString &title, Icon icon, Buttons buttons,
                      const QString &details) override
    {
        messages.append({text, title, icon, buttons, details});
        return scriptedAnswers.isEmpty() ? Answer::Ok : scriptedAnswers.takeFirst();
    }
    std::optional<QString> prompt(const QString &text, const QString &, const QString &initial) override
    {
        prompts.append(text);
        // With no scripted answer the prompt gives back the initial text, as if it were accepted
        // unchanged.
        if (scriptedPrompts.isEmpty())
            return initial;
        return scriptedPrompts.takeFirst();
    }
    QString openFileName(const QString &title, const QString &, const QString &) override
    {
        fileDialogs.append(QStringLiteral("open:") + title);
        return scriptedFiles.isEmpty() ? QString() : scriptedFiles.takeFirst();
    }
    QString saveFileName(const QString &title, const QString &, const QString &, const QString &suffix) override
    {
        fileDialogs.append(QStringLiteral("save:") + title);
        // saveSuffixes gets one entry per save dialog only, so its indexes count save dialogs, not
        // every entry of fileDialogs.
        saveSuffixes.append(suffix);
        return scriptedFiles.isEmpty() ? QString() : scriptedFiles.takeFirst();
    }
};

} // namespace velor::test
