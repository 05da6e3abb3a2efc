#include "sim/DisplayModel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace velor::sim;

// velor-sim as a user runs it: its printed endpoints answer, its EEPROM file is kept.
class TstSimProgram : public QObject {
    Q_OBJECT

    struct Started {
        QString pty;
        quint16 port = 0;
    };

    // Returns with port 0 if the program fails to start, exits, or prints no complete line for 5
    // s. Callers treat port 0, or an empty pty, as a failed start.
    static Started startSim(QProcess &p, const QStringList &args)
    {
        Started s;
        p.start(QStringLiteral(VELOR_SIM_EXE), args);
        if (!p.waitForStarted(5000))
            return s;
        // The program prints its endpoints at once, then runs until stopped.
        while (s.port == 0 && p.state() == QProcess::Running) {
            // Waits only when no whole line is buffered, so lines that arrived together are all
            // parsed before any further wait.
            if (!p.canReadLine() && !p.waitForReadyRead(5000))
                break;
            while (p.canReadLine()) {
                const QString line = QString::fromLocal8Bit(p.readLine()).trimmed();
                if (line.startsWith("pty="))
                    s.pty = line.mid(4);
                else if (line.startsWith("tcp=127.0.0.1:"))
                    s.port = quint16(line.mid(14).toUInt());
            }
        }
        return s;
    }

private slots:
    void answersOnBothLinksAndSavesItsEeprom()
    {
        QTemporaryDir dir;
        const QString eeprom = dir.filePath("eeprom.bin");
        QProcess p;
        const Started s = startSim(p, {"--address", "7", "--eeprom", eeprom, "--reply-delay", "5"});
        // The child's standard error becomes the failure message, so a refused start shows the
        // program's own reason.
        QVERIFY2(s.port != 0 && !s.pty.isEmpty(), p.readAllStandardError().constData());

        QTcpSocket tcp;
        tcp.connectToHost(QHostAddress::LocalHost, s.port);
        QVERIFY(tcp.waitForConnected(5000));
        tcp.write("07\x02\x07\x03");
        QByteArray got;
        // TCP may deliver the reply in pieces, so bytes are gathered until all 5 arrive or 5 s
        // pass with nothing new.
        while (got.size() < 5 && tcp.waitForReadyRead(5000))
            got += tcp.readAll();
        QCOMPARE(got, QByteArray("07\x02\x07\x03"));

        QSerialPort port(s.pty);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        // Both frames go in one write. The 10 bytes awaited below are the two 5-byte replies, one
        // per frame.
        port.write("07\x02" "01SAUVE\x03" "07\x02\x0D\x03");
        got.clear();
        while (got.size() < 10 && port.waitForReadyRead(5000))
            got += port.readAll();
        QCOMPARE(got, QByteArray("07\x02\x06\x03" "07\x02\x06\x03"));
        port.close();

        // On Unix, QProcess::terminate sends SIGTERM, so a 0 exit code shows the program handled
        // the signal itself.
        p.terminate(); // SIGTERM: a clean stop
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QFile f(eeprom);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.left(5), QByteArray("ZOR\x01\x07"));
        // The text sent over the serial link must have reached the saved file, not only the start
        // of the file.
        QVERIFY(bytes.contains("SAUVE"));
    }

    void commandsOnStandardInput()
    {
        QProcess p;
        const Started s = startSim(p, {"--silent"});
        QVERIFY2(s.port != 0, p.readAllStandardError().constData());
        // Sends one line and returns the next reply line, trimmed. If no line arrives, each wait
        // gives up after 5 s, and the result is whatever partial text was read, often empty.
        auto command = [&p](const char *line) {
            p.write(line);
            p.write("\n");
            while (!p.canReadLine() && p.waitForReadyRead(5000)) {
            }
            return QString::fromUtf8(p.readLine()).trimmed();
        };
        QVERIFY(command("status").startsWith(QStringLiteral("muet=oui")));

        QTcpSocket tcp;
        tcp.connectToHost(QHostAddress::LocalHost, s.port);
        QVERIFY(tcp.waitForConnected(5000));
        tcp.write("01\x02\x07\x03"); // would be echoed by a display that answers
        QVERIFY(tcp.waitForBytesWritten(5000));
        // Wait until the simulator has the bytes, then let it speak again.
        QString status;
        // The frame is 5 bytes, so "reçus=5" shows the silent simulator has taken all of it.
        // Polling up to 500 times avoids restoring it while the bytes are still in transit.
        for (int i = 0; i < 500 && !status.endsWith(QStringLiteral("reçus=5")); ++i)
            status = command("status");
        QVERIFY2(status.endsWith(QStringLiteral("reçus=5")), qPrintable(status));
        QCOMPARE(command("restore"), QStringLiteral("afficheur rétabli"));
        tcp.write("01\x02" "01ICI\x03");
        QByteArray got;
        while (got.size() < 4 && tcp.waitForReadyRead(5000))
            got += tcp.readAll();
        // The first answer is the second frame's: the silent display dropped the first.
        QCOMPARE(got, QByteArray("01\x02\x06\x03"));

        QCOMPARE(command("unplug"), QStringLiteral("afficheur débranché"));
        // QTRY_COMPARE keeps running the event loop until the socket notices the far side closed.
        QTRY_COMPARE(tcp.state(), QAbstractSocket::UnconnectedState);
        QVERIFY(command("bogus").startsWith(QStringLiteral("commande inconnue")));

        p.closeWriteChannel(); // the end of the input does not end the display
        // waitForFinished(200) returning false means the program is still running 200 ms after its
        // input ended.
        QVERIFY(!p.waitForFinished(200));
        p.terminate();
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 0);
    }

    // A file it cannot read is never overwritten, and never waited on: the simulator says why
    // and stops.
    void unreadableEepromIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not an EEPROM file") << "file";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a directory") << "dir";
    }
    // Three kinds of path are tried: a regular file with foreign content, a FIFO, and a directory.
    // Opening a FIFO for reading blocks until a writer appears, so a program that tried to read it
    // would hit the 5 s limit instead of exiting. Only the regular file can be re-read afterwards,
    // to show it was left unchanged.
    void unreadableEepromIsLeftAlone()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString eeprom = dir.filePath("eeprom.bin");
        if (kind == "file") {
            QFile f(eeprom);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not an eeprom");
        } else if (kind == "fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(eeprom).constData(), 0600) == 0);
        } else {
            QVERIFY(QDir(dir.path()).mkdir("eeprom.bin"));
        }
        QProcess p;
        p.start(QStringLiteral(VELOR_SIM_EXE), {"--eeprom", eeprom});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("eeprom.bin"));
        if (kind == "file") {
            QFile f(eeprom);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("not an eeprom"));
        }
    }

    void badOptionsAreRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("address 0") << QStringList{"--address", "0"};
        QTest::newRow("address 100") << QStringList{"--address", "100"};
        QTest::newRow("address text") << QStringList{"--address", "x"};
        QTest::newRow("negative delay") << QStringList{"--reply-delay", "-1"};
        // 70000 does not fit in a 16-bit TCP port.
        QTest::newRow("port too big") << QStringList{"--tcp-port", "70000"};
    }
    void badOptionsAreRefused()
    {
        QFETCH(QStringList, args);
        QProcess p;
        p.start(QStringLiteral(VELOR_SIM_EXE), args);
        QVERIFY(p.waitForFinished(5000));
        // Exit code 2 for bad options keeps them apart from the exit code 1 of an unusable EEPROM
        // file.
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().startsWith("velor-sim: "));
    }
};

// Without a GUI, QCoreApplication is enough. The moc include is required because Q_OBJECT is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TstSimProgram)
#include "tst_sim_program.moc"
