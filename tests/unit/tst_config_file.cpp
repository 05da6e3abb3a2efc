// Configuration files: the text written, strict reading, and the comparison of two configurations.
#include "config/ConfigFile.h"
#include "config/ConfigRecord.h"
#include "support/ConfigStates.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;
using velor::test::lastRows;
using velor::test::preset;

// Lets ConfigState be used as a QTest data column.
Q_DECLARE_METATYPE(velor::ConfigState)

namespace {

// The lines of a file, each without its CR LF.
QList<QByteArray> linesOf(const QByteArray &file)
{
    // Expects CR LF endings: splitting on LF leaves a CR at the end of each line, which chop(1)
    // removes, and an empty element after the final LF.
    QList<QByteArray> lines = file.split('\n');
    lines.removeLast(); // after the last CR LF
    for (QByteArray &l : lines)
        l.chop(1);
    return lines;
}

// Inverse of linesOf: joins with CR LF and ends the last line with one too.
QByteArray joined(const QList<QByteArray> &lines)
{
    return lines.join("\r\n") + "\r\n";
}

// The 1-based number of the line that starts with prefix.
int lineStarting(const QByteArray &file, const QByteArray &prefix)
{
    const QList<QByteArray> lines = linesOf(file);
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(prefix))
            return i + 1;
    }
    // -1 when no line matches.
    return -1;
}

// Swaps the line starting with prefix for line; prefix must start some line, since a miss would
// give index -2.
QByteArray replaced(const QByteArray &file, const QByteArray &prefix, const QByteArray &line)
{
    QList<QByteArray> lines = linesOf(file);
    lines[lineStarting(file, prefix) - 1] = line;
    return joined(lines);
}

} // namespace

class TstConfigFile : public QObject {
    Q_OBJECT
private slots:
    // Four states written and read back unchanged, including the first and last row of every list,
    // every box, and both ends of the scroll bar.
    void roundTrip_data()
    {
        QTest::addColumn<ConfigState>("state");
        QTest::newRow("preset 1, numeric") << preset(1, CharMode::Numeric);
        QTest::newRow("preset 2, alphanumeric") << preset(2, CharMode::Alphanumeric);
        QTest::newRow("every list at its last row, every box, +5") << lastRows();
        ConfigState first = ConfigState::cleared();
        first.charMode = CharMode::Numeric;
        first.scroll = kScrollMin;
        // kScrollMin is the -5 °C end of the correction.
        QTest::newRow("every list at its first row, -5") << first;
    }
    void roundTrip()
    {
        QFETCH(ConfigState, state);
        QTemporaryDir dir;
        // Each row writes into its own temporary directory, removed when dir goes out of scope.
        const QString path = dir.filePath("afficheur.cfg");
        QVERIFY(ConfigFile::write(path, state));
        const ConfigFile::ReadResult r = ConfigFile::read(path);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(*r.state, state);
        // The record line is what programming writes.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // The record line holds the bytes recordToWrite gives, upper-case hex with single spaces,
        // after the name padded to a fixed column.
        QVERIFY(text.contains("record         = " + recordToWrite(state).toHex(' ').toUpper() + "\r\n"));
    }

    void preset1ReadsAsWritten()
    {
        // What a person sees: the index, and what the control shows as a comment.
        const QByteArray text = ConfigFile::encode(preset(1, CharMode::Numeric));
        const QList<QByteArray> lines = linesOf(text);
        // Names are padded to 15 characters before "= " and values to 7 before "# ".
        QVERIFY(lines.contains("version        = 1"));
        QVERIFY(lines.contains("SEL_VITESSE    = 4      # 19200 bauds"));
        QVERIFY(lines.contains("SEL_PARITE     = 1      # O, Parit\xE9 impair"));
        QVERIFY(lines.contains("But_ALPHA_NUM  = 0      # Num\xE9rique"));
        QVERIFY(lines.contains("Check1(1)      = 1      # HH:MM:SS blanc sur fond bleu : coch\xE9"));
        // The literal is split after \xB0 because the hex escape would otherwise take the
        // following C as a digit.
        QVERIFY(lines.contains("HScroll2       = 52     # -3 \xB0" "C"));
        QVERIFY(lines.contains("SEL_TIMEVEILLE = 1      # 2  Secondes"));
        QVERIFY(lines.contains("record         = 5A 4F 52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01"));
    }

    void whatProgrammingWouldSend()
    {
        // A tab never read (nothing selected) and a cleared selector are saved as programming
        // sends them: first rows, "Alphanumérique".
        const ConfigFile::ReadResult r = ConfigFile::decode(ConfigFile::encode(ConfigState::atLoad()));
        QVERIFY2(r.ok(), qPrintable(r.message));
        ConfigState expected = ConfigState::cleared();
        expected.charMode = CharMode::Numeric; // the selector at load shows "Numérique"
        QCOMPARE(*r.state, expected);
        const ConfigFile::ReadResult cleared = ConfigFile::decode(ConfigFile::encode(ConfigState::cleared()));
        QCOMPARE(cleared.state->charMode, CharMode::Alphanumeric);
    }

