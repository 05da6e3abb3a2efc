// velor-sim: simulated displays on a pseudo-terminal (not on Windows) and a TCP gateway on 127.0.0.1.
#include "platform/QtTranslations.h"
#include "platform/StopSignals.h"
#include "sim/DisplayList.h"
#include "sim/DisplayModel.h"
#include "sim/EepromFile.h"
#include "sim/HidSocket.h"
#ifdef Q_OS_UNIX
#include "sim/PtyEndpoint.h"
#endif
#include "sim/SimCommands.h"
#include "sim/SimWindow.h"
#include "sim/TcpGateway.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <velor/Version.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace velor::sim;

namespace {

// Commands on the standard input (see SimCommands), one per line, each answered on the standard
// output. A terminal is read only while the program is in the foreground, so a job started with
// "&" is never stopped for reading it.
void answer(SimCommands *commands, const QString &line)
{
    // An empty answer prints nothing. Each answer is flushed at once, so a program reading the
    // pipe sees it without waiting.
    const QString answer = commands->run(line);
    if (!answer.isEmpty()) {
        std::printf("%s\n", qPrintable(answer));
        std::fflush(stdout);
    }
}

#ifdef Q_OS_UNIX
void readCommands(SimCommands *commands)
{
    // When standard input is a terminal whose foreground group is another process group, commands
    // are not read at all.
    if (::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) != ::getpgrp())
        return;
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
    // The partial-line buffer lives on the heap and is deleted when the notifier is destroyed.
    auto *pending = new QByteArray;
    QObject::connect(notifier, &QObject::destroyed, [pending] { delete pending; });
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier, pending, commands] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // An interrupted or would-block read is retried on the next activation.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) { // end of input: the display goes on
            notifier->setEnabled(false);
            return;
        }
        pending->append(buffer, n);
        // A line longer than any command is dropped rather than kept growing.
        if (pending->size() > 4096 && !pending->contains('\n'))
            pending->clear();
        qsizetype end;
        // Each complete line is run without its newline, in order; a trailing partial line waits
        // for more bytes. Example: "help\nsta" runs "help" and keeps "sta".
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending->left(end));
            pending->remove(0, end + 1);
            answer(commands, line);
        }
    });
}
#else
// The console's input cannot be waited on by the event loop: a thread reads the lines and hands
// each to it. The thread is left blocked in its read when the program ends.
void readCommands(SimCommands *commands)
{
    // The thread never touches Qt objects itself: the queued invokeMethod runs answer on the
    // application's thread.
    QObject *app = QCoreApplication::instance();
    std::thread([app, commands] {
        std::string line;
        while (std::getline(std::cin, line)) {
            // Lines over 4096 bytes are skipped, matching the limit on Unix.
            if (line.size() > 4096)
                continue;
            const QString text = QString::fromLocal8Bit(line.data(), qsizetype(line.size())).trimmed();
            QMetaObject::invokeMethod(app, [commands, text] { answer(commands, text); }, Qt::QueuedConnection);
        }
    }).detach();
}
#endif

void fail(const QString &message)
{
    // Every message carries the program's name and goes to standard error, flushed at once.
    std::fprintf(stderr, "velor-sim: %s\n", qPrintable(message));
    std::fflush(stderr);
}

// With several displays each keeps its own EEPROM file: the address goes before the extension
// ("eeprom.bin" gives "eeprom-03.bin").
QString eepromPathFor(const QString &path, int address, bool several)
{
    // With one display the path is used unchanged.
    if (!several)
        return path;
    const QFileInfo info(path);
    const QString tag = QStringLiteral("-%1").arg(address, 2, 10, QLatin1Char('0'));
    // completeBaseName keeps everything but the last suffix: "a.b.bin" gives "a.b-03.bin". A name
    // without a suffix takes the tag at its end: "eeprom" gives "eeprom-03".
    const QString name = info.suffix().isEmpty() ? info.fileName() + tag
                                                 : info.completeBaseName() + tag + QLatin1Char('.') + info.suffix();
    return info.dir().filePath(name);
}

// Members are destroyed in reverse order, so the store goes before the model it points to.
struct SimDisplay {
    std::unique_ptr<DisplayModel> model;
    std::unique_ptr<EepromStore> store;
};

} // namespace

