// The configuration model: lists, clear, presets, record encoding and decoding. Expected texts
// and bytes are the documented ones, written out here by hand.
#include "config/ConfigRecord.h"
#include "config/ConfigState.h"

#include <QTest>

using namespace velor;

// Registering both enums as metatypes lets them serve as QTest data columns and QFETCH types;
// without it addColumn<ConfigList> and addColumn<CharMode> do not compile.
Q_DECLARE_METATYPE(velor::ConfigList)
Q_DECLARE_METATYPE(velor::CharMode)

namespace {

// A read reply: record byte k in data byte k.
QByteArray readBytes(const char *spaceSeparatedHex)
{
    // QByteArray::fromHex skips the spaces, so "5A 4F" yields the two bytes 0x5A and 0x4F and a
    // reply can be written the way the display's bytes are listed.
    return QByteArray::fromHex(spaceSeparatedHex);
}

// Parses the hex text as an unsigned number and keeps its low byte: "FF" gives 255, stored as the
// char 0xFF, which is how the tests both patch reply bytes and compare them with char fields.
char byteOf(const QString &hexText) { return char(hexText.toUInt(nullptr, 16)); }

// Preset 1 as the display sends it back: the documented write of preset 1 with "Numérique",
// one byte lower.
const QByteArray kPreset1Reply = readBytes("5A 4F 52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01");

// How the HID test area shows a written record byte.
QString shownText(const QByteArray &record, int k)
{
    // Going through quint8 keeps a byte such as 0xFF at 255; as a plain char it would be -1 and
    // print as a negative number in base 16.
    const auto b = quint8(record[k]);
    // Bytes that recordByteHasTwoDigits marks are zero-padded to two digits, the others are not:
    // record byte 15 holding 0 shows "00", while byte 20 holding 10 shows "A".
    return recordByteHasTwoDigits(k) ? QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper()
                                     : QString::number(b, 16).toUpper();
}
QStringList shownTexts(const QByteArray &record)
{
    // One text per record byte, in record order, so the result can be compared with a
    // space-separated line split into a list.
    QStringList out;
    for (int k = 0; k < record.size(); ++k)
        out << shownText(record, k);
    return out;
}

ConfigState preset1Numeric()
{
    // Starts from the cleared state so that no row left over from another state reaches the
    // record, and every list the preset leaves alone reads 0.
    ConfigState s = ConfigState::cleared();
    // The preset keeps the character mode it finds, and byte 15 of the record decodes 00 as
    // Numeric, so this mode is the one that lets the state equal the decoded kPreset1Reply.
    s.charMode = CharMode::Numeric;
    applyPreset1(s);
    return s;
}

} // namespace

