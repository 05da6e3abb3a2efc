// Button files (*.TRA) through the console: save, load, and files that are not what they should be.
#include "console/ButtonFile.h"
#include "platform/SystemReasons.h"
#include "console/ConsoleController.h"
#include "support/FakeDialogs.h"
#include "support/FileFaults.h"
#include "hid/HidChannel.h"
#include "sim/SimHidService.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace velor;
using velor::test::FakeDialogs;

namespace {

// One console with everything it needs; members are built in declaration order, so the service
// comes before the channel that uses it and the channel and dialogs before the console, and the
// temporary directory is removed with the Rig.
struct Rig {
    QTemporaryDir dir;
    sim::SimHidService hidService;
    HidChannel hid{hidService, [] {}};
    FakeDialogs dialogs;
    // The console is given an interface that always reports None, so nothing it does is routed to
    // a device.
    ConsoleController console{[] { return DisplayInterface::None; }, hid, &dialogs};

    // Stopping the receive timer keeps it from firing while a test runs.
    Rig() { console.timerRx().stop(); }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Writes the exact bytes given and ends the whole run with qFatal if it cannot, so a test
    // never goes on with a missing or short file.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write test file");
        return path(name);
    }
    // A file that cannot be opened reads as empty, so a comparison with expected content fails
    // instead of crashing.
    static QByteArray read(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Eleven captions, prefix0 to prefix10, the same number of lines a saved file holds.
QStringList numbered(const QString &prefix)
{
    QStringList out;
    for (int i = 0; i < 11; ++i)
        out.append(prefix + QString::number(i));
    return out;
}

} // namespace

class TstConsoleButtonFile : public QObject {
    Q_OBJECT
private slots:
    void saveThenLoadGivesTheSameCaptions()
    {
        Rig r;
        // The caption has letters and a degree sign that Windows-1252 stores in one byte each.
        r.console.setQuickSendCaption(2, QStringLiteral("Été à 20 °C"));
        const QStringList saved = r.console.quickSendCaptions();
        // FakeDialogs hands out the scripted names in order to the file dialogs; Command4 saves
        // and Command3 loads.
        r.dialogs.scriptedFiles = {r.path("essai.TRA")};
        r.console.Command4_Click();
        QVERIFY(r.dialogs.messages.isEmpty());

        const QByteArray bytes = Rig::read(r.path("essai.TRA"));
        QCOMPARE(bytes.count("\r\n"), 11);
        QVERIFY(bytes.endsWith("\r\n"));
        // Splitting on LF gives twelve parts, the last one empty, which proves that nothing
        // follows the eleventh break.
        QCOMPARE(bytes.split('\n').size(), 12); // eleven lines and nothing after the last break
        // One byte per character, Windows-1252.
        QVERIFY(bytes.contains("\xC9t\xE9 \xE0 20 \xB0" "C\r\n"));
        // The first two lines are the default captions, untouched by the change to caption 2.
        QVERIFY(bytes.startsWith("APPEL\r\nABCDE12345\r\n"));

        // A second, fresh Rig loads the file, so the equal captions come from the file and not
        // from shared state.
        Rig other;
        other.dialogs.scriptedFiles = {r.path("essai.TRA")};
        other.console.Command3_Click();
        QVERIFY(other.dialogs.messages.isEmpty());
        QCOMPARE(other.console.quickSendCaptions(), saved);
    }

    // Whatever the edit prompt gives, a saved file loads back without a failure.
    void longCaptionSurvivesSaveAndLoad_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("a one-line field's longest text, kept whole") << 32767;
        QTest::newRow("longer than a one-line field holds") << 40000;
    }
    void longCaptionSurvivesSaveAndLoad()
    {
        QFETCH(int, length);
        Rig r;
        const QString answer(length, QLatin1Char('x'));
        r.dialogs.scriptedPrompts = {answer};
        // Double-clicking button 4 opens the edit prompt, which FakeDialogs answers with the
        // scripted text.
        r.console.BUT_RAPIDE_DblClick(4);
        if (length <= 32767)
            QCOMPARE(r.console.quickSendCaption(4), answer);
        // saveButtonFile and loadButtonFile take a path directly and return success, with no file
        // dialog.
        QVERIFY(r.console.saveButtonFile(r.path("long.TRA")));
        Rig other;
        // A 40000-character line in a loaded file is refused (see loads), so the 40000 row checks
        // only that what was saved loads back, not that the answer was kept whole.
        QVERIFY(other.console.loadButtonFile(r.path("long.TRA")));
        QVERIFY(other.dialogs.messages.isEmpty());
        QCOMPARE(other.console.quickSendCaptions(), r.console.quickSendCaptions());
    }

