// velor-cli as a script runs it, against velor-sim: three displays on one line (03 and 99 at
// 9600 baud, 17 at 19200), the first one's USB HID interface on a local socket.
#include "cli/CliOptions.h"
#include "config/ConfigFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace velor;

namespace {

// Owns one velor-sim process for the life of a test. From `start` it keeps the pseudo-terminal
// path, the TCP address and the HID socket path the simulator prints. The destructor terminates
// the process and waits up to 5 s.
struct Sim {
    QProcess process;
    QString pty;
    QString tcp;
    QString hid;

    // The simulator gets addresses 3, 17 at 19200 and 99, a gateway at 9600, and the HID socket
    // path. `extra` options are appended. Returns false if the process will not start within 5 s.
    bool start(const QStringList &extra, const QString &socket)
    {
        process.start(QStringLiteral(VELOR_SIM_EXE),
                      QStringList{"--address", "3,17@19200,99", "--gateway-speed", "9600", "--hid-socket", socket} + extra);
        if (!process.waitForStarted(5000))
            return false;
        // Reads standard output line by line until a `hid=` line has come. It stops if the process
        // exits, or if 5 s pass without a new line. `pty` and `tcp` are set only if their lines
        // came by then.
        while (hid.isEmpty() && process.state() == QProcess::Running) {
            // Waits only when no whole line is already buffered, so a line that has arrived is
            // never waited on.
            if (!process.canReadLine() && !process.waitForReadyRead(5000))
                break;
            while (process.canReadLine()) {
                const QString line = QString::fromLocal8Bit(process.readLine()).trimmed();
                if (line.startsWith("pty="))
                    pty = line.mid(4);
                else if (line.startsWith("tcp="))
                    tcp = line.mid(4);
                else if (line.startsWith("hid="))
                    hid = line.mid(4);
            }
        }
        return !hid.isEmpty();
    }
    // Sends a command to the simulator and returns what it says back, up to the one expected.
    QByteArray command(const QByteArray &line, const QByteArray &answer)
    {
        process.write(line + '\n');
        QByteArray out;
        // Reads until `answer` appears, or until 5 s pass with nothing new, and returns whatever
        // came. Callers check for `answer` themselves. What is read here is consumed and is not
        // seen by later calls.
        while (!out.contains(answer) && process.waitForReadyRead(5000))
            out += process.readAll();
        return out;
    }
    // Until the simulated display has taken this many HID reports.
    bool waitForReports(int count)
    {
        // The trailing space makes "rapports=1 " fail to match "rapports=10 ".
        const QByteArray wanted = "rapports=" + QByteArray::number(count) + ' ';
        // 500 tries, each a status round trip plus a 10 ms pause, give at least 5 s.
        for (int i = 0; i < 500; ++i) {
            if (command("status", "reçus=").contains(wanted))
                return true;
            QTest::qWait(10);
        }
        return false;
    }
    ~Sim()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
};

// `exit` is -1 when `runCli` timed out, -2 when the CLI crashed, and otherwise its exit code.
// `out` stays raw bytes for JSON parsing.
struct Run {
    int exit = -1;
    QByteArray out;
    QString err;
    // Output that is not a JSON object gives an empty object, so later `value()` calls return
    // their defaults.
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

Run runCli(const QStringList &args, int timeoutMs = 30000, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELOR_CLI_EXE), args);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash is mapped to -2, so it can never equal an expected exit code.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the hits in order as "address@speed". A hit with no speed key shows "gateway":
// {address:17, speed:19200} gives "17@19200", and a gateway hit for 3 gives "3@gateway".
QString addresses(const QJsonObject &o)
{
    QStringList out;
    for (const QJsonValue &h : o.value("hits").toArray())
        out << QStringLiteral("%1@%2").arg(h[QStringLiteral("address")].toInt())
                   .arg(h.toObject().contains(QStringLiteral("speed")) ? QString::number(h[QStringLiteral("speed")].toInt())
                                                                      : QStringLiteral("gateway"));
    return out.join(' ');
}

} // namespace