    // Each row gives a line ending and an optional UTF-8 byte-order mark placed before the text.
    void readsWhatPeopleDoToText_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("LF") << QByteArray("\n") << QByteArray();
        QTest::newRow("CR alone") << QByteArray("\r") << QByteArray();
        QTest::newRow("CR LF, UTF-8 mark") << QByteArray("\r\n") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("CR alone, UTF-8 mark") << QByteArray("\r") << QByteArray("\xEF\xBB\xBF");
    }
    void readsWhatPeopleDoToText()
    {
        // Other line ends, a byte-order mark, blank and comment lines, spaces, a comment in
        // another encoding: all read.
        QFETCH(QByteArray, lineEnd);
        QFETCH(QByteArray, start);
        QByteArray text = ConfigFile::encode(preset(2, CharMode::Numeric));
        // The SEL_ADR line becomes a blank line, a comment whose é is UTF-8 in an otherwise
        // Latin-1 file, and the field itself, indented, unpadded and followed by spaces.
        text.replace("SEL_ADR        = 1", "\r\n# l'adresse de la gare\xC3\xA9\r\n   SEL_ADR=1   ");
        // Counted while the text still has CR LF, which lineStarting needs; the count includes the
        // two inserted lines, and changing the line ends afterwards leaves the line numbers as
        // they are.
        const int speed = lineStarting(text, "SEL_VITESSE");
        text.replace("\r\n", lineEnd);
        const ConfigFile::ReadResult r = ConfigFile::decode(start + text);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(*r.state, preset(2, CharMode::Numeric));

        // A fault is still named by its line, whatever ends the lines.
        text.replace("SEL_VITESSE    = 4", "SEL_VITESSE    = 9");
        // 9 is one past the last speed row, 8.
        const ConfigFile::ReadResult bad = ConfigFile::decode(start + text);
        QCOMPARE(bad.line, speed);
        QVERIFY2(bad.message.startsWith(QStringLiteral("Ligne %1 : SEL_VITESSE = 9").arg(speed)), qPrintable(bad.message));
    }

    // Each row gives damaged bytes, the line the fault must be reported on (0 for a fault of the
    // whole file), and text the message must contain.
    void damaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("says");
        const QByteArray good = ConfigFile::encode(preset(1, CharMode::Numeric));
        const int version = lineStarting(good, "version");
        const int speed = lineStarting(good, "SEL_VITESSE");
        const int record = lineStarting(good, "record");

        QTest::newRow("empty") << QByteArray() << 0 << "version = 1";
        const QString wide = QString::fromLatin1(good);
        // An FF FE mark followed by the text's UTF-16 units in memory order.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2)
                                << 0 << "en UTF-16";
        // A NUL byte inside a known name makes the bytes binary.
        QTest::newRow("not text") << QByteArray(good).replace("TANDRIS", QByteArray("TAN\0RIS", 7)) << 0 << "pas un fichier texte";
        QTest::newRow("newer version") << replaced(good, "version", "version = 2") << version << "version « 2 » inconnue";
        // The version line is removed and reinserted just before record, so the line that held it
        // now holds a field, and the fault is reported there.
        QTest::newRow("field before the version")
            << QByteArray(good).replace("version        = 1\r\n", "").replace("\r\nrecord ", "\r\nversion = 1\r\nrecord ")
            << version << "première ligne";
        QTest::newRow("unknown field") << replaced(good, "SEL_VITESSE", "SEL_VITESSES = 4") << speed << "champ inconnu « SEL_VITESSES »";
        QTest::newRow("value past the list") << replaced(good, "SEL_VITESSE", "SEL_VITESSE = 9") << speed << "SEL_VITESSE = 9 : la valeur doit être un nombre de 0 à 8";
        // The text a list shows is refused; only its index is accepted.
        QTest::newRow("list text instead of index") << replaced(good, "SEL_VITESSE", "SEL_VITESSE = 19200 bauds") << speed << "SEL_VITESSE = 19200 bauds";
        QTest::newRow("negative") << replaced(good, "SEL_ADR", "SEL_ADR = -1") << lineStarting(good, "SEL_ADR") << "de 0 à 99";
        QTest::newRow("correction past 60") << replaced(good, "HScroll2", "HScroll2 = 61") << lineStarting(good, "HScroll2") << "de 50 à 60";
        QTest::newRow("box neither 0 nor 1") << replaced(good, "Check1(3)", "Check1(3) = 2") << lineStarting(good, "Check1(3)") << "de 0 à 1";
        QTest::newRow("no equals sign") << replaced(good, "SEL_STOP", "SEL_STOP 1") << lineStarting(good, "SEL_STOP") << "nom = valeur";
        // SEL_F1 becomes a second SEL_F2 above the real one; the fault is reported on the later
        // line and names the earlier one.
        QTest::newRow("field twice") << replaced(good, "SEL_F1", "SEL_F2 = 28") << lineStarting(good, "SEL_F2") << QString("SEL_F2 est déjà donné ligne %1").arg(lineStarting(good, "SEL_F1"));
        QTest::newRow("field missing") << QByteArray(good).replace("SEL_F3         = 31     # 2x13 h=14,80 mm\r\n", "") << 0 << "le champ SEL_F3 (Format 3) manque";
        // Keeps everything up to the CR LF before record, so the record line and anything after it
        // are gone.
        QTest::newRow("record missing") << QByteArray(good).left(good.indexOf("\r\nrecord ") + 2) << 0 << "la ligne record manque";
        QTest::newRow("record too short") << replaced(good, "record", "record = 5A 4F 52") << record << "24 octets";
        // Grouped digits plus extra bytes are not 24 space-separated bytes.
        QTest::newRow("record in other digits") << replaced(good, "record", "record = 5A4F52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01 00 00") << record << "24 octets";
        // The fields stay those of preset 1 while byte 7 of record changes; the mismatch is
        // reported on the record line with the value each side gives.
        QTest::newRow("record edited alone")
            << replaced(good, "record", "record = 5A 4F 52 01 01 01 01 03 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01")
            << record << "l'octet 7 de record vaut 03, or SEL_VITESSE donne 04";
        // Changing box 0 alone makes the boxes give 0B for byte 20 while record still says 0A;
        // again the record line is named.
        QTest::newRow("field edited alone") << replaced(good, "Check1(0)", "Check1(0) = 1") << record << "l'octet 20 de record vaut 0A, or Check1(0) à Check1(6) donne 0B";
    }
    void damaged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QFETCH(QString, says);
        const ConfigFile::ReadResult r = ConfigFile::decode(bytes);
        QVERIFY(!r.ok());
        QCOMPARE(r.line, line);
        QVERIFY2(r.message.contains(says), qPrintable(r.message));
        // A fault tied to a line always begins with "Ligne N : ".
        if (line > 0)
            QVERIFY2(r.message.startsWith(QStringLiteral("Ligne %1 : ").arg(line)), qPrintable(r.message));
    }

    // A file too large, a directory and a missing path must each be refused with a non-empty
    // message.
    void filesThatAreNoConfiguration()
    {
        QTemporaryDir dir;
        const QString big = dir.filePath("big.cfg");
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One byte over the limit and all comment characters, so only the size can be the reason.
        f.write(QByteArray(ConfigFile::kMaxBytes + 1, '#'));
        f.close();
        for (const QString &path : {big, dir.path(), dir.filePath("absent.cfg")}) {
            const ConfigFile::ReadResult r = ConfigFile::read(path);
            QVERIFY2(!r.ok() && !r.message.isEmpty(), qPrintable(path));
        }
    }

    // Differences come in field order, each with the label, the field name and both values as
    // shown, file first and display second.
    void compare()
    {
        const QList<ConfigDifference> d = compareConfigs(preset(1, CharMode::Numeric), preset(2, CharMode::Numeric));
        QStringList names;
        for (const ConfigDifference &x : d)
            names << x.field.name();
        QCOMPARE(names, QStringList({"SEL_PROTO", "SEL_TIMEOUT", "SEL_F4", "Check1(1)", "Check1(2)", "Check1(3)",
                                     "Check1(4)", "HScroll2"}));
        QCOMPARE(d[0].text(), QStringLiteral("Protocole (SEL_PROTO) : fichier TANDRIS, afficheur MODBUS RTU"));
        QCOMPARE(d[3].text(), QStringLiteral("HH:MM:SS blanc sur fond bleu (Check1(1)) : fichier coché, afficheur non coché"));
        QCOMPARE(d[7].text(), QStringLiteral("Décalage (HScroll2) : fichier -3 °C, afficheur 3 °C"));
        // Identical states give no difference at all.
        QVERIFY(compareConfigs(lastRows(), lastRows()).isEmpty());
        // The summary starts with the count, or with "Aucune différence" when the list is empty.
        QVERIFY(differencesMessage({}).startsWith(QStringLiteral("Aucune différence")));
        QVERIFY(differencesMessage(d).startsWith(QStringLiteral("8 différences")));
    }
};

QTEST_GUILESS_MAIN(TstConfigFile)
#include "tst_config_file.moc"
