// Sending a file over the open link: as bytes paced at the line's speed, or as lines one frame
// each; stopped by the user, by a lost or closed link, by what cannot be read.
#include "console/FileSender.h"
#include "support/FakeLink.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace velor;

namespace {

LineFormat fast()
{
    LineFormat f;
    f.speed = 115200;
    return f;
}

struct Rig {
    QTemporaryDir dir;
    FakeLink link;
    FileSender sender;
    QSignalSpy finished{&sender, &FileSender::finished};
    Rig()
    {
        link.open(fast());
        sender.attach(&link);
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return f.fileName();
    }
    bool start(const QString &path, FileSender::Mode mode, int pauseMs = 0, QString *error = nullptr)
    {
        QString why;
        return sender.start(path, {mode, pauseMs}, error ? error : &why);
    }
    bool ended(int timeoutMs = 5000) { return finished.wait(timeoutMs) || !finished.isEmpty(); }
    QString message() const { return finished.isEmpty() ? QString() : finished.last().at(1).toString(); }
    bool complete() const { return !finished.isEmpty() && finished.last().at(0).toBool(); }
};

} // namespace

class TstConsoleFileSend : public QObject {
    Q_OBJECT
private slots:
    // Bytes go as they are, in slices of about 50 ms of the line, none larger than the bound.
    void bytesAtTheLineSpeed()
    {
        Rig r;
        QByteArray bytes(1500, '\0');
        for (char &c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        QVERIFY(r.start(r.file("seq.bin", bytes), FileSender::Mode::Bytes));
        QVERIFY(r.sender.running());
        QVERIFY(r.ended());
        QVERIFY(r.complete());
        QCOMPARE(r.message(), QStringLiteral("Fichier envoyé : 1500 octets."));
        QCOMPARE(r.link.allSent(), bytes);
        QCOMPARE(r.link.sent.size(), 3); // 576 + 576 + 348 at 115200 baud
        QVERIFY(!r.sender.running());
    }

    // Lines: one frame each in the raw-send notation, whatever the line ends; empty lines skipped.
    void linesOneFrameEach()
    {
        Rig r;
        QVERIFY(r.start(r.file("seq.txt", "01<02>A<03>\r\n\r\n02<02>B<03>\n03<02>\xE9<03>"), FileSender::Mode::Lines, 5));
        QVERIFY(r.ended());
        QVERIFY2(r.complete(), qPrintable(r.message()));
        QCOMPARE(r.link.sent, (QList<QByteArray>{"01\x02" "A\x03", "02\x02" "B\x03", "03\x02\xE9\x03"}));
        QCOMPARE(r.message(), QStringLiteral("Fichier envoyé : 3 lignes (38 octets lus)."));
    }

    // Stopped by the user, by the far end going away, by the link being closed: what was sent is
    // said, nothing more goes out.
    void stoppedMidway_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("says");
        QTest::newRow("stop") << 0 << "Envoi arrêté à la demande ; 1 ligne envoyée (13 octets sur 39 du fichier).";
        QTest::newRow("far end gone") << 1 << "Envoi arrêté : liaison perdue (hang-up) ; 1 ligne envoyée (13 octets sur 39 du fichier).";
        QTest::newRow("link closed") << 2 << "Envoi arrêté : la liaison a été fermée ; 1 ligne envoyée (13 octets sur 39 du fichier).";
    }
    void stoppedMidway()
    {
        QFETCH(int, how);
        QFETCH(QString, says);
        Rig r;
        QVERIFY(r.start(r.file("seq.txt", "01<02>A<03>\r\n02<02>B<03>\r\n03<02>C<03>\r\n"), FileSender::Mode::Lines, 300));
        QTRY_COMPARE_WITH_TIMEOUT(r.link.sent.size(), 1, 2000);
        if (how == 0)
            r.sender.stop();
        else if (how == 1)
            r.link.farEndGoesAway();
        else
            r.sender.attach(nullptr);
        QCOMPARE(r.finished.size(), 1);
        QVERIFY(!r.complete());
        QCOMPARE(r.message(), says);
        QTest::qWait(400);
        QCOMPARE(r.link.sent.size(), 1);
        QCOMPARE(r.sender.sentLines(), 1);
    }

