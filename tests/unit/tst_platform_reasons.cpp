// The French of system and library reasons: what the user reads, with the original in the log.
#include "platform/SystemReasons.h"

#include <QTest>

#include <cerrno>
#include <clocale>
#include <cstring>

using namespace velor;

class TstPlatformReasons : public QObject {
    Q_OBJECT
private slots:
    // Forces the C message locale so that strerror returns the English texts the table is keyed
    // on; LC_ALL is the fallback where LC_MESSAGES is not defined.
    void initTestCase()
    {
        // The system's own texts as an English session gives them.
#ifdef LC_MESSAGES
        std::setlocale(LC_MESSAGES, "C");
#else
        std::setlocale(LC_ALL, "C");
#endif
    }

    void reasons_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("french");
        QTest::newRow("path and errno") << "/dev/ttyUSB0: No such file or directory"
                                        << "/dev/ttyUSB0 : fichier ou dossier introuvable";
        // "No such device" is a prefix of this text, so the longer entry must be tried first or
        // the words "or address" would be left over.
        QTest::newRow("the longer text first") << "No such device or address" << "périphérique ou adresse introuvable";
        QTest::newRow("shorter one") << "No such device" << "périphérique absent";
        QTest::newRow("lock held") << "Permission error while locking the device"
                                   << "port déjà utilisé par un autre programme (verrou en place)";
        QTest::newRow("socket closed by peer") << "The remote host closed the connection"
                                               << "le correspondant a fermé la connexion";
        // Two reasons in one line are each replaced in place, and the text around them is kept.
        QTest::newRow("two in one") << "vitesse (Invalid argument), parité (Input/output error)"
                                    << "vitesse (argument invalide), parité (erreur d'entrée-sortie)";
        // Only the known phrase is translated and a space is put before its colons; "invalid ELF
        // header", which is not in the table, stays in English.
        QTest::newRow("library") << "Cannot load library /x/velor-net.so: (/x/velor-net.so: invalid ELF header)"
                                 << "impossible de charger la bibliothèque /x/velor-net.so : (/x/velor-net.so : invalid ELF header)";
        QTest::newRow("Windows' words") << "trace.txt: The system cannot find the path specified."
                                        << "trace.txt : chemin introuvable.";
        QTest::newRow("Wine's words") << "Path not found." << "chemin introuvable.";
        // Nothing known: left exactly as it came, even its colons.
        QTest::newRow("unknown") << "frobnication: failed" << "frobnication: failed";
        QTest::newRow("already French") << "délai dépassé : pas de connexion en 2 s" << "délai dépassé : pas de connexion en 2 s";
        QTest::newRow("empty") << "" << "";
    }
    void reasons()
    {
        QFETCH(QString, original);
        QFETCH(QString, french);
        // A line that gets translated must log its original at info level; ignoreMessage both
        // expects that message and keeps it out of the test output.
        if (original != french)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QRegularExpression::escape(original)));
        QCOMPARE(frenchReason(original), french);
    }

    // Every errno of the table is recognised in the system's own words: a typo in the English
    // column would leave that reason in English.
    void systemTextsAreRecognised_data()
    {
        QTest::addColumn<int>("code");
        // Each row is named after the system's own English text for its code.
        for (int code : {EPERM, ENOENT, EINTR, EIO, ENXIO, EBADF, EAGAIN, EACCES, EBUSY, ENODEV, EINVAL, ENOTTY,
                         ENOSPC, EROFS, EPIPE, ENOSYS, ENODATA, ETIME, EPROTO, ECONNREFUSED, ECONNRESET,
                         ETIMEDOUT, EHOSTUNREACH, ENETUNREACH, EADDRINUSE})
            QTest::newRow(std::strerror(code)) << code;
    }
    void systemTextsAreRecognised()
    {
        QFETCH(int, code);
        const QString english = QString::fromLocal8Bit(std::strerror(code));
        // Codes the C library has no text for can't be checked against the table.
        if (english.startsWith(QLatin1String("Unknown error")))
            QSKIP("this C library has no text of its own for the code");
        const QString french = frenchErrno(code);
        // A French text that differs from the English proves frenchErrno has an entry;
        // frenchReason must then reach the same French from the system's wording.
        QVERIFY2(french != english, qPrintable(english));
        QCOMPARE(frenchReason(english), french);
    }

    void uncommonErrnoKeepsTheSystemText()
    {
        // A code outside the table falls back to the system's own text.
        QCOMPARE(frenchErrno(EXDEV), QString::fromLocal8Bit(std::strerror(EXDEV)));
    }
};

QTEST_GUILESS_MAIN(TstPlatformReasons)
#include "tst_platform_reasons.moc"