// Each xxx_data slot fills a table whose rows QTest runs through the slot of the same name, one
// call per row, so a new case is a new newRow line.
class TstConfigModel : public QObject {
    Q_OBJECT
private slots:
    void listEntries_data()
    {
        QTest::addColumn<ConfigList>("list");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width"); // every entry; -1 when the widths differ
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("entry");

        // The Proto rows differ in length (seven blanks here, "DUMB " has five characters), so
        // this list gets no common width.
        QTest::newRow("proto blank") << ConfigList::Proto << 6 << -1 << 0 << "       ";
        QTest::newRow("proto dumb") << ConfigList::Proto << 6 << -1 << 4 << "DUMB ";
        QTest::newRow("proto sms") << ConfigList::Proto << 6 << -1 << 5 << "SMS    ";
        QTest::newRow("inter usb") << ConfigList::Inter << 7 << 14 << 4 << "USB           ";
        QTest::newRow("inter 422") << ConfigList::Inter << 7 << 14 << 2 << "RS 422 (4fils)";
        // Row 0 is blank and rows 1 to 99 are zero-padded numbers, so row n reads as n: row 1 is
        // "01" and row 42 is "42", which is why the address byte can be written straight from the
        // row index.
        QTest::newRow("adr blank") << ConfigList::Adr << 100 << 2 << 0 << "  ";
        QTest::newRow("adr 1") << ConfigList::Adr << 100 << 2 << 1 << "01";
        QTest::newRow("adr 42") << ConfigList::Adr << 100 << 2 << 42 << "42";
        QTest::newRow("adr 99") << ConfigList::Adr << 100 << 2 << 99 << "99";
        QTest::newRow("rep blank") << ConfigList::Rep << 3 << 9 << 0 << "         ";
        QTest::newRow("conf deny") << ConfigList::Conf << 3 << 9 << 2 << "Interdire";
        QTest::newRow("presen allow") << ConfigList::Presen << 3 << 9 << 1 << "Autoriser";
        QTest::newRow("sauve allow") << ConfigList::Sauve << 3 << 9 << 1 << "Autoriser";
        // "1200 bauds" and "115200 bauds" differ in length, so the speed list has no common width
        // either.
        QTest::newRow("speed first") << ConfigList::Vitesse << 9 << -1 << 0 << "1200 bauds";
        QTest::newRow("speed last") << ConfigList::Vitesse << 9 << -1 << 8 << "115200 bauds";
        QTest::newRow("bits") << ConfigList::NbrBit << 2 << 7 << 1 << "8, bits";
        // Every parity row begins with its letter, N, O, E, M or S, which lineFormat below
        // compares with parityLetter(); the padding after it varies, so no width is checked.
        QTest::newRow("parity none") << ConfigList::Parite << 5 << -1 << 0 << "N, Sans parité  ";
        QTest::newRow("parity odd") << ConfigList::Parite << 5 << -1 << 1 << "O, Parité impair";
        QTest::newRow("parity even") << ConfigList::Parite << 5 << -1 << 2 << "E, Parité pair   ";
        QTest::newRow("parity mark") << ConfigList::Parite << 5 << -1 << 3 << "M, Mark         ";
        QTest::newRow("parity space") << ConfigList::Parite << 5 << -1 << 4 << "S, Space        ";
        QTest::newRow("stop") << ConfigList::Stop << 2 << 14 << 1 << "2, bit de stop";
        QTest::newRow("timeout 30") << ConfigList::Timeout << 6 << 11 << 3 << "30 Secondes";
        QTest::newRow("timeout 1 min") << ConfigList::Timeout << 6 << 11 << 4 << "1 minute   ";
        QTest::newRow("alternation 2") << ConfigList::TimeVeille << 7 << 12 << 1 << "2  Secondes ";
        QTest::newRow("alternation 20") << ConfigList::TimeVeille << 7 << 12 << 6 << "20 Secondes ";
        // The format lists mix format rows with fifteen-dash separator rows, every row padded to
        // fifteen characters.
        QTest::newRow("format blank") << ConfigList::F1 << 38 << 15 << 0 << "               ";
        QTest::newRow("format first separator") << ConfigList::F2 << 38 << 15 << 2 << "---------------";
        QTest::newRow("format 1x4") << ConfigList::F3 << 38 << 15 << 1 << "1x4  h=29,64 mm";
        QTest::newRow("format 1x10") << ConfigList::F4 << 38 << 15 << 21 << "1x10 h=29,64 mm";
        QTest::newRow("format 2x20 7,38") << ConfigList::F1 << 38 << 15 << 33 << "2x20 h= 7,38 mm";
        QTest::newRow("format last separator") << ConfigList::F1 << 38 << 15 << 36 << "---------------";
        QTest::newRow("format 4x20") << ConfigList::F1 << 38 << 15 << 37 << "4x20 h= 7,38 mm";
    }
    void listEntries()
    {
        QFETCH(ConfigList, list);
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(int, index);
        QFETCH(QString, entry);
        const QStringList &entries = configListEntries(list);
        QCOMPARE(entries.size(), count);
        QCOMPARE(entries.at(index), entry);
        // The width is checked on every entry, not only the fetched one, and only for lists whose
        // rows all share one length.
        if (width >= 0)
            for (const QString &e : entries)
                QCOMPARE(e.size(), width);
        // One past the end and -1 must both give a null QString, so callers can pass an unset row
        // (-1) or a row read from a device without checking it first.
        QCOMPARE(configListEntry(list, count), QString()); // past the end: no text, no crash
        QCOMPARE(configListEntry(list, -1), QString());
    }