    // A file that cannot be sent is refused before anything goes out, with the reason.
    void refused_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty file") << "empty" << "le fichier est vide, il n'y a rien à envoyer";
        QTest::newRow("missing file") << "missing" << "fichier introuvable";
        QTest::newRow("folder") << "folder" << "c'est un dossier, pas un fichier";
#ifdef Q_OS_UNIX
        QTest::newRow("FIFO") << "fifo" << "ce n'est pas un fichier ordinaire";
        QTest::newRow("unreadable") << "unreadable" << "permission refusée";
#endif
        QTest::newRow("no link open") << "nolink" << "aucune liaison ouverte";
    }
    void refused()
    {
        QFETCH(QString, what);
        QFETCH(QString, says);
        Rig r;
        QString path = r.file("seq.bin", what == "empty" ? QByteArray() : QByteArray("AB"));
        if (what == "missing")
            path = r.dir.filePath("absent.bin");
        if (what == "folder")
            path = r.dir.path();
#ifdef Q_OS_UNIX
        if (what == "fifo") {
            path = r.dir.filePath("pipe");
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        if (what == "unreadable") {
            if (::geteuid() == 0)
                QSKIP("root reads every file");
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        }
#endif
        if (what == "nolink")
            r.sender.attach(nullptr);
        QString error;
        QVERIFY(!r.start(path, FileSender::Mode::Bytes, 0, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Impossible d'envoyer le fichier ") + path + QStringLiteral(" : ")) && error.contains(says),
                 qPrintable(error));
        QVERIFY(!r.sender.running());
        QVERIFY(r.link.sent.isEmpty());
        QVERIFY(r.finished.isEmpty());
    }

    // Lines the notation cannot read, or a "line" too long for a frame: the send stops there.
    void badLineStopsTheSend_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("says");
        QTest::newRow("malformed") << QByteArray("01<02>A<03>\n02<0G>B\n03<02>C<03>\n") << 1
                                   << "Envoi arrêté à la ligne 2 : Texte à envoyer mal formé à la position 3";
        QTest::newRow("binary, no line end") << QByteArray(10000, 'x') << 0 << "Envoi arrêté : la ligne 1 dépasse 4096 octets";
        QTest::newRow("longest line") << QByteArray(4096, 'y') + "\r\n" << 1 << "Fichier envoyé : 1 ligne";
    }
    void badLineStopsTheSend()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, sent);
        QFETCH(QString, says);
        Rig r;
        QVERIFY(r.start(r.file("seq.txt", content), FileSender::Mode::Lines));
        QVERIFY(r.ended());
        QCOMPARE(r.link.sent.size(), sent);
        QVERIFY2(r.message().startsWith(says), qPrintable(r.message()));
    }

    // A refused write stops the send and says why.
    void refusedWrite()
    {
        Rig r;
        r.link.refuseSend = QStringLiteral("port non ouvert");
        QVERIFY(r.start(r.file("seq.bin", "ABC"), FileSender::Mode::Bytes));
        QVERIFY(r.ended());
        QCOMPARE(r.message(), QStringLiteral("Envoi arrêté : écriture refusée (port non ouvert) ; 0 octet envoyé sur 3 octets."));
    }

    // A file of a gigabyte is read a slice at a time as it goes.
    void hugeFileIsReadAsItGoes()
    {
        Rig r;
        QFile f(r.dir.filePath("huge.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(1) << 30)); // sparse: no disk taken
        f.close();
        QVERIFY(r.start(f.fileName(), FileSender::Mode::Bytes));
        QCOMPARE(r.sender.totalBytes(), qint64(1) << 30);
        QTRY_VERIFY_WITH_TIMEOUT(r.link.sent.size() >= 3, 3000);
        r.sender.stop();
        QVERIFY(r.sender.largestRead() <= FileSender::kMaxSlice);
        QCOMPARE(r.sender.sentBytes(), qint64(r.link.allSent().size()));
        QVERIFY(r.message().startsWith(QStringLiteral("Envoi arrêté à la demande ; ")));
    }
};

QTEST_GUILESS_MAIN(TstConsoleFileSend)
#include "tst_console_file_send.moc"
