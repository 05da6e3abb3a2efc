/*
 * Declares the program's options and checks the arguments in two passes over one parser.
 * answerEarly runs on the raw arguments before the application object exists. It answers --help
 * and --version, and it refuses options known neither to this program nor to Qt. parse runs after
 * Qt has removed its own options. It is strict: unknown options, positional arguments and a bad
 * --screenshot-delay all fail, and on success it stores the delay. helpText describes the same
 * option objects that were handed to the parser.
 */
#include "app/CommandLine.h"

#include "platform/OptionHelp.h"

#include <velor/Version.h>

namespace velor {

CommandLine::CommandLine()
    : m_help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Affiche cette aide et quitte."))
    , m_version({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Affiche la version et quitte."))
    , m_demo(QStringLiteral("demo"),
             QStringLiteral("Relie un afficheur simulé à chaque liaison (HID, port série, passerelle TCP "
                            "sur 127.0.0.1) et ouvre sa fenêtre : démonstration sans matériel."))
    , m_screenshot(QStringLiteral("screenshot"),
                   QStringLiteral("Enregistre une image de la fenêtre principale dans <fichier> (PNG) une fois "
                                  "affichée, puis quitte."),
                   QStringLiteral("fichier"))
    , m_screenshotDelay(QStringLiteral("screenshot-delay"),
                        QStringLiteral("Attente en millisecondes avant l'image (1500 par défaut)."),
                        QStringLiteral("ms"), QStringLiteral("1500"))
    , m_exitWhenShown(QStringLiteral("exit-when-shown"),
                      QStringLiteral("Affiche le nombre de millisecondes écoulées jusqu'à l'affichage de la "
                                     "fenêtre principale, puis quitte (mesure du démarrage)."))
    , m_exitWhenStarted(QStringLiteral("exit-when-started"),
                        QStringLiteral("Affiche le nombre de millisecondes écoulées jusqu'à la fin du démarrage "
                                       "(détection et lecture faites, leur message affiché), puis quitte."))
{
    // "-platform" is one of Qt's options, never the letters p, l, a, ...
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The same seven options are listed again in helpText; a new option must be added in both
    // places to be parsed and described.
    m_parser.addOptions(
        {m_help, m_version, m_demo, m_screenshot, m_screenshotDelay, m_exitWhenShown, m_exitWhenStarted});
}

namespace {
// The options the application object takes for itself (all platforms, then X11's).
bool isQtOption(const QString &name)
{
    // Built once on first call. The names carry no dashes, as unknownOptionNames returns them.
    static const QStringList names{
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowicon"), QStringLiteral("qwindowtitle"), QStringLiteral("reverse"),
        QStringLiteral("session"), QStringLiteral("style"), QStringLiteral("stylesheet"),
        QStringLiteral("widgetcount"), QStringLiteral("display"), QStringLiteral("geometry"),
        QStringLiteral("title"), QStringLiteral("name"), QStringLiteral("visual"), QStringLiteral("ncols"),
        QStringLiteral("cmap"), QStringLiteral("im"), QStringLiteral("inputstyle"), QStringLiteral("dograb"),
        QStringLiteral("nograb"), QStringLiteral("sync"), QStringLiteral("fn"), QStringLiteral("font"),
        QStringLiteral("bg"), QStringLiteral("background"), QStringLiteral("fg"), QStringLiteral("foreground"),
        QStringLiteral("btn"), QStringLiteral("button"), QStringLiteral("nocrashhandler"),
        QStringLiteral("testability")};
    return names.contains(name);
}
} // namespace

std::optional<CommandLine::Answer> CommandLine::answerEarly(const QStringList &arguments)
{
    // The result is ignored: Qt's options are still present and make the parse fail, so only the
    // sets below are used.
    m_parser.parse(arguments);
    // Help is checked before version, so "-h -v" prints only the help.
    if (m_parser.isSet(m_help))
        return Answer{helpText(), 0};
    if (m_parser.isSet(m_version))
        return Answer{versionText() + QLatin1Char('\n'), 0};
    // Other unknown options are Qt's until the application object has taken them, unless Qt has
    // no such option either: then they are refused now, display or not.
    QStringList unknown = m_parser.unknownOptionNames();
    // Example: "-style fusion --foo" gives unknown names {style, foo}; style is dropped as Qt's,
    // foo is refused with exit code 2.
    unknown.removeIf(isQtOption);
    if (!unknown.isEmpty())
        return Answer{QStringLiteral("velor-config : option inconnue : ") + unknown.join(QStringLiteral(", "))
                          + QStringLiteral(" (voir --help)\n"),
                      2};
    // Positional arguments are not checked here; parse refuses them later.
    return std::nullopt;
}

bool CommandLine::parse(const QStringList &arguments, QString *error)
{
    // Fails on unknown options and also on an option missing its value, such as --screenshot with
    // no file; errorText covers that second case.
    if (!m_parser.parse(arguments)) {
        const QStringList unknown = m_parser.unknownOptionNames();
        *error = unknown.isEmpty() ? m_parser.errorText()
                                   : QStringLiteral("option inconnue : ") + unknown.join(QStringLiteral(", "));
        *error += QStringLiteral(" (voir --help)");
        return false;
    }
    // The program takes no positional arguments, so any leftover word is an error.
    if (!m_parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("argument inattendu : ") + m_parser.positionalArguments().join(QLatin1Char(' '))
                 + QStringLiteral(" (voir --help)");
        return false;
    }
    bool ok = false;
    // When the option is absent, value returns its default "1500", so the conversion succeeds.
    const int delay = m_parser.value(m_screenshotDelay).toInt(&ok);
    // Example: "--screenshot-delay=abc" fails the conversion and "--screenshot-delay=-5" fails the
    // sign check; both leave the stored delay at its default.
    if (!ok || delay < 0) {
        *error = QStringLiteral("--screenshot-delay attend un nombre de millisecondes, pas « %1 »")
                     .arg(m_parser.value(m_screenshotDelay));
        return false;
    }
    // Stored only once every check has passed.
    m_screenshotDelayMs = delay;
    return true;
}

QString CommandLine::helpText() const
{
    // Must match the parser's option list so that the help describes every option it accepts.
    const QList<QCommandLineOption> options{m_help,       m_version,         m_demo,
                                            m_screenshot, m_screenshotDelay, m_exitWhenShown, m_exitWhenStarted};
    QString text = QStringLiteral("Utilisation : velor-config [options]\n"
                                  "Configuration et test des afficheurs VELOR SÉRIE : lecture et programmation "
                                  "de la configuration\npar USB HID, console de test sur port série, câble FTDI, "
                                  "passerelle TCP ou USB HID.\n\nOptions :\n");
    text += optionHelpLines(options);
    text += QStringLiteral("\nLes réglages (liaison choisie, passerelle, fenêtres) sont gardés dans "
                           "~/.config/velor-config/velor-config.ini.\n"
                           "Accès aux appareils sous Linux : voir man velor-config.\n");
    return text;
}

QString CommandLine::versionText()
{
    // The version macro is joined to the literal at compile time, so it has to expand to a string
    // literal.
    return QStringLiteral("velor-config " VELOR_VERSION_STRING);
}

} // namespace velor