    void formatRowsHaveTheirSeparators()
    {
        // Gathers every index whose text is exactly fifteen dashes.
        const QStringList &f = configListEntries(ConfigList::F1);
        QList<int> separators;
        for (int i = 0; i < f.size(); ++i)
            if (f.at(i) == QStringLiteral("---------------"))
                separators.append(i);
        // The expected list fixes both the number of separators (nine) and where they fall;
        // records store format rows by index, so a row inserted anywhere would move every index
        // after it.
        QCOMPARE(separators, (QList<int>{2, 4, 7, 11, 16, 22, 29, 32, 36}));
    }

    void sleepScreenCaptions()
    {
        // The captions belong to the sleep-screen boxes; sleepMask below treats box i as bit i of
        // a seven-bit mask, so indexes 0 and 6 are the first and the last box.
        QCOMPARE(sleepScreenCaption(0), QStringLiteral("Éfface l'écran"));
        QCOMPARE(sleepScreenCaption(4), QStringLiteral("JJ/MM/AA  bleu sur fond blanc"));
        QCOMPARE(sleepScreenCaption(6), QStringLiteral("Température bleu sur fond blanc"));
    }

    void clearShowsFirstRows()
    {
        // The state is first filled by preset 2 and then replaced by cleared(), so every check
        // below shows that cleared() owes nothing to the state it replaces.
        ConfigState s = ConfigState::atLoad();
        applyPreset2(s);
        s = ConfigState::cleared();
        for (int i = 0; i < kConfigListCount; ++i)
            QCOMPARE(s.index[std::size_t(i)], 0);
        QCOMPARE(configListEntry(ConfigList::Vitesse, s[ConfigList::Vitesse]), QStringLiteral("1200 bauds"));
        // Row 0 is blank only in some lists: here it is a real setting, so a cleared state shows
        // 1200 bauds, 7 bits, no parity and 1 stop bit rather than empty fields.
        QCOMPARE(configListEntry(ConfigList::NbrBit, s[ConfigList::NbrBit]), QStringLiteral("7, bits"));
        QCOMPARE(configListEntry(ConfigList::Parite, s[ConfigList::Parite]), QStringLiteral("N, Sans parité  "));
        QCOMPARE(configListEntry(ConfigList::Stop, s[ConfigList::Stop]), QStringLiteral("1, bit de stop"));
        QCOMPARE(s.charMode, CharMode::Neither);
        QCOMPARE(s.sleepMask(), quint8(0));
        // Scroll 55 is the 0 °C position: the temperature rows below give 55 the bytes 00 00.
        QCOMPARE(s.scroll, 55);
    }