class TstCli : public QObject {
    Q_OBJECT
private slots:
    void helpInFrench()
    {
        const Run r = runCli({"--help"});
        QCOMPARE(r.exit, 0);
        const QString text = QString::fromUtf8(r.out);
        // The exit-code lines keep their two leading spaces, so the table layout is checked along
        // with the words.
        for (const char *says : {"Utilisation : velor-cli", "Codes de sortie", "  4  refusé", "  8  non disponible", "--all-speeds",
                                 "break [MS]", "--capture <fichier>",
                                 "Affiche cette aide et quitte."})
            QVERIFY2(text.contains(QString::fromUtf8(says)), says);
    }

    // A healthy display answers every run: the link must not take what waits at open, or an
    // empty read, for a loss ("port not open" in some runs out of a hundred).
    void keysManyTimesInARow()
    {
        QTemporaryDir dir;
        Sim sim;
        QVERIFY(sim.start({}, dir.filePath("usb")));
        // Sixty separate CLI processes, each opening the pseudo-terminal afresh. A failure reports
        // its run number and standard error.
        for (int run = 0; run < 60; ++run) {
            const Run r = runCli({"--link", sim.pty, "--address", "3", "--json", "keys"});
            QVERIFY2(r.exit == 0, qPrintable(QStringLiteral("run %1: exit %2: %3").arg(run).arg(r.exit).arg(r.err)));
            // The answer must list three keys; an empty or partial reply fails the run.
            QCOMPARE(r.json().value("keys").toArray().size(), 3);
        }
    }

    void readProgramReadGivesTheSameFile()
    {
        QTemporaryDir dir;
        Sim sim;
        QVERIFY(sim.start({}, dir.filePath("usb")));
        const QString first = dir.filePath("lu.cfg");
        // The display's configuration is read first, so the changed file differs from it only in
        // the two fields set below.
        Run r = runCli({"--hid", sim.hid, "read", "-o", first});
        QVERIFY2(r.exit == 0, qPrintable(r.err));

        // The technician's file for this display: another address and format 4.
        ConfigFile::ReadResult read = ConfigFile::read(first);
        QVERIFY2(read.ok(), qPrintable(read.message));
        ConfigState wanted = *read.state;
        // Setting SEL_ADR and F4 through ConfigState changes the file, so a program that did
        // nothing would fail the byte comparison.
        wanted[ConfigList::Adr] = 42;
        wanted[ConfigList::F4] = 37;
        const QString plan = dir.filePath("quai.cfg");
        QVERIFY(ConfigFile::write(plan, wanted));
        r = runCli({"--hid", sim.hid, "program", plan, "--json"});
        QVERIFY2(r.exit == 0, qPrintable(r.err));
        QCOMPARE(r.json().value("ok").toBool(), true);

        const QString again = dir.filePath("relu.cfg");
        r = runCli({"--hid", sim.hid, "read", "-o", again});
        QVERIFY2(r.exit == 0, qPrintable(r.err));
        // Reading back must give exactly the bytes ConfigFile::write produced, so the CLI's read
        // and ConfigFile share one encoding.
        QCOMPARE(fileBytes(again), fileBytes(plan));
        // Read to the output: the same file, for a person.
        r = runCli({"--hid", sim.hid, "read"});
        QCOMPARE(r.exit, 0);
        // Without `-o`, the file goes to standard output: a padded line with the value repeated
        // after `#`.
        QVERIFY(QString::fromUtf8(r.out).contains(QStringLiteral("SEL_ADR        = 42     # 42\n")));
    }

