/*
 * Turns velor-cli's argument list into a CliRequest, a help or version text, or a French usage
 * error. parseArguments registers the options of Options with a QCommandLineParser. It looks the
 * first positional argument up in kCommands to learn its arity and whether it runs over a line
 * (--link), over the display's USB HID, or either. It then checks and converts each option in
 * turn, stopping at the first failure. The helpers numberIn, twoDigits, durationMs and onOff check
 * values, and LinkSpec::parse turns --link text into a serial path, a TCP host and port, or an
 * FTDI serial number.
 */
#include "cli/CliOptions.h"

#include "links/LineBreak.h"
#include "links/LineControl.h"
#include "platform/MetricsHttpServer.h"
#include "platform/OptionHelp.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <velor/Version.h>

namespace velor::cli {

namespace {

// One QCommandLineOption per flag; parseArguments builds one instance and queries the parser with
// these same objects, and helpText builds another only to list them. Messages name an option by
// names().constLast(), which is the long name wherever two names are given.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Affiche cette aide et quitte.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Affiche la version et quitte.")};
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("Résultat en JSON sur une ligne (les erreurs aussi), pour les scripts.")};
    QCommandLineOption hid{QStringLiteral("hid"),
                           QStringLiteral("Afficheur USB HID à utiliser : un chemin /dev/hidrawN, ou le socket "
                                          "d'un velor-sim --hid-socket (par défaut : le premier afficheur trouvé)."),
                           QStringLiteral("chemin")};
    QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("read : écrit la configuration dans ce fichier plutôt que sur la "
                                             "sortie standard."),
                              QStringLiteral("fichier")};
    QCommandLineOption link{{QStringLiteral("l"), QStringLiteral("link")},
                            QStringLiteral("Liaison des commandes de ligne : un port série (/dev/ttyUSB0), une "
                                           "passerelle hôte:port (127.0.0.1:1470) ou le numéro de série d'un "
                                           "câble FTDI ; préfixes com:, tcp: ou ftdi: en cas de doute."),
                            QStringLiteral("liaison")};
    // With a default value, parser.value() returns "9600,N,8,1" when the flag is absent, so the
    // format is validated on every run, HID commands included.
    QCommandLineOption format{{QStringLiteral("f"), QStringLiteral("format")},
                              QStringLiteral("Format de la ligne : vitesse,parité,bits,stop (9600,N,8,1 par défaut)."),
                              QStringLiteral("réglages"), QStringLiteral("9600,N,8,1")};
    // The default "01" makes the address check below run even when --address is not given.
    QCommandLineOption address{{QStringLiteral("a"), QStringLiteral("address")},
                               QStringLiteral("Adresse de l'afficheur, 00 à 99 (01 par défaut)."), QStringLiteral("nn"),
                               QStringLiteral("01")};
    QCommandLineOption position{{QStringLiteral("p"), QStringLiteral("position")},
                                QStringLiteral("send : position du premier caractère, 00 à 80 (01 par défaut)."),
                                QStringLiteral("nn"), QStringLiteral("01")};
    QCommandLineOption noPosition{QStringLiteral("no-position"), QStringLiteral("send : n'envoie pas la position.")};
    QCommandLineOption blink{QStringLiteral("blink"), QStringLiteral("send : texte clignotant.")};
    // No default value here: parseArguments only overrides the struct defaults
    // (CliRequest::timeoutMs and the scan's own) when --timeout is set.
    QCommandLineOption timeout{{QStringLiteral("t"), QStringLiteral("timeout")},
                               QStringLiteral("Attente d'une réponse en ms (500 par défaut ; scan : 100, en plus du "
                                              "temps de la trame sur la ligne)."),
                               QStringLiteral("ms")};
    QCommandLineOption pause{QStringLiteral("pause"),
                             QStringLiteral("scan : pause entre deux adresses en ms (20 par défaut)."), QStringLiteral("ms")};
    QCommandLineOption from{QStringLiteral("from"), QStringLiteral("scan : première adresse (01 par défaut)."),
                            QStringLiteral("nn")};
    QCommandLineOption to{QStringLiteral("to"), QStringLiteral("scan : dernière adresse (99 par défaut)."),
                          QStringLiteral("nn")};
    QCommandLineOption allSpeeds{QStringLiteral("all-speeds"),
                                 QStringLiteral("scan : recommence à chaque vitesse de 1200 à 115200 bauds jusqu'à ce "
                                                "que des adresses répondent (port série et FTDI).")};
    QCommandLineOption capture{QStringLiteral("capture"),
                               QStringLiteral("Commandes de ligne : capture le trafic des deux sens dans ce fichier "
                                              "(ajouté à la fin, une ligne par lot avec son heure, comme l'onglet "
                                              "« Capture » de la console)."),
                               QStringLiteral("fichier")};
    QCommandLineOption rts{QStringLiteral("rts"),
                           QStringLiteral("Commandes de ligne : met RTS à on ou off après l'ouverture (on par défaut)."),
                           QStringLiteral("on|off")};
    QCommandLineOption dtr{QStringLiteral("dtr"),
                           QStringLiteral("Commandes de ligne : met DTR à on ou off après l'ouverture (on par défaut)."),
                           QStringLiteral("on|off")};
    QCommandLineOption rs485{QStringLiteral("rs485"),
                             QStringLiteral("Commandes de ligne, port série sous Linux : mode RS 485 du pilote le temps "
                                            "de la commande (RTS actif pendant l'émission).")};

    // The list syntax is checked by BusWatch::parseAddresses in parseArguments, not here.
    QCommandLineOption addresses{QStringLiteral("addresses"),
                                 QStringLiteral("watch : adresses surveillées, 1-20 ou 3,17,40-42 (par défaut sur une "
                                                "ligne : celles qu'un balayage de --from à --to trouve ; "
                                                "obligatoires par l'USB HID)."),
                                 QStringLiteral("liste")};
    QCommandLineOption round{QStringLiteral("round"),
                             QStringLiteral("watch : un tour d'interrogations au plus toutes les MS ms (1000 par défaut)."),
                             QStringLiteral("ms")};
    QCommandLineOption silentAfter{QStringLiteral("silent-after"),
                                   QStringLiteral("watch : un afficheur est muet après N interrogations sans réponse de "
                                                  "suite (3 par défaut)."),
                                   QStringLiteral("n")};
    QCommandLineOption duration{QStringLiteral("duration"),
                                QStringLiteral("watch : s'arrête après cette durée (90, 90s, 15min, 8h ; par défaut : "
                                               "jusqu'à Ctrl-C)."),
                                QStringLiteral("durée")};
    QCommandLineOption metrics{QStringLiteral("metrics"),
                               QStringLiteral("watch : sert les métriques au format Prometheus sur http://ADRESSE/metrics "
                                              "(port seul : 127.0.0.1)."),
                               QStringLiteral("[adresse:]port")};

    // The single list handed both to the parser and to optionHelpLines, so an option left out of
    // it is neither accepted nor listed in the help.
    QList<QCommandLineOption> all() const
    {
        return {help, version, json, hid, output, link, format, address, position, noPosition, blink, timeout,
                pause, from, to, allSpeeds, capture, rts, dtr, rs485, addresses, round, silentAfter, duration, metrics};
    }
};