    void presets_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<CharMode>("mode");
        QTest::addColumn<QList<int>>("indices"); // in ConfigList order
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("scroll");
        //                         proto adr rep inter vit bit par stop conf presen sauve timeout F1 F2 F3 F4 alt
        QTest::newRow("preset 1, numeric") << 1 << CharMode::Numeric
                                           << QList<int>{1, 1, 1, 1, 4, 1, 1, 1, 1, 1, 1, 5, 21, 28, 31, 35, 1}
                                           << 10 << 52;
        // Preset 1 gives the same rows, mask and scroll whatever the character mode, so the mode
        // is not an input to it.
        QTest::newRow("preset 1, neither") << 1 << CharMode::Neither
                                           << QList<int>{1, 1, 1, 1, 4, 1, 1, 1, 1, 1, 1, 5, 21, 28, 31, 35, 1}
                                           << 10 << 52;
        // Preset 2 differs from preset 1 in protocol (2), timeout (4), format 4 (37), mask (20)
        // and scroll (58, that is +3 °C).
        QTest::newRow("preset 2, alpha") << 2 << CharMode::Alphanumeric
                                         << QList<int>{2, 1, 1, 1, 4, 1, 1, 1, 1, 1, 1, 4, 21, 28, 31, 37, 1}
                                         << 20 << 58;
    }
    void presets()
    {
        QFETCH(int, preset);
        QFETCH(CharMode, mode);
        QFETCH(QList<int>, indices);
        QFETCH(int, mask);
        QFETCH(int, scroll);
        ConfigState s = ConfigState::cleared();
        s.setSleepMask(0x7F); // the preset replaces every box, ticked or not
        s.charMode = mode;
        // The ternary is used as a statement: any preset other than 1 runs preset 2.
        preset == 1 ? applyPreset1(s) : applyPreset2(s);
        // The seventeen indices follow ConfigList order, and kConfigListCount sets how many are
        // compared.
        for (int i = 0; i < kConfigListCount; ++i)
            QCOMPARE(s.index[std::size_t(i)], indices.at(i));
        QCOMPARE(int(s.sleepMask()), mask);
        QCOMPARE(s.scroll, scroll);
        QCOMPARE(s.charMode, mode);
    }

    // The four line lists' rows are a line format, both ways; nothing chosen is no format.
    void lineFormat_data()
    {
        QTest::addColumn<QList<int>>("rows"); // speed, parity, data bits, stop bits
        QTest::addColumn<QString>("settings");
        // With the rows as listed, speed row 3 is 9600, parity row 0 is N, data-bit row 1 is 8 and
        // stop row 0 is 1 bit, which together make "9600,N,8,1".
        QTest::newRow("9600 8N1") << QList<int>{3, 0, 1, 0} << "9600,N,8,1";
        QTest::newRow("19200 E 7 2") << QList<int>{4, 2, 0, 1} << "19200,E,7,2";
        QTest::newRow("1200 odd") << QList<int>{0, 1, 1, 0} << "1200,O,8,1";
        QTest::newRow("115200 space") << QList<int>{8, 4, 1, 0} << "115200,S,8,1";
        QTest::newRow("28800 mark") << QList<int>{5, 3, 1, 1} << "28800,M,8,2";
        // A -1 in any of the four rows means nothing is chosen, so lineFormat() returns no format
        // and the expected text is a null QString.
        QTest::newRow("no speed") << QList<int>{-1, 0, 1, 0} << QString();
        QTest::newRow("no stop bits") << QList<int>{3, 0, 1, -1} << QString();
    }
    void lineFormat()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QString, settings);
        const ConfigList lists[] = {ConfigList::Vitesse, ConfigList::Parite, ConfigList::NbrBit, ConfigList::Stop};
        // A default state is used on purpose: only the four line lists are set, so the format can
        // depend on nothing else.
        ConfigState s;
        for (int i = 0; i < 4; ++i)
            s[lists[i]] = rows[i];
        const auto format = s.lineFormat();
        // format is tested for presence first; with none, the null QString on both sides makes the
        // comparison hold.
        QCOMPARE(format ? format->settingsText() : QString(), settings);
        if (!format)
            return;
        // What the rows say is what their texts say.
        QCOMPARE(configListEntry(ConfigList::Vitesse, rows[0]), QStringLiteral("%1 bauds").arg(format->speed));
        QCOMPARE(configListEntry(ConfigList::Parite, rows[1]).at(0), format->parityLetter());
        // u'0' + dataBits builds the digit character, so 8 data bits must match a row whose text
        // starts with '8'.
        QCOMPARE(configListEntry(ConfigList::NbrBit, rows[2]).at(0), QChar(u'0' + format->dataBits));
        // And back: the same rows are chosen.
        ConfigState back;
        // Round trip: a fresh state given the format must select exactly the rows it came from,
        // for all four lists.
        back.setLineFormat(*format);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(back[lists[i]], rows[i]);
    }

    // A format no row offers leaves those lists as they were.
    void lineFormatWithoutRowsKeepsTheLists()
    {
        ConfigState s = ConfigState::cleared();
        // No row offers 300 bauds, 5 data bits or 1.5 stop bits, but one offers even parity, so
        // each list is matched on its own: parity moves to row 2 while the other three keep the
        // cleared row 0.
        s.setLineFormat(LineFormat{300, 5, LineFormat::Parity::Even, LineFormat::StopBits::OneAndHalf});
        QCOMPARE(s[ConfigList::Vitesse], 0);
        QCOMPARE(s[ConfigList::NbrBit], 0);
        QCOMPARE(s[ConfigList::Stop], 0);
        QCOMPARE(s[ConfigList::Parite], 2);
    }

    void displayInterface_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("expected");
        // An unset row (-1) and the blank row 0 both give None, so code reading the interface
        // never has to treat them apart.
        QTest::newRow("nothing chosen") << -1 << int(DisplayInterface::None);
        QTest::newRow("blank row") << 0 << int(DisplayInterface::None);
        QTest::newRow("RS 232") << 1 << int(DisplayInterface::Rs232);
        QTest::newRow("USB") << 4 << int(DisplayInterface::Usb);
        QTest::newRow("gateway") << 5 << int(DisplayInterface::TcpGateway);
        QTest::newRow("GSM") << 6 << int(DisplayInterface::Gsm);
    }
    void displayInterface()
    {
        QFETCH(int, row);
        QFETCH(int, expected);
        ConfigState s;
        s[ConfigList::Inter] = row;
        QCOMPARE(int(s.displayInterface()), expected);
        // Ties the Usb value to the row whose text is "USB", so reordering the list without the
        // mapping fails here.
        if (expected == int(DisplayInterface::Usb))
            QCOMPARE(configListEntry(ConfigList::Inter, row), QStringLiteral("USB           "));
    }

    void writtenRecordOfPreset1()
    {
        // Cells 1..24 of the documented write of preset 1 with "Numérique".
        const QStringList expected = QStringLiteral("5A 4F 52 1 1 1 1 4 1 1 1 1 1 1 5 00 15 1C 1F 23 A FF D0 1")
                                         .split(QLatin1Char(' '));
        // Record layout, traced through kPreset1Reply: bytes 0 to 2 are the signature, 3 to 14 the
        // twelve lists from Proto to Timeout (speed row 4 in byte 7), 15 the character mode, 16 to
        // 19 the format rows 0x15, 0x1C, 0x1F, 0x23 (21, 28, 31, 35), 20 the mask 0x0A, 21 and 22
        // the correction 0xFFD0 and 23 the alternation row.
        const QByteArray record = recordToWrite(preset1Numeric());
        QCOMPARE(record, readBytes("5A 4F 52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01"));
        // The bytes can be right while the text shown is not, so the padding of each byte is
        // checked apart from its value.
        QCOMPARE(shownTexts(record), expected);
    }

    void writtenRecordDetails()
    {
        // Both assignments made before the preset are replaced by it: applyPreset2 sets the
        // address and format 1 itself, which is why the address is set again after it.
        ConfigState s = ConfigState::cleared();
        s[ConfigList::Adr] = 42;
        s[ConfigList::F1] = 2; // a separator row is a row like any other
        applyPreset2(s);
        s[ConfigList::Adr] = 42;
        // The expected bytes follow preset 2: mask 20 is 0x14, and scroll 58 is +3 °C, that is 48
        // sixteenths, 0x0030, written high byte then low byte.
        const QByteArray record = recordToWrite(s);
        QCOMPARE(shownText(record, 4), QStringLiteral("2A"));   // record byte 4: address
        QCOMPARE(shownText(record, 15), QStringLiteral("01"));  // neither selector item: alphanumeric
        QCOMPARE(shownText(record, 20), QStringLiteral("14"));  // preset 2's mask 20
        QCOMPARE(shownText(record, 21), QStringLiteral("00"));  // +3 °C = 48 sixteenths
        QCOMPARE(shownText(record, 22), QStringLiteral("30"));

        ConfigState separator = ConfigState::cleared();
        separator[ConfigList::F1] = 2;
        // Format 1 is written as its row index, so separator row 2 goes out as byte 16 = 2, shown
        // without padding.
        QCOMPARE(shownText(recordToWrite(separator), 16), QStringLiteral("2"));
    }

    void temperature_data()
    {
        QTest::addColumn<int>("scroll");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("caption");
        // The correction is (scroll - 55) degrees in sixteenths as a signed 16-bit word, high byte
        // first: scroll 50 is -5 °C, -80 = 0xFFB0, giving FF and B0.
        QTest::newRow("-5") << 50 << "FF" << "B0" << "-5 °C";
        QTest::newRow("-3") << 52 << "FF" << "D0" << "-3 °C";
        QTest::newRow("0") << 55 << "00" << "00" << "0 °C";
        QTest::newRow("+5") << 60 << "00" << "50" << "5 °C";
    }
    void temperature()
    {
        QFETCH(int, scroll);
        QFETCH(QString, high);
        QFETCH(QString, low);
        QFETCH(QString, caption);
        const TemperatureBytes t = temperatureBytes(scroll);
        QCOMPARE(char(t.high), byteOf(high));
        QCOMPARE(char(t.low), byteOf(low));
        // Positive captions carry no plus sign: scroll 60 reads "5 °C".
        QCOMPARE(correctionCaption(scroll), caption);
    }

    void readCorrection_data()
    {
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("low");
        QTest::addColumn<int>("scroll");
        // Decoding divides the word by 16 and rounds ties on the scroll position to even: 0x0008
        // is +0.5 °C, scroll 55.5, which goes to 56; 0x0018 is +1.5 °C, scroll 56.5, which also
        // goes to 56.
        QTest::newRow("half a degree rounds to even 56") << "00" << "08" << 56;
        QTest::newRow("one and a half rounds to even 56") << "00" << "18" << 56;
        QTest::newRow("-3") << "FF" << "D0" << 52;
        QTest::newRow("+5") << "00" << "50" << 60;
        QTest::newRow("0") << "00" << "00" << 55;
        QTest::newRow("-5") << "FF" << "B0" << 50;
        // The same at or below zero: 0xFFF8 is -0.5 °C, scroll 54.5, giving 54; 0xFFE8 is -1.5 °C,
        // scroll 53.5, also 54.
        QTest::newRow("-half rounds to even 54") << "FF" << "F8" << 54;
        QTest::newRow("-1.5 rounds to even 54") << "FF" << "E8" << 54;
        // 0x0007 is 7/16 °C, scroll 55.4375, not a tie, so it rounds down to 55.
        QTest::newRow("just below a tie") << "00" << "07" << 55;
    }
    void readCorrection()
    {
        QFETCH(QString, high);
        QFETCH(QString, low);
        QFETCH(int, scroll);
        // Only the two correction bytes are changed, so a failure points at the correction
        // decoding alone.
        QByteArray bytes = kPreset1Reply;
        bytes[21] = byteOf(high);
        bytes[22] = byteOf(low);
        const DecodedRecord r = decodeRecord(bytes);
        QVERIFY(r.valid);
        QVERIFY(r.rejected.isEmpty());
        QCOMPARE(r.state.scroll, scroll);
    }

    void signature_data()
    {
        QTest::addColumn<QString>("c0");
        QTest::addColumn<QString>("c1");
        QTest::addColumn<QString>("c2");
        QTest::addColumn<bool>("valid");
        // Each of the three signature bytes is compared exactly: changing any single one, such as
        // 5A to 7A, makes the record invalid.
        QTest::newRow("Z O R") << "5A" << "4F" << "52" << true;
        QTest::newRow("z O R") << "7A" << "4F" << "52" << false;
        QTest::newRow("Z o R") << "5A" << "6F" << "52" << false;
        QTest::newRow("Z O r") << "5A" << "4F" << "72" << false;
        QTest::newRow("read command left in byte 0") << "11" << "4F" << "52" << false;
        // An all-FF or all-00 head must also fail, so a reply that carries no record is never
        // decoded as one.
        QTest::newRow("blank EEPROM") << "FF" << "FF" << "FF" << false;
        QTest::newRow("time-out zeros") << "00" << "00" << "00" << false;
    }
    void signature()
    {
        QFETCH(QString, c0);
        QFETCH(QString, c1);
        QFETCH(QString, c2);
        QFETCH(bool, valid);
        QByteArray bytes = kPreset1Reply;
        bytes[0] = byteOf(c0);
        bytes[1] = byteOf(c1);
        bytes[2] = byteOf(c2);
        const DecodedRecord r = decodeRecord(bytes);
        QCOMPARE(r.valid, valid);
        // An invalid reply gives the cleared state in full, not the fields that happen to parse.
        if (!valid)
            QCOMPARE(r.state, ConfigState::cleared());
    }

    void characterMode_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<CharMode>("mode");
        // Only 00 in byte 15 decodes as Numeric and any other value as Alphanumeric, so a state
        // written with Neither (written as 01) reads back as Alphanumeric.
        QTest::newRow("00") << "00" << CharMode::Numeric;
        QTest::newRow("01") << "01" << CharMode::Alphanumeric;
        QTest::newRow("02") << "02" << CharMode::Alphanumeric;
        QTest::newRow("FF") << "FF" << CharMode::Alphanumeric;
    }
    void characterMode()
    {
        QFETCH(QString, cell);
        QFETCH(CharMode, mode);
        QByteArray bytes = kPreset1Reply;
        bytes[15] = byteOf(cell);
        QCOMPARE(decodeRecord(bytes).state.charMode, mode);
    }

    void sleepMask_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("ticked");
        // Only the low seven bits of byte 20 are boxes: bit 7 is dropped, so 0x80 ticks none and
        // 0xFF ticks the same boxes as 0x7F.
        QTest::newRow("7F ticks all") << "7F" << 0x7F;
        QTest::newRow("80 ticks none") << "80" << 0;
        QTest::newRow("FF: bit 7 ignored") << "FF" << 0x7F;
        QTest::newRow("0A: boxes 1 and 3") << "0A" << 0x0A;
    }
    void sleepMask()
    {
        QFETCH(QString, cell);
        QFETCH(int, ticked);
        QByteArray bytes = kPreset1Reply;
        bytes[20] = byteOf(cell);
        QCOMPARE(int(decodeRecord(bytes).state.sleepMask()), ticked);
    }

    void wholeRecord()
    {
        // Together with writtenRecordOfPreset1 this shows that writing preset1Numeric() and
        // reading it back gives the same state.
        const DecodedRecord r = decodeRecord(kPreset1Reply);
        QVERIFY(r.valid);
        QVERIFY(r.rejected.isEmpty());
        QCOMPARE(r.state, preset1Numeric());
    }

    void lastRowOfEveryList()
    {
        // Every field holds its list's last row: protocol 5 of 6 rows, address 0x63 = 99, speed 8,
        // formats 0x25 = 37; the correction 0x0050 is +5 °C, scroll 60.
        const DecodedRecord r =
            decodeRecord(readBytes("5A 4F 52 05 63 02 06 08 01 04 01 02 02 02 05 01 25 25 25 25 7F 00 50 06"));
        QVERIFY(r.rejected.isEmpty());
        // configListAt(i) gives the list at position i in ConfigList order, so the row read plus
        // one must equal that list's row count.
        for (int i = 0; i < kConfigListCount; ++i)
            QCOMPARE(r.state.index[std::size_t(i)] + 1, int(configListEntries(configListAt(i)).size()));
    }

    void outOfRangeFieldsStayCleared()
    {
        // Four fields are pushed out of range while the rest stay valid: speed 9 past rows 0 to 8,
        // format 1 0x26 past rows 0 to 37, the correction 0x0100 = 256 sixteenths, scroll 71, and
        // the alternation 0xFF.
        QByteArray bytes = kPreset1Reply;
        bytes[7] = char(0x09);  // speed: 9 rows only
        bytes[16] = char(0x26); // format 1: 38 rows, 0x26 = 38
        bytes[21] = char(0x01); // +16 °C
        bytes[22] = char(0x00);
        bytes[23] = char(0xFF); // alternation
        const DecodedRecord r = decodeRecord(bytes);
        // Out-of-range fields do not make the record invalid; they are reported and set back.
        QVERIFY(r.valid);

        // Each rejected field takes its cleared value, row 0 or scroll 55, while every other field
        // keeps what the reply says.
        ConfigState expected = preset1Numeric();
        expected[ConfigList::Vitesse] = 0;
        expected[ConfigList::F1] = 0;
        expected.scroll = 55;
        expected[ConfigList::TimeVeille] = 0;
        QCOMPARE(r.state, expected);

        // One entry per rejected field, in record order here, giving its identifier, its caption
        // and the raw bytes in hex; the correction shows both of its bytes, "01 00".
        const QList<RejectedField> rejected{
            {QStringLiteral("SEL_VITESSE"), QStringLiteral("Vitesse"), QStringLiteral("09")},
            {QStringLiteral("SEL_F1"), QStringLiteral("Format 1"), QStringLiteral("26")},
            {QStringLiteral("HScroll2"), QStringLiteral("Décalage"), QStringLiteral("01 00")},
            {QStringLiteral("SEL_TIMEVEILLE"), QStringLiteral("Alternance"), QStringLiteral("FF")},
        };
        QCOMPARE(r.rejected, rejected);
        // Each field appears in the message as "caption (identifier) = bytes".
        const QString message = rejectedFieldsMessage(r.rejected);
        QVERIFY(message.contains(QStringLiteral("Vitesse (SEL_VITESSE) = 09")));
        QVERIFY(message.contains(QStringLiteral("Décalage (HScroll2) = 01 00")));
    }

    void correctionJustOutsideTheBar_data()
    {
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("low");
        QTest::addColumn<bool>("shown");
        // 0x58 is 88 sixteenths, +5.5 °C, scroll 60.5, a tie that goes to even 60, which is
        // accepted; 0x59 gives 60.5625, which rounds to 61 and is rejected, so the accepted
        // positions end at 60.
        QTest::newRow("+88 is a tie to 60") << "00" << "58" << true;
        QTest::newRow("+89 rounds to 61") << "00" << "59" << false;
        // At the low end 0xFFA8 is -5.5 °C, scroll 49.5, a tie to 50, which is accepted; 0xFFA7
        // rounds to 49 and is rejected.
        QTest::newRow("-88 is a tie to 50") << "FF" << "A8" << true;
        QTest::newRow("-89 rounds to 49") << "FF" << "A7" << false;
        // The extreme words, -2048 °C and just under +2048 °C, must be rejected like any other
        // out-of-range value, with no overflow in the arithmetic.
        QTest::newRow("most negative word") << "80" << "00" << false;
        QTest::newRow("largest word") << "7F" << "FF" << false;
    }
    void correctionJustOutsideTheBar()
    {
        QFETCH(QString, high);
        QFETCH(QString, low);
        QFETCH(bool, shown);
        QByteArray bytes = kPreset1Reply;
        bytes[21] = byteOf(high);
        bytes[22] = byteOf(low);
        const DecodedRecord r = decodeRecord(bytes);
        QCOMPARE(r.rejected.isEmpty(), shown);
        // Whether the correction is accepted or not, the scroll kept always lies within the bar's
        // range.
        QVERIFY(r.state.scroll >= kScrollMin && r.state.scroll <= kScrollMax);
    }

    void shortReply()
    {
        // Fewer bytes than a record: the missing ones read 0.
        const DecodedRecord r = decodeRecord(readBytes("5A 4F 52 02 07"));
        // Five bytes still carry the whole signature, so the record is valid: protocol 2 and
        // address 7 are read, while byte 15 reads 0 (Numeric) and the correction 0x0000 reads 55.
        QVERIFY(r.valid);
        QVERIFY(r.rejected.isEmpty());
        QCOMPARE(r.state[ConfigList::Proto], 2);
        QCOMPARE(r.state[ConfigList::Adr], 7);
        QCOMPARE(r.state[ConfigList::Rep], 0);
        QCOMPARE(r.state.charMode, CharMode::Numeric);
        QCOMPARE(r.state.scroll, 55);
    }
};

// QTEST_GUILESS_MAIN writes main() with a QCoreApplication, and the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstConfigModel)
#include "tst_config_model.moc"
