#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

namespace velor {

// The program's options, described in French. --help and --version are answered from the raw
// arguments before any display is opened, so they work on a machine without one.
class CommandLine {
public:
    CommandLine();

    struct Answer {
        QString text; // for standard output, or standard error when exitCode is not 0
        int exitCode = 0;
    };
    // Before the application object exists: the answer when the arguments ask for the help or
    // the version, or hold an option that is neither ours nor Qt's (refused at once, so it needs
    // no display); nullopt otherwise. Qt's own options (-platform, -style, ...) are left alone.
    std::optional<Answer> answerEarly(const QStringList &arguments);
    // After the application object has taken Qt's options: false with a French message when the
    // arguments are wrong.
    bool parse(const QStringList &arguments, QString *error);

    QString helpText() const;
    static QString versionText();

    bool demo() const { return m_parser.isSet(m_demo); }
    QString screenshotFile() const { return m_parser.value(m_screenshot); } // empty: none asked
    int screenshotDelayMs() const { return m_screenshotDelayMs; }
    bool exitWhenShown() const { return m_parser.isSet(m_exitWhenShown); }
    bool exitWhenStarted() const { return m_parser.isSet(m_exitWhenStarted); }

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QCommandLineOption m_demo;
    QCommandLineOption m_screenshot;
    QCommandLineOption m_screenshotDelay;
    QCommandLineOption m_exitWhenShown;
    QCommandLineOption m_exitWhenStarted;
    int m_screenshotDelayMs = 1500;
};

} // namespace velor