// Accepts only 1 to 6 plain decimal digits, so signs, spaces and hex are refused and toInt cannot
// overflow; leading zeros are fine, e.g. "07" gives 7, "0007" with range 0..99 gives 7, "100" with
// range 0..99 gives nullopt.
std::optional<int> numberIn(const QString &text, int minimum, int maximum)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int n = text.toInt();
    return n >= minimum && n <= maximum ? std::optional<int>(n) : std::nullopt;
}

// Zero-pads to at least two digits: 7 gives "07", 17 gives "17"; the ranges used keep values below
// 100.
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// One row per command: overLine says it runs over a --link line, arguments is the maximum count of
// positionals after the name, and arguments minus optional is the minimum.
struct CommandInfo {
    const char *name;
    CliRequest::Command command;
    bool overLine;
    int arguments;    // positional arguments after the command
    int optional = 0; // of which may be left out
    bool orHid = false; // over a line with --link, over the USB display's HID without
};
// Names are distinct, so the lookup in parseArguments finds at most one row. break takes 0 or 1
// argument (1 with 1 optional). watch is the only row with orHid, so it alone may run over HID
// when --link is absent.
constexpr CommandInfo kCommands[] = {
    {"read", CliRequest::Command::Read, false, 0},   {"program", CliRequest::Command::Program, false, 1},
    {"reset", CliRequest::Command::Reset, false, 0}, {"send", CliRequest::Command::Send, true, 1},
    {"test", CliRequest::Command::Test, true, 1},    {"keys", CliRequest::Command::Keys, true, 0},
    {"scan", CliRequest::Command::Scan, true, 0},    {"break", CliRequest::Command::Break, true, 1, 1},
    {"lines", CliRequest::Command::Lines, true, 0},   {"watch", CliRequest::Command::Watch, true, 0, 0, true},
};