int main(int argc, char **argv)
{
    // --window must be known before any Qt application exists, because it chooses QApplication or
    // QCoreApplication; the parser also declares it so that it is accepted.
    bool window = false;
    for (int i = 1; i < argc; ++i)
        window = window || qstrcmp(argv[i], "--window") == 0;
    std::unique_ptr<QCoreApplication> app(window ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("velor-sim"));
    velor::installQtFrenchTranslations(*app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Afficheur simulé : répond aux trames sur un pseudo-terminal et sur une passerelle TCP (127.0.0.1)."));
    // Our own help option: Qt's describes itself in English.
    const QCommandLineOption helpOpt({QStringLiteral("h"), QStringLiteral("help")},
                                     QStringLiteral("Affiche cette aide et quitte."));
    parser.addOption(helpOpt);
    const QCommandLineOption versionOpt({QStringLiteral("v"), QStringLiteral("version")},
                                        QStringLiteral("Affiche la version et quitte."));
    parser.addOption(versionOpt);
    const QCommandLineOption addressOpt({QStringLiteral("a"), QStringLiteral("address")},
        QStringLiteral("Adresse de l'afficheur, 1 à 99 (remplace celle de l'EEPROM). Une liste donne plusieurs "
                       "afficheurs sur la même ligne, chacun avec son adresse, sa vitesse et son EEPROM : "
                       "3,17@19200,99 ou 1-20. Une vitesse (@bauds) ou plusieurs afficheurs : chacun ne répond "
                       "qu'à la vitesse de son EEPROM (9600 bauds sans @)."),
        QStringLiteral("liste"));
    const QCommandLineOption eepromOpt({QStringLiteral("e"), QStringLiteral("eeprom")},
        QStringLiteral("Fichier EEPROM : lu au départ s'il existe, réécrit à chaque changement."), QStringLiteral("fichier"));
    const QCommandLineOption blankOpt(QStringLiteral("blank"),
        QStringLiteral("EEPROM vierge (tout à FF) quand aucun fichier n'est lu."));
    const QCommandLineOption delayOpt({QStringLiteral("d"), QStringLiteral("reply-delay")},
        QStringLiteral("Délai avant chaque réponse, en ms."), QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption tcpOpt({QStringLiteral("t"), QStringLiteral("tcp-port")},
        QStringLiteral("Port TCP de la passerelle sur 127.0.0.1 (0 : un port libre)."), QStringLiteral("port"),
        QStringLiteral("0"));
    const QCommandLineOption linkOpt({QStringLiteral("l"), QStringLiteral("link")},
        QStringLiteral("Lien symbolique stable vers le pseudo-terminal."), QStringLiteral("chemin"));
    const QCommandLineOption windowOpt(QStringLiteral("window"), QStringLiteral("Ouvre la fenêtre du simulateur."));
    const QCommandLineOption silentOpt(QStringLiteral("silent"),
        QStringLiteral("L'afficheur démarre muet : il ne répond à rien jusqu'à la commande restore."));
    const QCommandLineOption gatewaySpeedOpt(QStringLiteral("gateway-speed"),
        QStringLiteral("Vitesse de la ligne série derrière la passerelle TCP, en bauds (sans elle, tous les "
                       "afficheurs l'entendent)."), QStringLiteral("bauds"));
    const QCommandLineOption hidSocketOpt(QStringLiteral("hid-socket"),
        QStringLiteral("Offre l'interface USB HID du premier afficheur sur ce socket local (velor-cli --hid)."),
        QStringLiteral("chemin"));
    const QCommandLineOption jitterOpt(QStringLiteral("jitter"),
        QStringLiteral("Gigue des réponses sur les lignes : jusqu'à MS ms de plus au hasard, après le délai."),
        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption scheduleOpt(QStringLiteral("schedule"),
        QStringLiteral("Commandes à heure dite, en secondes depuis le départ : \"10:silent 03;40:restore 03\"."),
        QStringLiteral("programme"));
    const QCommandLineOption protectOpt(QStringLiteral("write-protect"),
        QStringLiteral("EEPROM protégée : l'afficheur refuse toute programmation."));
    parser.addOptions({addressOpt, eepromOpt, blankOpt, delayOpt, tcpOpt, linkOpt, windowOpt, silentOpt,
                       gatewaySpeedOpt, hidSocketOpt, protectOpt, jitterOpt, scheduleOpt});
    parser.setApplicationDescription(parser.applicationDescription() + QStringLiteral("\nEntrée standard : ")
                                     + SimCommands::help());
    parser.process(*app);
    // showHelp ends the program with code 0.
    if (parser.isSet(helpOpt))
        parser.showHelp(0);
    if (parser.isSet(versionOpt)) {
        std::printf("velor-sim %s\n", VELOR_VERSION_STRING);
        return 0;
    }

    // Bad option values end the program with code 2 before anything opens. Failures to read a
    // file, open the pseudo-terminal or bind a port end it with 1.
    bool ok = true;
    const int delay = parser.value(delayOpt).toInt(&ok);
    if (!ok || delay < 0 || delay > 60000) {
        fail(QStringLiteral("délai de réponse invalide : %1 (0 à 60000 ms)").arg(parser.value(delayOpt)));
        return 2;
    }
    const int jitter = parser.value(jitterOpt).toInt(&ok);
    if (!ok || jitter < 0 || jitter > 60000) {
        fail(QStringLiteral("gigue invalide : %1 (0 à 60000 ms)").arg(parser.value(jitterOpt)));
        return 2;
    }
    // "10:silent 03;40:restore 03": each command at its second, checked before anything opens.
    QList<std::pair<int, QString>> schedule;
    if (parser.isSet(scheduleOpt)) {
        // Example: "10:silent 03;40:restore 03" gives (10, "silent 03") and (40, "restore 03").
        // Empty entries between two semicolons are skipped, and times are capped at one week.
        for (const QString &entry : parser.value(scheduleOpt).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const int colon = int(entry.indexOf(QLatin1Char(':')));
            // A missing colon, or a colon in first position, gives -1, which is rejected below.
            const int at = colon > 0 ? entry.left(colon).trimmed().toInt(&ok) : -1;
            if (colon <= 0 || !ok || at < 0 || at > 7 * 24 * 3600 || entry.mid(colon + 1).trimmed().isEmpty()) {
                fail(QStringLiteral("programme invalide : « %1 » (SECONDES:commande, séparés par des ;)").arg(entry.trimmed()));
                return 2;
            }
            schedule.append({at, entry.mid(colon + 1).trimmed()});
        }
    }
    // Port 0 is allowed: the gateway then picks a free port.
    const uint tcpPort = parser.value(tcpOpt).toUInt(&ok);
    if (!ok || tcpPort > 65535) {
        fail(QStringLiteral("port TCP invalide : %1").arg(parser.value(tcpOpt)));
        return 2;
    }
    QList<DisplaySpec> specs;
    if (parser.isSet(addressOpt)) {
        QString error;
        const std::optional<QList<DisplaySpec>> parsed = parseDisplayList(parser.value(addressOpt), &error);
        if (!parsed) {
            fail(error);
            return 2;
        }
        specs = *parsed;
    }
    qint32 gatewaySpeed = 0;
    if (parser.isSet(gatewaySpeedOpt)) {
        gatewaySpeed = parser.value(gatewaySpeedOpt).toInt(&ok);
        // The speed must be one the display's speed table holds, that is, entryOfSpeed must not
        // return a negative value.
        if (!ok || DisplayModel::entryOfSpeed(gatewaySpeed) < 0) {
            fail(QStringLiteral("vitesse de passerelle invalide : %1").arg(parser.value(gatewaySpeedOpt)));
            return 2;
        }
    }
    // several is decided before the default spec is added, so a lone default display keeps the
    // file path unchanged.
    const bool several = specs.size() > 1;
    if (specs.isEmpty())
        specs.append(DisplaySpec{}); // the record's own address

    std::vector<SimDisplay> displays;
    for (const DisplaySpec &spec : std::as_const(specs)) {
        SimDisplay d;
        // The starting record, blank or factory, is replaced below when an EEPROM file can be
        // read.
        d.model = std::make_unique<DisplayModel>(parser.isSet(blankOpt) ? DisplayModel::blankRecord()
                                                                          : DisplayModel::factoryRecord());
        DisplayModel &display = *d.model;
        if (parser.isSet(eepromOpt)) {
            const QString path = eepromPathFor(parser.value(eepromOpt), spec.address, several);
            // A missing file is not an error: the display keeps its starting record.
            if (QFileInfo::exists(path)) {
                QString error;
                const std::optional<EepromContent> content = EepromFile::load(path, &error);
                if (!content) {
                    // Never overwrite a file we could not read: it may hold someone's work.
                    fail(error);
                    return 1;
                }
                display.setRecord(content->record);
                display.setSavedScreen(content->saved);
            }
            // The store is given the path even when the file does not exist yet.
            d.store = std::make_unique<EepromStore>(&display, path);
            QObject::connect(d.store.get(), &EepromStore::saveFailed, [](const QString &m) { fail(m); });
        }
        // An address from the list goes into byte 4 of the record and a speed's table entry into
        // byte 7. An invalid record is left as it is, with a warning, and the program goes on.
        if (spec.address > 0) {
            QByteArray record = display.record();
            if (DisplayModel::isValidRecord(record)) {
                record[4] = char(spec.address);
                if (spec.speed > 0)
                    record[7] = char(DisplayModel::entryOfSpeed(spec.speed));
                display.setRecord(record);
            } else {
                fail(QStringLiteral("EEPROM non valide : l'adresse %1 n'est pas appliquée").arg(spec.address));
            }
        }
        // With several displays, or with an explicit @speed, each display answers only at its
        // record's speed.
        display.setChecksLineSpeed(several || spec.speed > 0);
        display.setReplyDelayMs(delay);
        display.setReplyJitterMs(jitter);
        display.setSilent(parser.isSet(silentOpt));
        display.setWriteProtected(parser.isSet(protectOpt));
        // The reset comes after every setting, so the power-on screen follows the final record.
        display.reset(); // power-on screen of the record in force
        displays.push_back(std::move(d));
    }
    // The first display is the one the pseudo-terminal, the gateway, the HID socket and the window
    // are built on.
    DisplayModel &display = *displays.front().model;

#ifdef Q_OS_UNIX
    PtyEndpoint pty(&display);
    if (parser.isSet(linkOpt))
        pty.setLinkPath(parser.value(linkOpt));
    // A pseudo-terminal that cannot open ends the program before the gateway exists.
    if (!pty.open()) {
        fail(pty.errorString());
        return 1;
    }
    PtyEndpoint *line = &pty;
#else
    // The null line is printed as "-" below.
    PtyEndpoint *line = nullptr; // no pseudo-terminals: the gateway and the HID socket only
#endif
    // Read after the sockets are set up: a replug makes a new pair.
    const auto linePath = [&] {
#ifdef Q_OS_UNIX
        return pty.portPath();
#else
        return QString();
#endif
    };
    TcpGateway gateway(&display);
    gateway.setLineSpeed(gatewaySpeed);
    QList<DisplayModel *> models;
    QStringList addresses;
    for (const SimDisplay &d : displays) {
#ifdef Q_OS_UNIX
        pty.addDisplay(d.model.get());
#endif
        gateway.addDisplay(d.model.get());
        models.append(d.model.get());
        // Addresses are read after any override, with two digits.
        addresses.append(QStringLiteral("%1").arg(d.model->address(), 2, 10, QLatin1Char('0')));
    }
    // Listening starts only after every display is attached to the gateway.
    if (!gateway.listen(quint16(tcpPort))) {
        fail(QStringLiteral("port TCP %1 : %2").arg(tcpPort).arg(gateway.errorString()));
        return 1;
    }
    std::unique_ptr<HidSocketServer> hidSocket;
    if (parser.isSet(hidSocketOpt)) {
        hidSocket = std::make_unique<HidSocketServer>(&display);
        if (!hidSocket->listen(parser.value(hidSocketOpt))) {
            fail(QStringLiteral("socket HID %1 : %2").arg(parser.value(hidSocketOpt), hidSocket->errorString()));
            return 1;
        }
    }

    // One key=value line per endpoint, flushed, so a launching script can read them. The TCP port
    // printed is the one actually bound, not 0.
    std::printf("pty=%s\n", line ? qPrintable(linePath()) : "-");
    std::printf("tcp=127.0.0.1:%u\n", unsigned(gateway.port()));
    if (hidSocket)
        std::printf("hid=%s\n", qPrintable(hidSocket->path()));
    std::printf("address=%s\n", qPrintable(addresses.join(QLatin1Char(','))));
    std::fflush(stdout);

    std::unique_ptr<SimWindow> simWindow;
    if (window) {
        simWindow = std::make_unique<SimWindow>(&display);
        // setHidInterface is never called here, so the window's USB checkbox stays hidden.
        simWindow->setEndpoints(linePath(), gateway.port(), false);
        simWindow->show();
    }
    // Commands get the first display, the line, the gateway, the HID socket and every model.
    SimCommands commands({&display, nullptr, 0, line, &gateway, hidSocket.get(), models});
    readCommands(&commands);
    for (const auto &[at, command] : std::as_const(schedule))
        QTimer::singleShot(at * 1000, QCoreApplication::instance(), [&commands, command] { answer(&commands, command); });
    // SIGINT and SIGTERM end the event loop, so the link and the file are left in order.
    velor::onStopSignals([] { QCoreApplication::quit(); });
    // After exec returns, locals are destroyed in reverse order: the window, the HID socket, the
    // gateway, the pseudo-terminal, the displays, and the application last.
    return app->exec();
}