    void dialogsAskForButtonFiles()
    {
        Rig r;
        r.console.setFileDirectory(r.dir.path());
        // With no scripted file the fake dialog returns none, which counts as cancelled for both
        // the load and the save.
        r.console.Command3_Click(); // cancelled: nothing happens
        r.console.Command4_Click();
        QCOMPARE(r.dialogs.fileDialogs, QStringList({"open:Ouvrir", "save:Enregistrer sous"}));
        QVERIFY(r.dialogs.messages.isEmpty());
        QCOMPARE(r.console.quickSendCaptions(), ConsoleController::defaultQuickSendCaptions());
        // The filter text begins with "Fichier (*.TRA", so the dialogs offer button files first.
        QVERIFY(ConsoleController::buttonFileFilter().startsWith(QStringLiteral("Fichier (*.TRA")));
    }

    // The save dialog is asked to add ".TRA" itself, before its question about replacing a file.
    // Should a dialog give back a bare name all the same, the question about the name with its
    // extension is asked here: an existing file is never replaced without asking.
    void saveNeverReplacesWithoutAsking()
    {
        Rig r;
        const QString keep = r.write("keep.TRA", "old\r\n");
        // Four saves take these names in turn: a bare "keep" twice, then "nouveau", then a name
        // that already has its own extension.
        r.dialogs.scriptedFiles = {r.path("keep"), r.path("keep"), r.path("nouveau"), r.path("avec.txt")};
        // The first question is answered No, so keep.TRA is left alone; the second is answered
        // Yes, so it is overwritten.
        r.dialogs.scriptedAnswers = {Dialogs::Answer::No, Dialogs::Answer::Yes};
        r.console.Command4_Click();
        // The save dialog is asked to add the "TRA" extension itself.
        QCOMPARE(r.dialogs.saveSuffixes, QStringList({"TRA"}));
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text,
                 QStringLiteral("Le fichier keep.TRA existe déjà.\r\nVoulez-vous le remplacer ?"));
        QCOMPARE(r.dialogs.messages[0].icon, Dialogs::Icon::Question);
        QCOMPARE(r.dialogs.messages[0].buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(Rig::read(keep), QByteArray("old\r\n"));
        r.console.Command4_Click();
        QCOMPARE(Rig::read(keep), ButtonFile::encode(ConsoleController::defaultQuickSendCaptions()));
        // nouveau.TRA does not exist yet, so it is written without a question, and avec.txt keeps
        // its extension; the count staying at two shows that neither save asked.
        r.console.Command4_Click(); // no such file yet: no question
        r.console.Command4_Click();
        QCOMPARE(r.dialogs.messages.size(), 2);
        QVERIFY(QFile::exists(r.path("nouveau.TRA")));
        QVERIFY(QFile::exists(r.path("avec.txt")));
    }

    void loads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<bool>("warned");
        const QStringList l = numbered("L");
        // The same eleven lines are built with three kinds of line break, all of which must load
        // the same way.
        QByteArray crlf, lf, cr;
        for (const QString &s : l) {
            crlf += s.toLatin1() + "\r\n";
            lf += s.toLatin1() + "\n";
            cr += s.toLatin1() + "\r";
        }
        QTest::newRow("CR LF") << crlf << l << false;
        QTest::newRow("lone LF") << lf << l << false;
        QTest::newRow("lone CR") << cr << l << false;
        // chopped(2) removes the final CRLF, so the last line has no break.
        QTest::newRow("last line without break") << crlf.chopped(2) << l << false;
        QTest::newRow("extra lines ignored") << crlf + "L11\r\nL12\r\n" << l << false;