    void scan_data()
    {
        // "pty" rows use the simulator's pseudo-terminal, "tcp" rows its gateway address.
        QTest::addColumn<QString>("link"); // "pty" or "tcp"
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("found");
        QTest::newRow("pseudo-terminal at 9600") << "pty" << QStringList{} << "3@9600 99@9600";
        QTest::newRow("pseudo-terminal at 19200") << "pty" << QStringList{"--format", "19200,N,8,1"} << "17@19200";
        // Only addresses 15 to 20 are tried at each speed, and only 17 answers, at 19200.
        QTest::newRow("all speeds") << "pty" << QStringList{"--all-speeds", "--from", "15", "--to", "20"} << "17@19200";
        // The gateway's line speed is set on the gateway: no speed is claimed for it.
        QTest::newRow("gateway") << "tcp" << QStringList{} << "3@gateway 99@gateway";
    }
    void scan()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, args);
        QFETCH(QString, found);
        QTemporaryDir dir;
        Sim sim;
        QVERIFY(sim.start({}, dir.filePath("usb")));
        // A 20 ms timeout and a 2 ms pause keep each scan short. Row arguments come last and may
        // add to or change these options.
        const Run r = runCli(QStringList{"--link", link == "pty" ? sim.pty : sim.tcp, "scan", "--json", "--timeout", "20",
                                      "--pause", "2"} + args);
        QVERIFY2(r.exit == 0, qPrintable(r.err + r.out));
        QCOMPARE(addresses(r.json()), found);
        QCOMPARE(r.json().value("outcome").toString(), QStringLiteral("completed"));
        // The scan's `speed` key is present only for pseudo-terminal scans; a gateway scan names
        // the gateway instead.
        QCOMPARE(r.json().contains("speed"), link == "pty");
        if (link != "pty") {
            QCOMPARE(r.json().value("speedSetBy").toString(), QStringLiteral("gateway"));
            QVERIFY2(r.json().value("message").toString().endsWith("à la vitesse réglée sur la passerelle."),
                     qPrintable(r.json().value("message").toString()));
        }
        // The first hit's reply must be NAK.
        QCOMPARE(r.json().value("hits").toArray()[0][QStringLiteral("codeText")].toString(), QStringLiteral("NAK"));
    }

    void lineCommands()
    {
        QTemporaryDir dir;
        Sim sim;
        QVERIFY(sim.start({}, dir.filePath("usb")));
        Run r = runCli({"--link", sim.tcp, "--address", "99", "send", "QUAI 2", "--json"});
        QVERIFY2(r.exit == 0, qPrintable(r.err));
        QCOMPARE(r.json().value("codeText").toString(), QStringLiteral("ACK"));
        // The sent frame comes back in the JSON as space-separated hex bytes.
        QCOMPARE(r.json().value("frame").toString(), QStringLiteral("39 39 02 30 31 51 55 41 49 20 32 03"));
        // "03", with its leading zero, is accepted as address 3; the display acknowledges the test
        // with the same number, 25.
        r = runCli({"--link", sim.pty, "--address", "03", "test", "25", "--json"});
        QVERIFY2(r.exit == 0, qPrintable(r.err));
        QCOMPARE(r.json().value("ack").toInt(), 25);
        // The `com:` prefix names the same pseudo-terminal. Without `--json`, the keys are printed
        // one line each.
        r = runCli({"--link", "com:" + sim.pty, "--address", "03", "keys"});
        QCOMPARE(r.exit, 0);
        QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("SW1 : relâchée\nSW2 : relâchée\nSW3 : relâchée\n"));
    }

    // The control lines and the break over the emulated FTDI chip (which holds CTS and DSR on),
    // the outputs as asked, the traffic of a command in its capture.
    void linesOverAnEmulatedCable()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // VELOR_EMUL_PRELOAD puts an emulated chip under the CLI. VELOR_FTDI_EMUL gives its
        // description and serial, which `--link` accepts either prefixed with `ftdi:` or bare.
        env.insert("LD_PRELOAD", VELOR_EMUL_PRELOAD);
        env.insert("VELOR_FTDI_EMUL", "FT232R USB UART|FTEMUL01");
        Run r = runCli({"--link", "ftdi:FTEMUL01", "--rts", "off", "--json", "lines"}, 30000, env);
        QVERIFY2(r.exit == 0, qPrintable(r.err));
        const QJsonObject o = r.json();
        // Each default is the opposite of the expected value, so a missing key fails the
        // comparison.
        QCOMPARE(o.value("rts").toBool(true), false);
        QCOMPARE(o.value("dtr").toBool(false), true);
        QCOMPARE(o.value("cts").toBool(false), true);
        QCOMPARE(o.value("dsr").toBool(false), true);
        QCOMPARE(o.value("cd").toBool(true), false);
        QCOMPARE(o.value("ri").toBool(true), false);
        r = runCli({"--link", "FTEMUL01", "break", "60"}, 30000, env);
        QCOMPARE(r.exit, 0);
        QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("Break de 60 ms envoyé sur FTEMUL01.\n"));
        QTemporaryDir dir;
        r = runCli({"--link", "FTEMUL01", "--capture", dir.filePath("c.txt"), "-t", "50", "send", "X"}, 30000, env);
        // With nothing answering and `-t 50`, `send` must end with NoReply, yet the capture file
        // is still written.
        QCOMPARE(r.exit, int(cli::NoReply)); // nobody behind the chip
        const QByteArray capture = fileBytes(dir.filePath("c.txt"));
        // Compared as raw bytes, exactly as written to the file: tab-separated fields and CRLF
        // line ends.
        QVERIFY2(capture.contains("\tEnvoy\xE9\t30 31 02 30 31 58 03\t01<STX>01X<ETX>\r\n"), capture.constData());
        // The capture must end with its closing note line.
        QVERIFY(capture.endsWith("\tNote\t\tFin de la capture\r\n"));
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("simOptions"); // empty: no simulator
        QTest::addColumn<QStringList>("args");       // $PTY, $HID, $DIR are replaced
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("says");
        // `none` starts no simulator. `plain` ("-") starts one with no extra options.
        const QStringList none;
        const QStringList plain{"-"};
        QTest::newRow("unknown command") << none << QStringList{"lire"} << int(cli::Usage) << "commande inconnue : lire";
        QTest::newRow("line command without a link") << none << QStringList{"scan"} << int(cli::Usage) << "donnez --link";
        QTest::newRow("address 100") << none << QStringList{"--link", "/dev/null", "-a", "100", "keys"} << int(cli::Usage) << "adresse invalide";
        QTest::newRow("no such port") << none << QStringList{"--link", "$DIR/ttyABSENT", "send", "x"} << int(cli::NoDevice) << "impossible à ouvrir";
        QTest::newRow("gateway refusing") << none << QStringList{"--link", "127.0.0.1:1", "keys"} << int(cli::NoDevice) << "127.0.0.1:1";
        QTest::newRow("no display on USB") << none << QStringList{"--hid", "$DIR/absent", "read"} << int(cli::NoDevice) << "aucun afficheur VELOR";
        QTest::newRow("nobody at the address") << plain << QStringList{"--link", "$PTY", "-a", "42", "send", "x", "-t", "50"} << int(cli::NoReply) << "n'a pas répondu dans les 50 ms";
        QTest::newRow("nobody on the line") << plain << QStringList{"--link", "$PTY", "--from", "4", "--to", "9", "scan", "-t", "10"} << int(cli::NoReply) << "Aucun afficheur n'a répondu de 04 à 09";
        // The message gives the file's address, 05, against the display's, 03.
        QTest::newRow("write-protected EEPROM") << QStringList{"--write-protect"} << QStringList{"--hid", "$HID", "program", "$DIR/good.cfg"} << int(cli::Refused) << "Adresse (SEL_ADR) : fichier 05, afficheur 03";
        // bad.cfg is made in `exitCodes`; its sixth line holds the out-of-range SEL_ADR.
        QTest::newRow("damaged file") << plain << QStringList{"--hid", "$HID", "program", "$DIR/bad.cfg"} << int(cli::BadFile) << "Ligne 6 : SEL_ADR = 100";
        QTest::newRow("output into a folder") << plain << QStringList{"--hid", "$HID", "read", "-o", "$DIR"} << int(cli::BadFile) << "$DIR";
        QTest::newRow("lines over a gateway") << plain << QStringList{"--link", "$TCP", "lines"} << int(cli::NotAvailable) << "lignes de contrôle non disponibles sur $TCP : non disponible sur cette liaison";
        QTest::newRow("break over a gateway") << plain << QStringList{"--link", "$TCP", "break"} << int(cli::NotAvailable) << "break impossible sur $TCP : non disponible sur cette liaison";
        QTest::newRow("RTS over a gateway") << plain << QStringList{"--link", "$TCP", "--rts", "off", "keys"} << int(cli::NotAvailable) << "RTS de la liaison $TCP : non disponible";
        QTest::newRow("lines of a pseudo-terminal") << plain << QStringList{"--link", "$PTY", "lines"} << int(cli::NotAvailable) << "lignes de contrôle non disponibles sur $PTY";
        QTest::newRow("break on a pseudo-terminal") << plain << QStringList{"--link", "$PTY", "break", "20"} << int(cli::NotAvailable) << "break impossible sur $PTY";
        QTest::newRow("RS 485 on a pseudo-terminal") << plain << QStringList{"--link", "$PTY", "--rs485", "keys"} << int(cli::NotAvailable) << "RS 485 de la liaison $PTY : le pilote de ce port n'a pas de mode RS 485";
        QTest::newRow("capture into a folder") << plain << QStringList{"--link", "$PTY", "--capture", "$DIR", "keys"} << int(cli::BadFile) << "c'est un dossier";
        QTest::newRow("blank EEPROM") << QStringList{"--blank"} << QStringList{"--hid", "$HID", "read"} << int(cli::BadRecord) << "Paramètres EEPROM non valide";
    }
    void exitCodes()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, args);
        QFETCH(int, exit);
        QFETCH(QString, says);
        QTemporaryDir dir;
        // good.cfg is a cleared configuration with address 5. bad.cfg is its encoding with the
        // SEL_ADR line replaced. The replacement needs the encoder's exact padding, and if nothing
        // matches, bad.cfg stays valid and the row fails.
        ConfigState good = ConfigState::cleared();
        good[ConfigList::Adr] = 5;
        QVERIFY(ConfigFile::write(dir.filePath("good.cfg"), good));
        QFile bad(dir.filePath("bad.cfg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(ConfigFile::encode(good).replace("SEL_ADR        = 5", "SEL_ADR = 100"));
        bad.close();
        Sim sim;
        if (!simOptions.isEmpty())
            QVERIFY(sim.start(simOptions == QStringList{"-"} ? QStringList{} : simOptions, dir.filePath("usb")));
        // `$TCP` is replaced as well, in both the arguments and the expected text.
        for (QString &a : args)
            a.replace("$PTY", sim.pty).replace("$TCP", sim.tcp).replace("$HID", sim.hid).replace("$DIR", dir.path());
        says.replace("$DIR", dir.path()).replace("$TCP", sim.tcp).replace("$PTY", sim.pty);

        const Run r = runCli(args);
        QCOMPARE(r.exit, exit);
        // The message must begin with "velor-cli: ".
        QVERIFY2(r.err.startsWith("velor-cli: ") && r.err.contains(says), qPrintable(r.err));
        // The same failure for a script: one JSON object, and the message on the error output still.
        const Run j = runCli(args + QStringList{"--json"});
        QCOMPARE(j.exit, exit);
        QCOMPARE(j.json().value("ok").toBool(true), false);
        QCOMPARE(j.json().value("exit").toInt(), exit);
        QVERIFY(j.json().value("error").toString().contains(says));
        QVERIFY(j.err.contains(says));
    }

    void displayUnpluggedAndBack()
    {
        QTemporaryDir dir;
        Sim sim;
        QVERIFY(sim.start({}, dir.filePath("usb")));
        // True when the simulator's answer contained the expected text.
        auto command = [&sim](const QByteArray &line, const QByteArray &answer) {
            return sim.command(line, answer).contains(answer);
        };
        QVERIFY(command("unplug", "afficheur débranché"));
        Run r = runCli({"--hid", sim.hid, "read"});
        QCOMPARE(r.exit, int(cli::NoDevice));
        QVERIFY2(r.err.contains(QStringLiteral("aucun afficheur VELOR")), qPrintable(r.err));
        QVERIFY(command("replug", "afficheur rebranché"));
        r = runCli({"--hid", sim.hid, "read"});
        QVERIFY2(r.exit == 0, qPrintable(r.err));
    }

    // A stop or a lost display while read or program waits for the display's answer: the command
    // ends at once, and when the new configuration may be on the display, it says so.
    void stopsWhileTheDisplayIsWaitedFor_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("event"); // SIGTERM, SIGINT, unplug
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("programmed"); // the display holds the file's configuration afterwards
        // A 2.5 s reply delay leaves time to signal or unplug while the CLI waits.
        const QStringList slow{"--reply-delay", "2500"};
        QTest::newRow("read, silent display, SIGTERM") << QStringList{"--silent"} << "read" << "SIGTERM" << int(cli::Interrupted)
                                                      << "lecture interrompue" << false;
        QTest::newRow("program, slow display, Ctrl-C") << slow << "program" << "SIGINT" << int(cli::Interrupted)
                                                      << "programmation interrompue" << true;
        QTest::newRow("program, display unplugged") << slow << "program" << "unplug" << int(cli::NoDevice)
                                                   << "programmation impossible" << true;
    }
    void stopsWhileTheDisplayIsWaitedFor()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QString, command);
        QFETCH(QString, event);
        QFETCH(int, exit);
        QFETCH(QString, says);
        QFETCH(bool, programmed);
        QTemporaryDir dir;
        ConfigState wanted = ConfigState::cleared();
        wanted[ConfigList::Adr] = 42;
        const QString plan = dir.filePath("quai.cfg");
        QVERIFY(ConfigFile::write(plan, wanted));
        Sim sim;
        QVERIFY(sim.start(simOptions, dir.filePath("usb")));

        QProcess p;
        // Started directly rather than through `runCli`, so the test can act while the command is
        // still running.
        p.start(QStringLiteral(VELOR_CLI_EXE), QStringList{"--hid", sim.hid, "--json", command}
                                                   + (command == "program" ? QStringList{plan} : QStringList{}));
        QVERIFY(p.waitForStarted());
        // The display has the report: the CLI now waits for the answer (up to 6 s).
        QVERIFY(sim.waitForReports(1));
        // Unplugging goes through the simulator's command; the other events are signals sent to
        // the CLI's process id.
        if (event == "unplug")
            QVERIFY(sim.command("unplug", "afficheur débranché").contains("afficheur débranché"));
        else
            ::kill(p.processId(), event == "SIGINT" ? SIGINT : SIGTERM);
        // Well before the 6 s the display would have been given.
        QVERIFY(p.waitForFinished(3000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exit);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const QJsonObject json = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        QVERIFY2(err.startsWith("velor-cli: " + says), qPrintable(err));
        // `program` rows must warn that the display's state is unknown and set `displayState` to
        // "unknown". `read` rows must do neither, and an absent field compares as an empty string.
        const bool unknown = command == "program";
        QCOMPARE(err.contains(QStringLiteral("état de l'afficheur inconnu : relisez-le")), unknown);
        QCOMPARE(json.value("displayState").toString(), unknown ? QStringLiteral("unknown") : QString());
        QCOMPARE(json.value("exit").toInt(), exit);

        if (!unknown)
            return;
        // And it was right to say so: read back, the display holds the new configuration.
        if (event == "unplug")
            QVERIFY(sim.command("replug", "afficheur rebranché").contains("afficheur rebranché"));
        // For the unplug row, the display is plugged back in first, or the read would fail with
        // NoDevice.
        const Run back = runCli({"--hid", sim.hid, "read", "-o", dir.filePath("relu.cfg")});
        QVERIFY2(back.exit == 0, qPrintable(back.err));
        // The file is compared with the read-back bytes. Both `program` rows expect a match: the
        // display took the new configuration even though the command was cut short.
        QCOMPARE(fileBytes(dir.filePath("relu.cfg")) == fileBytes(plan), programmed);
    }

    void interruptedScanSaysWhatItFound()
    {
        QTemporaryDir dir;
        Sim sim;
        QVERIFY(sim.start({}, dir.filePath("usb")));
        QProcess p;
        // With a 200 ms timeout for each address, the scan is still running when the test stops
        // it.
        p.start(QStringLiteral(VELOR_CLI_EXE), {"--link", sim.pty, "scan", "--timeout", "200"});
        QVERIFY(p.waitForStarted());
        // 03 answers at once; the silent addresses after it take 0.2 s each.
        QByteArray out;
        // Waits for the line for address 03 (two spaces before NAK), then terminates the CLI
        // mid-scan.
        while (!out.contains("03  NAK") && p.waitForReadyRead(5000))
            out += p.readAllStandardOutput();
        p.terminate();
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // A terminated scan must end normally with the Interrupted code and say on standard error
        // that the scan was stopped.
        QCOMPARE(p.exitCode(), int(cli::Interrupted));
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("Balayage arrêté")));
    }
};

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