// "90", "90s", "15min", "8h": milliseconds, or nullopt.
std::optional<qint64> durationMs(const QString &text)
{
    // Up to 7 digits, optional spaces, then an optional unit; no unit means seconds. Input is
    // trimmed first, so " 15 min " matches.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,7})\\s*(s|min|h)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 n = m.captured(1).toLongLong();
    const QString unit = m.captured(2);
    // "15min" gives 15 × 60000 = 900000 ms, "8h" gives 28800000 ms, "90" gives 90000 ms. Seven
    // digits times 3600000 stays well inside qint64.
    const qint64 ms = n * (unit == QLatin1String("h") ? 3600000 : unit == QLatin1String("min") ? 60000 : 1000);
    // Zero is refused and the cap is 366 days (31622400000 ms), so "9999999h" matches the pattern
    // but returns nullopt.
    return ms > 0 && ms <= 366LL * 24 * 3600000 ? std::optional<qint64>(ms) : std::nullopt;
}

// Case-insensitive after trimming: "ON", "1", "off", "0" are accepted, anything else such as "yes"
// gives nullopt so the caller can report it.
std::optional<bool> onOff(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("on") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("off") || t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

} // namespace

// Strips an optional case-insensitive com:, tcp: or ftdi: prefix, then, if no prefix decided,
// guesses the kind from the rest. error must be non-null, since every failure path writes the
// French message through it before returning nullopt.
std::optional<LinkSpec> LinkSpec::parse(const QString &text, QString *error)
{
    QString rest = text.trimmed();
    std::optional<Kind> kind;
    // The first matching prefix wins and is removed, so "tcp:host:80" leaves "host:80" for the
    // host:port match below.
    for (const auto &[prefix, k] : {std::pair{QStringLiteral("com:"), Kind::Serial},
                                    std::pair{QStringLiteral("tcp:"), Kind::Tcp},
                                    std::pair{QStringLiteral("ftdi:"), Kind::Ftdi}}) {
        if (rest.startsWith(prefix, Qt::CaseInsensitive)) {
            kind = k;
            rest = rest.mid(prefix.size());
            break;
        }
    }
    // The greedy ".+" takes everything up to the last colon, so "[::1]:5000" captures "[::1]" and
    // "5000".
    static const QRegularExpression hostPort(QStringLiteral("^(.+):([0-9]{1,5})$"));
    static const QRegularExpression serialNumber(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // Matched on the text after any prefix, so the guess and the TCP branch both see the same
    // string.
    const QRegularExpressionMatch hp = hostPort.match(rest);
#ifdef Q_OS_WIN
    // A Windows port name, COMn or its device path \\.\COMn, is a serial port.
    static const QRegularExpression comName(QStringLiteral(R"(^(\\\\\.\\)?COM[0-9]{1,3}$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Only without a prefix: "COM3" or "\\.\COM12" is taken as a serial port before the generic
    // guess, which would otherwise make it an FTDI serial number.
    if (!kind && comName.match(rest).hasMatch())
        kind = Kind::Serial;
#endif
    // Guess order matters: a leading '/' or '.' means a path even if it ends in ":digits"
    // ("/dev/x:1" stays serial); otherwise host:port means TCP; anything else is tried as an FTDI
    // serial number.
    if (!kind)
        kind = rest.startsWith(QLatin1Char('/')) || rest.startsWith(QLatin1Char('.')) ? Kind::Serial
               : hp.hasMatch()                                                        ? Kind::Tcp
                                                                                      : Kind::Ftdi;
    LinkSpec spec;
    spec.kind = *kind;
    switch (*kind) {
    case Kind::Serial:
        // Only reachable with an explicit "com:" and nothing after it, since a guessed serial kind
        // always has a leading character.
        if (rest.isEmpty()) {
            *error = QStringLiteral("liaison « %1 » : chemin de port série vide").arg(text);
            return std::nullopt;
        }
        spec.target = rest;
        return spec;
    case Kind::Tcp: {
        // numberIn rejects port 0 and anything above 65535, e.g. "host:70000" fails here; an
        // explicit "tcp:" without ":port" also fails because hp did not match.
        const std::optional<int> port = hp.hasMatch() ? numberIn(hp.captured(2), 1, 65535) : std::nullopt;
        if (!port || hp.captured(1).trimmed().isEmpty()) {
            *error = QStringLiteral("liaison « %1 » : une passerelle s'écrit hôte:port (port 1 à 65535)").arg(text);
            return std::nullopt;
        }
        spec.target = hp.captured(1).trimmed();
        // An IPv6 address is written in brackets before its port ("[::1]:5000").
        if (spec.target.startsWith(QLatin1Char('[')) && spec.target.endsWith(QLatin1Char(']')))
            spec.target = spec.target.mid(1, spec.target.size() - 2);
        // Rejects what the bracket stripping leaves malformed, such as "[::1" or "a]b:80", and an
        // empty "[]".
        if (spec.target.isEmpty() || spec.target.contains(QLatin1Char('[')) || spec.target.contains(QLatin1Char(']'))) {
            *error = QStringLiteral("liaison « %1 » : une passerelle s'écrit hôte:port, une adresse IPv6 entre "
                                    "crochets ([::1]:5000)").arg(text);
            return std::nullopt;
        }
        // Safe narrowing: numberIn already bounded the port to 1..65535.
        spec.port = quint16(*port);
        return spec;
    }
    case Kind::Ftdi:
        // Up to 64 letters, digits, '_' or '-', e.g. "FT12AB34"; a name with spaces or dots that
        // is not a path or host:port ends here as an error.
        if (!serialNumber.match(rest).hasMatch()) {
            *error = QStringLiteral("liaison « %1 » : ni un chemin de port série, ni hôte:port, ni un numéro de "
                                    "série FTDI").arg(text);
            return std::nullopt;
        }
        spec.target = rest;
        return spec;
    }
    // Reached only if kind held a value outside the three enumerators; each case above returns.
    return std::nullopt;
}

QString versionText()
{
    // VELOR_VERSION_STRING is a string-literal macro joined to the surrounding literals at compile
    // time.
    return QStringLiteral("velor-cli " VELOR_VERSION_STRING "\n");
}

// Fixed French text around the option lines; the exit codes listed match the ExitCode enum in
// CliOptions.h and must be kept in step with it.
QString helpText()
{
    return QStringLiteral(
               "Utilisation : velor-cli [options] <commande> [arguments]\n"
               "Configuration et test des afficheurs VELOR SÉRIE en ligne de commande.\n\n"
               "Commandes par l'USB HID de l'afficheur :\n"
               "  read             lit la configuration et l'écrit en fichier de configuration\n"
               "  program FICHIER  programme la configuration du fichier, puis la relit pour vérifier\n"
               "  reset            redémarre l'afficheur\n"
               "Commandes par une ligne (--link) :\n"
               "  send TEXTE       envoie un texte à l'adresse et attend la réponse\n"
               "  test N           envoie N trames de test, chacune attendant sa réponse, et compte\n"
               "  keys             interroge les touches SW1, SW2, SW3\n"
               "  scan             cherche les adresses qui répondent (une interrogation de touche chacune)\n"
               "  break [MS]       tient la ligne en break MS millisecondes (250 par défaut, 1 à 10000)\n"
               "  lines            lit les lignes de contrôle : RTS et DTR, CTS, DSR, CD et RI\n"
               "                   (port série et FTDI ; une passerelle TCP ne les transmet pas)\n"
               "  watch            surveille les adresses : chaque changement (muet, répond de nouveau) sur\n"
               "                   une ligne, jusqu'à Ctrl-C (code 7) ou la fin de --duration (code 0) ;\n"
               "                   sans --link, par l'USB HID de l'afficheur (--hid), avec --addresses\n\n"
               "Options :\n")
           + optionHelpLines(Options().all())
           + QStringLiteral(
               "\nCodes de sortie :\n"
               "  0  réussi\n"
               "  1  arguments incorrects\n"
               "  2  pas d'appareil : aucun afficheur USB HID, liaison impossible à ouvrir ou perdue\n"
               "  3  pas de réponse dans le délai (scan : aucune adresse n'a répondu)\n"
               "  4  refusé : réponse NAK, ou configuration non gardée par l'afficheur\n"
               "  5  fichier illisible ou impossible à écrire (configuration, capture)\n"
               "  6  configuration lue non valide (EEPROM vierge, valeurs hors des listes)\n"
               "  7  interrompu (Ctrl-C, SIGTERM ; un second signal arrête tout de suite)\n"
               "  8  non disponible sur cette liaison : lignes de contrôle, break ou RS 485 par une\n"
               "     passerelle TCP, ou par un port qui n'en a pas (pseudo-terminal)\n"
               "Un program interrompu ou sans réponse après l'envoi dit « état de l'afficheur inconnu :\n"
               "relisez-le » (JSON : displayState « unknown ») : relisez l'afficheur avec read.\n"
               "scan et test disent « ligne bruitée » quand les octets hors réponse dépassent ceux des\n"
               "réponses (JSON : noisy, strayBytes, answerBytes).\n\n"
               "Exemples avec l'afficheur simulé :\n"
               "  velor-sim --address 3,17@19200,99 --hid-socket /tmp/velor.sock\n"
               "  velor-cli --hid /tmp/velor.sock read -o quai1.cfg\n"
               "  velor-cli --hid /tmp/velor.sock program quai1.cfg\n"
               "  velor-cli --link /dev/pts/4 scan --all-speeds\n"
               "  velor-cli --link 127.0.0.1:1470 --address 17 send \"QUAI 2\"\n"
               "Sur un câble :\n"
               "  velor-cli --link /dev/ttyUSB0 --capture quai.txt test 100\n"
               "  velor-cli --link /dev/ttyUSB0 --rts off --json lines\n"
               "  velor-cli --link /dev/ttyUSB0 --addresses 1-40 --metrics 127.0.0.1:9464 watch\n"
               "  velor-cli --hid /dev/hidraw2 --addresses 1 watch\n");
}

// Every return path sets exactly one of out.answer, out.request or out.error. Checks run in a
// fixed order and the first failure is reported, so a wrong command is reported before a wrong
// option value.
CliParse parseArguments(const QStringList &arguments)
{
    const Options o;
    QCommandLineParser parser;
    // Lets options follow the command, as in "scan --all-speeds", instead of treating them as
    // positional text.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(o.all());
    CliParse out;
    // Appends the hint to every usage error and returns a copy of out, which at that point holds
    // no request.
    auto fail = [&out](const QString &why) {
        out.error = why + QStringLiteral(" (voir --help)");
        return out;
    };
    // parse fails on an unknown option or a missing option value; unknown names are listed
    // together, otherwise Qt's own message is passed on.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        return fail(unknown.isEmpty() ? parser.errorText() : QStringLiteral("option inconnue : ") + unknown.join(QStringLiteral(", ")));
    }
    // Checked before the command, so "--help" or "--version" alone succeed; --help wins when both
    // are given.
    if (parser.isSet(o.help)) {
        out.answer = helpText();
        return out;
    }
    if (parser.isSet(o.version)) {
        out.answer = versionText();
        return out;
    }
    // The first positional is the command name; takeFirst leaves only its arguments in args for
    // the arity check.
    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return fail(QStringLiteral("commande manquante"));
    const QString name = args.takeFirst();
    const CommandInfo *info = nullptr;
    for (const CommandInfo &c : kCommands) {
        if (name == QLatin1String(c.name))
            info = &c;
    }
    if (!info)
        return fail(QStringLiteral("commande inconnue : %1").arg(name));
    // Example: "break" with no argument passes (0 is neither below 1 − 1 nor above 1), "send" with
    // none fails (0 < 1), "reset x" fails as one argument too many.
    if (args.size() < info->arguments - info->optional || args.size() > info->arguments) {
        // Indexed by int(info->command), so its ten entries follow the Command enum order
        // Read..Watch.
        static const char *const what[] = {"", "", "", "le texte à envoyer", "le nombre de trames", "", "", "", "", ""};
        return fail(args.size() < info->arguments
                        ? QStringLiteral("%1 attend %2").arg(name, QString::fromUtf8(what[int(info->command)]))
                        : QStringLiteral("argument en trop pour %1 : %2").arg(name, args.join(QLatin1Char(' '))));
    }

    CliRequest r;
    r.command = info->command;
    r.commandName = name;
    r.json = parser.isSet(o.json);
    r.hidPath = parser.value(o.hid);
    if (info->command == CliRequest::Command::Program)
        r.file = args[0];
    // The arity check counts an empty string as an argument, so program "" is caught here.
    if (info->command == CliRequest::Command::Program && r.file.isEmpty())
        return fail(QStringLiteral("program attend un fichier de configuration"));
    if (parser.isSet(o.output)) {
        if (info->command != CliRequest::Command::Read)
            return fail(QStringLiteral("--output ne sert qu'à read"));
        r.output = parser.value(o.output);
    }

    const bool linkGiven = parser.isSet(o.link);
    // A line command goes over the line unless it is orHid and --link is absent: watch without
    // --link runs over HID, send without --link stays a line command and fails just below.
    const bool overLine = info->overLine && (linkGiven || !info->orHid);
    if (overLine && !linkGiven)
        return fail(QStringLiteral("%1 passe par une ligne : donnez --link (port série, hôte:port ou numéro de série "
                                   "FTDI)").arg(name));
    if (!info->overLine && linkGiven)
        return fail(QStringLiteral("%1 passe par l'USB HID : --link ne s'y applique pas").arg(name));
    if (overLine && parser.isSet(o.hid))
        return fail(info->orHid ? QStringLiteral("%1 passe par --link ou par --hid, pas les deux").arg(name)
                                : QStringLiteral("%1 passe par une ligne : --hid ne s'y applique pas").arg(name));
    // These flags only act on a line, so they are refused for HID runs, including watch without
    // --link.
    for (const QCommandLineOption *lineOnly : {&o.capture, &o.rts, &o.dtr, &o.rs485}) {
        if (!overLine && parser.isSet(*lineOnly))
            return fail(QStringLiteral("%1 passe par l'USB HID : --%2 ne s'y applique pas").arg(name, lineOnly->names().constLast()));
    }
    // An explicit empty value, as in --capture=, is refused rather than meaning no capture.
    if (parser.isSet(o.capture)) {
        r.capture = parser.value(o.capture);
        if (r.capture.isEmpty())
            return fail(QStringLiteral("--capture attend un nom de fichier"));
    }
    // Stores onOff's result straight into r.rts or r.dtr; a nullopt there marks a bad value. Unset
    // flags leave the optional empty, which the header defines as on.
    for (const auto &[option, target] : {std::pair{&o.rts, &r.rts}, std::pair{&o.dtr, &r.dtr}}) {
        if (!parser.isSet(*option))
            continue;
        *target = onOff(parser.value(*option));
        if (!*target)
            return fail(QStringLiteral("--%1 attend on ou off, pas « %2 »").arg(option->names().constLast(), parser.value(*option)));
    }
    r.rs485 = parser.isSet(o.rs485);
    // Parsed only when given; HID runs keep r.link empty.
    if (linkGiven) {
        QString why;
        r.link = LinkSpec::parse(parser.value(o.link), &why);
        if (!r.link)
            return fail(why);
    }
    // Always runs thanks to the option default, so a bad --format fails even for HID commands.
    const std::optional<LineFormat> format = LineFormat::fromSettings(parser.value(o.format));
    if (!format)
        return fail(QStringLiteral("format de ligne invalide : « %1 » (par exemple 9600,N,8,1)").arg(parser.value(o.format)));
    r.format = *format;

    // Normalised to two digits, so "7", "07" and "007" all become "07"; 100 and above are refused.
    const std::optional<int> address = numberIn(parser.value(o.address), 0, 99);
    if (!address)
        return fail(QStringLiteral("adresse invalide : « %1 » (00 à 99)").arg(parser.value(o.address)));
    r.address = twoDigits(*address);
    const std::optional<int> position = numberIn(parser.value(o.position), 0, 80);
    if (!position)
        return fail(QStringLiteral("position invalide : « %1 » (00 à 80)").arg(parser.value(o.position)));
    r.position = twoDigits(*position);
    r.withPosition = !parser.isSet(o.noPosition);
    r.blink = parser.isSet(o.blink);

    // One value sets both the single-request timeout and the scan timeout; without --timeout each
    // keeps its own struct default.
    if (parser.isSet(o.timeout)) {
        const std::optional<int> t = numberIn(parser.value(o.timeout), 1, BusScan::kMaxTimeoutMs);
        if (!t)
            return fail(QStringLiteral("délai invalide : « %1 » (1 à %2 ms)").arg(parser.value(o.timeout)).arg(BusScan::kMaxTimeoutMs));
        r.timeoutMs = *t;
        r.scan.timeoutMs = *t;
    }
    if (parser.isSet(o.pause)) {
        const std::optional<int> p = numberIn(parser.value(o.pause), 0, BusScan::kMaxPauseMs);
        if (!p)
            return fail(QStringLiteral("pause invalide : « %1 » (0 à %2 ms)").arg(parser.value(o.pause)).arg(BusScan::kMaxPauseMs));
        r.scan.pauseMs = *p;
    }
    // Each bound is checked alone against 1..99; the pair is compared afterwards, so --from 50
    // --to 20 gives "--from 50 est après --to 20".
    for (const auto &[option, target] : {std::pair{&o.from, &r.scan.first}, std::pair{&o.to, &r.scan.last}}) {
        if (!parser.isSet(*option))
            continue;
        const std::optional<int> a = numberIn(parser.value(*option), 1, 99);
        if (!a)
            return fail(QStringLiteral("adresse de balayage invalide : « %1 » (01 à 99)").arg(parser.value(*option)));
        *target = *a;
    }
    if (r.scan.first > r.scan.last)
        return fail(QStringLiteral("--from %1 est après --to %2").arg(twoDigits(r.scan.first), twoDigits(r.scan.last)));
    r.scan.allSpeeds = parser.isSet(o.allSpeeds);

    const bool watch = info->command == CliRequest::Command::Watch;
    // These flags are refused for every other command rather than ignored.
    for (const QCommandLineOption *watchOnly : {&o.addresses, &o.round, &o.silentAfter, &o.duration, &o.metrics}) {
        if (!watch && parser.isSet(*watchOnly))
            return fail(QStringLiteral("--%1 ne sert qu'à watch").arg(watchOnly->names().constLast()));
    }
    // Must follow the --pause and --timeout handling above, since watch inherits the scan's final
    // pause and timeout.
    r.watch.pauseMs = r.scan.pauseMs;
    r.watch.timeoutMs = r.scan.timeoutMs;
    // An empty list from parseAddresses counts as a failure and its message is reported. Without
    // --addresses, a watch over a line keeps the list empty, meaning the addresses come from a
    // scan.
    if (parser.isSet(o.addresses)) {
        QString why;
        r.watch.addresses = BusWatch::parseAddresses(parser.value(o.addresses), &why);
        if (r.watch.addresses.isEmpty())
            return fail(why);
    } else if (watch && !overLine) {
        // The scan that would find them runs on a line only.
        return fail(QStringLiteral("watch par l'USB HID : donnez les adresses à surveiller (--addresses)"));
    }
    if (parser.isSet(o.round)) {
        const std::optional<int> ms = numberIn(parser.value(o.round), 0, WatchSettings::kMaxRoundMs);
        if (!ms)
            return fail(QStringLiteral("période de tour invalide : « %1 » (0 à %2 ms)").arg(parser.value(o.round)).arg(WatchSettings::kMaxRoundMs));
        r.watch.roundMs = *ms;
    }
    if (parser.isSet(o.silentAfter)) {
        const std::optional<int> n = numberIn(parser.value(o.silentAfter), 1, WatchSettings::kMaxSilentAfter);
        if (!n)
            return fail(QStringLiteral("seuil de silence invalide : « %1 » (1 à %2)").arg(parser.value(o.silentAfter)).arg(WatchSettings::kMaxSilentAfter));
        r.watch.silentAfter = *n;
    }
    if (parser.isSet(o.duration)) {
        const std::optional<qint64> ms = durationMs(parser.value(o.duration));
        if (!ms)
            return fail(QStringLiteral("durée invalide : « %1 » (par exemple 90, 90s, 15min ou 8h)").arg(parser.value(o.duration)));
        r.durationMs = *ms;
    }
    // Parsed only to validate it; host and port are dropped and r.metrics keeps the raw text for
    // later use.
    if (parser.isSet(o.metrics)) {
        r.metrics = parser.value(o.metrics);
        QHostAddress host;
        quint16 port = 0;
        QString why;
        if (!MetricsHttpServer::parseAddress(r.metrics, &host, &port, &why))
            return fail(why);
    }

    // args[0] exists here: the arity check above requires exactly one argument for send and test.
    if (info->command == CliRequest::Command::Send)
        r.text = args[0];
    if (info->command == CliRequest::Command::Test) {
        // "0", "-5" or "1e3" are refused; the accepted count is 1 to 100000.
        const std::optional<int> n = numberIn(args[0], 1, 100000);
        if (!n)
            return fail(QStringLiteral("test attend un nombre de trames de 1 à 100000, pas « %1 »").arg(args[0]));
        r.count = *n;
    }
    if (info->command == CliRequest::Command::Break) {
        // The argument is optional for break, so the default from LineControl applies first and is
        // replaced only by a valid argument.
        r.breakMs = LineControl::kDefaultBreakMs;
        if (!args.isEmpty()) {
            const std::optional<int> ms = numberIn(args[0], 1, LineBreak::kMaxMs);
            if (!ms)
                return fail(QStringLiteral("break attend une durée de 1 à %1 ms, pas « %2 »").arg(LineBreak::kMaxMs).arg(args[0]));
            r.breakMs = *ms;
        }
    }
    // Reached only after every check has passed, so a returned request is complete.
    out.request = r;
    return out;
}

} // namespace velor::cli