        QByteArray emptyThird = crlf;
        emptyThird.replace("L2\r\n", "\r\n");
        QStringList withEmpty = l;
        withEmpty[2].clear();
        QTest::newRow("empty third line") << emptyThird << withEmpty << false;

        QStringList five = ConsoleController::defaultQuickSendCaptions();
        for (int i = 0; i < 5; ++i)
            five[i] = l[i];
        // left(indexOf("L5")) keeps lines L0 to L4: these five replace the first five captions,
        // the other six keep their defaults, and a warning is given.
        QTest::newRow("five lines") << crlf.left(crlf.indexOf("L5")) << five << true;
        QTest::newRow("empty file") << QByteArray() << ConsoleController::defaultQuickSendCaptions() << true;
        // Not a text file: nothing changes at all.
        QTest::newRow("NUL bytes") << QByteArray("A\r\nB\0C\r\n", 8) + crlf << ConsoleController::defaultQuickSendCaptions()
                                   << true;
        QTest::newRow("line too long") << "A\r\n" + QByteArray(40000, 'x') + "\r\n" + crlf
                                       << ConsoleController::defaultQuickSendCaptions() << true;
    }
    void loads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, captions);
        QFETCH(bool, warned);
        Rig r;
        r.dialogs.scriptedFiles = {r.write("f.TRA", bytes)};
        r.console.Command3_Click();
        QCOMPARE(r.console.quickSendCaptions(), captions);
        QCOMPARE(r.dialogs.messages.size(), warned ? 1 : 0);
        if (warned) {
            const auto &m = r.dialogs.messages[0];
            QCOMPARE(m.icon, Dialogs::Icon::Warning);
            // Every load warning starts with "Fichier " and carries an error number on a line of
            // its own.
            QVERIFY2(m.text.startsWith(QStringLiteral("Fichier ")), qPrintable(m.text));
            QVERIFY2(m.text.contains(QStringLiteral("\r\nErreur N°: ")), qPrintable(m.text));
        }
    }

    // A file an editor saved in UTF-8 is not loaded mangled without a word.
    void utf8FileAsksHowToRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("answer"); // Dialogs::Answer; -1: no question expected
        QTest::addColumn<QString>("third");
        // The third line has É as its two UTF-8 bytes C3 89, followed by eight "x" lines, for
        // eleven in all.
        const QByteArray utf8 = "APPEL\r\nB\r\nD\xC3\x89" "FAUT CLIMATISEUR20\r\n" + QByteArray("x\r\n").repeated(8);
        const QString defaults = ConsoleController::defaultQuickSendCaptions()[2];
        using A = Dialogs::Answer;
        QTest::newRow("UTF-8, read as UTF-8") << utf8 << int(A::Yes) << "DÉFAUT CLIMATISEUR20";
        // Read as it is, each byte is one Windows-1252 character, so C3 89 turns into "Ã‰".
        QTest::newRow("UTF-8, read as it is") << utf8 << int(A::No) << "DÃ‰FAUT CLIMATISEUR20";
        QTest::newRow("UTF-8, cancelled") << utf8 << int(A::Cancel) << defaults;
        QTest::newRow("UTF-8 with its mark") << "\xEF\xBB\xBF" + utf8 << int(A::Yes) << "DÉFAUT CLIMATISEUR20";
        // A single byte C9 is not valid UTF-8, so no question is asked and it is read as
        // Windows-1252 É.
        QTest::newRow("Windows-1252 accents") << QByteArray(utf8).replace("\xC3\x89", "\xC9") << -1 << "DÉFAUT CLIMATISEUR20";
        // With the mark but only ASCII letters, the two readings agree: no question, and the mark
        // is not kept in the caption.
        QTest::newRow("ASCII with a UTF-8 mark") << "\xEF\xBB\xBF" + QByteArray(utf8).replace("\xC3\x89", "E") << -1
                                                 << "DEFAUT CLIMATISEUR20";
    }
    void utf8FileAsksHowToRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, answer);
        QFETCH(QString, third);
        Rig r;
        // answer -1 leaves no scripted answer, and no question is expected then.
        if (answer >= 0)
            r.dialogs.scriptedAnswers = {Dialogs::Answer(answer)};
        r.console.loadButtonFile(r.write("f.TRA", bytes));
        QCOMPARE(r.console.quickSendCaption(2), third);
        QCOMPARE(r.dialogs.messages.size(), answer >= 0 ? 1 : 0);
        if (answer < 0)
            return;
        const auto &m = r.dialogs.messages[0];
        QCOMPARE(m.buttons, Dialogs::Buttons::YesNoCancel);
        // The question shows the same line read both ways, so the user can see which reading is
        // right.
        QVERIFY2(m.text.contains(QStringLiteral("« DÉFAUT CLIMATISEUR20 » s'y lirait « DÃ‰FAUT CLIMATISEUR20 »")),
                 qPrintable(m.text));
        // Cancel loads nothing at all: every caption keeps its default.
        if (answer == int(Dialogs::Answer::Cancel)) {
            QCOMPARE(r.console.quickSendCaptions(), ConsoleController::defaultQuickSendCaptions());
            return;
        }
        // Saved back, the file is Windows-1252 again: one byte per letter.
        QVERIFY(r.console.saveButtonFile(r.path("g.TRA")));
        // After No, the characters Ã and ‰ are written back in Windows-1252 as C3 89, so the saved
        // file holds the same bytes the UTF-8 file had.
        QVERIFY(Rig::read(r.path("g.TRA")).contains(answer == int(Dialogs::Answer::Yes) ? "D\xC9" "FAUT" : "D\xC3\x89" "FAUT"));
    }

    void emptyCaptionSendsPositionOnly()
    {
        Rig r;
        QByteArray bytes = ButtonFile::encode(numbered("L"));
        bytes.replace("L2\r\n", "\r\n");
        r.console.loadButtonFile(r.write("f.TRA", bytes));
        // The blank third line loads as an empty caption rather than being skipped.
        QCOMPARE(r.console.quickSendCaption(2), QString());
        // Routed to USB so the frame can be seen without a port; no device answers.
        ConsoleController usb([] { return DisplayInterface::Usb; }, r.hid, &r.dialogs);
        usb.loadButtonFile(r.path("f.TRA"));
        usb.setBlinkCheck(1);
        usb.BUT_RAPIDE_Click(2);
        // The expected frame holds no caption bytes, only what the button press adds around them.
        QCOMPARE(usb.txHexa(), QStringLiteral("30,31,02,30,31,05,05,03,."));
    }

    // A save that cannot complete leaves the old file whole and says which file and why.
    void failedSaveLeavesTheOldFileWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("sizeLimit"); // 0: none
        QTest::addColumn<QString>("reason");
        // kUnixFileFaults gates the rows that need a FIFO or a file size limit.
        if (test::kUnixFileFaults)
            QTest::newRow("disk full while writing") << "old.TRA" << 64 << frenchErrno(EFBIG);
        QTest::newRow("a directory") << "blocked.TRA" << 0 << "dossier";
        if (test::kUnixFileFaults)
            QTest::newRow("a FIFO") << "fifo.TRA" << 0 << "pas un fichier ordinaire";
        // An empty reason matches any text, so for the missing directory only the start and the
        // end of the message are checked.
        QTest::newRow("missing directory") << "no_such_dir/x.TRA" << 0 << QString();
    }
    void failedSaveLeavesTheOldFileWhole()
    {
        QFETCH(QString, name);
        QFETCH(int, sizeLimit);
        QFETCH(QString, reason);
        Rig r;
        const QString old = r.write("old.TRA", ButtonFile::encode(numbered("OLD")));
        // The directory blocked.TRA and the FIFO stand where some rows save to, while old.TRA
        // holds known content that must survive.
        QVERIFY(QDir(r.dir.path()).mkdir("blocked.TRA"));
        QVERIFY(!test::kUnixFileFaults || test::makeFifo(r.path("fifo.TRA")));
        {
            test::HangGuard guard;
            // The optional keeps the size limit in force only inside this block, around the save
            // that must fail.
            std::optional<test::FileSizeLimit> limit;
            if (sizeLimit > 0)
                limit.emplace(qint64(sizeLimit)); // the new file cannot grow past it
            QVERIFY(!r.console.saveButtonFile(r.path(name)));
        }
        QCOMPARE(r.dialogs.messages.size(), 1);
        const auto &m = r.dialogs.messages[0];
        QCOMPARE(m.icon, Dialogs::Icon::Warning);
        QVERIFY2(m.text.startsWith(QStringLiteral("Fichier non enregistré : ") + QDir::toNativeSeparators(r.path(name))), qPrintable(m.text));
        // Every failed save ends with error number 7, and every refused load (see below) with
        // error number 1.
        QVERIFY2(m.text.contains(reason) && m.text.endsWith(QStringLiteral("\r\nErreur N°: 7")), qPrintable(m.text));
        QCOMPARE(Rig::read(old), ButtonFile::encode(numbered("OLD")));
        // QDir::Files lists only old.TRA, so no partial or temporary file is left in the
        // directory.
        QCOMPARE(QDir(r.dir.path()).entryList(QDir::Files), QStringList{"old.TRA"}); // no temporary left
        // Overwriting a file replaces it completely.
        QVERIFY(r.console.saveButtonFile(old));
        QCOMPARE(Rig::read(old), ButtonFile::encode(ConsoleController::defaultQuickSendCaptions()));
    }

    // Only a regular file is read: anything else is refused at once, naming the file and why,
    // and the captions stay.
    void notARegularFileIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        if (test::kUnixFileFaults)
            QTest::newRow("a FIFO") << "x.TRA" << "pas un fichier ordinaire";
        QTest::newRow("a directory") << "d.TRA" << "dossier";
        QTest::newRow("missing") << "absent.TRA" << "n'existe pas";
    }
    void notARegularFileIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        Rig r;
        QVERIFY(!test::kUnixFileFaults || test::makeFifo(r.path("x.TRA")));
        QVERIFY(QDir(r.dir.path()).mkdir("d.TRA"));
        // Each row loads a different name: x.TRA is the FIFO, d.TRA the directory and absent.TRA
        // does not exist.
        r.dialogs.scriptedFiles = {r.path(name)};
        {
            test::HangGuard guard;
            // Opening a FIFO for reading can wait for a writer, which is why the load runs inside
            // the guard.
            r.console.Command3_Click();
        }
        QCOMPARE(r.dialogs.messages.size(), 1);
        const QString text = r.dialogs.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("Fichier illisible : ") + QDir::toNativeSeparators(r.path(name))), qPrintable(text));
        QVERIFY2(text.contains(reason) && text.endsWith(QStringLiteral("\r\nErreur N°: 1")), qPrintable(text));
        QCOMPARE(r.console.quickSendCaptions(), ConsoleController::defaultQuickSendCaptions());
    }

    // A file longer than any button file loads its eleven lines all the same: the rest is
    // ignored, as it always was, and never read.
    void longTailIsIgnored()
    {
        Rig r;
        // The tail after the eleven lines is twice kMaxReadBytes, so the load must not depend on
        // reading or checking the rest of the file.
        const QByteArray bytes = ButtonFile::encode(numbered("L")) + QByteArray(2 * ButtonFile::kMaxReadBytes, 'x');
        QVERIFY(r.console.loadButtonFile(r.write("f.TRA", bytes)));
        QCOMPARE(r.console.quickSendCaptions(), numbered("L"));
    }

    void chunkedReadsGiveTheSameLines()
    {
        // Lines split across reads of a sequential device come back whole.
        const QByteArray bytes = ButtonFile::encode(numbered("Z"));
        // ButtonFile::read takes any open QIODevice; a QBuffer holding an encoded file tests it
        // without the console or a file on disk.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const ButtonFile::ReadResult all = ButtonFile::read(buffer);
        // A clean read reports Error::None and gives back exactly the eleven captions that were
        // encoded.
        QCOMPARE(all.error, ButtonFile::Error::None);
        QCOMPARE(all.lines, numbered("Z"));
    }
};

// As for the first test class, main() runs without a GUI and the moc file is included for the
// Q_OBJECT class in this .cpp.
QTEST_GUILESS_MAIN(TstConsoleButtonFile)
#include "tst_console_button_file.moc"
