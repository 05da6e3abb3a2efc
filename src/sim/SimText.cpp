/*
 * Turns simulator data into French text for the window and the logs: a configuration record
 * becomes label and value rows, and frames, HID reports, LED and buzzer states become short lines.
 * Every enumerated byte goes through pick, so an unknown value shows as its number instead of
 * failing.
 */
#include "sim/SimText.h"

#include <QStringList>

namespace velor::sim {

namespace {

QString pick(const QStringList &names, int index)
{
    // Indexes out of range, negative ones too, show as "? (n)": 9 in a six-entry list gives "?
    // (9)".
    return index >= 0 && index < names.size() ? names.at(index) : QStringLiteral("? (%1)").arg(index);
}

QString allowText(int v)
{
    return pick({QStringLiteral("—"), QStringLiteral("Autoriser"), QStringLiteral("Interdire")}, v);
}

QString formatText(int entry)
{
    // Entries above 37 are not looked up and show as unknown; an entry the model maps to no
    // geometry shows as none, 1x20.
    if (entry > 37)
        return QStringLiteral("? (%1)").arg(entry);
    const std::optional<ScreenGeometry> g = DisplayModel::formatOfEntry(entry);
    if (!g)
        return QStringLiteral("%1 : aucun (1x20)").arg(entry);
    return QStringLiteral("%1 : %2x%3").arg(entry).arg(g->rows).arg(g->columns);
}

} // namespace

QList<QPair<QString, QString>> describeRecord(const QByteArray &record)
{
    QList<QPair<QString, QString>> rows;
    // A record of any other size yields no rows at all.
    if (record.size() != DisplayModel::RecordSize)
        return rows;
    // Reads byte i as 0 to 255, so high bytes never turn negative.
    auto b = [&record](int i) { return int(quint8(record.at(i))); };
    // When the signature check fails, the first three bytes are shown in hex.
    rows.append({QStringLiteral("Signature"),
                 DisplayModel::isValidRecord(record) ? QStringLiteral("ZOR (valide)")
                                                     : QStringLiteral("%1 (non valide)").arg(hexBytes(record.left(3)))});
    rows.append({QStringLiteral("Protocole"),
                 pick({QStringLiteral("—"), QStringLiteral("TANDRIS"), QStringLiteral("MODBUS RTU"),
                       QStringLiteral("MODBUS TCP"), QStringLiteral("DUMB"), QStringLiteral("SMS")}, b(3))});
    // 0 reads as no address, 1 to 99 as two digits (7 as 07), anything higher as unknown.
    rows.append({QStringLiteral("Adresse"), b(4) == 0 ? QStringLiteral("aucune")
                                            : b(4) <= 99 ? QStringLiteral("%1").arg(b(4), 2, 10, QLatin1Char('0'))
                                                         : QStringLiteral("? (%1)").arg(b(4))});
    rows.append({QStringLiteral("Réponse ACK/NAK"), allowText(b(5))});
    rows.append({QStringLiteral("Interface"),
                 pick({QStringLiteral("—"), QStringLiteral("RS 232"), QStringLiteral("RS 422 (4fils)"),
                       QStringLiteral("RS 485 (2fils)"), QStringLiteral("USB"), QStringLiteral("Passerelle TCP"),
                       QStringLiteral("GSM")}, b(6))});
    rows.append({QStringLiteral("Vitesse"),
                 pick({"1200", "2400", "4800", "9600", "19200", "28800", "38400", "57600", "115200"}, b(7))});
    rows.append({QStringLiteral("Bits de données"), pick({"7", "8"}, b(8))});
    rows.append({QStringLiteral("Parité"),
                 pick({QStringLiteral("sans"), QStringLiteral("impaire"), QStringLiteral("paire"),
                       QStringLiteral("mark"), QStringLiteral("space")}, b(9))});
    rows.append({QStringLiteral("Bits de stop"), pick({"1", "2"}, b(10))});
    rows.append({QStringLiteral("Écran de configuration"), allowText(b(11))});
    rows.append({QStringLiteral("Écran de présentation"), allowText(b(12))});
    rows.append({QStringLiteral("Sauvegarde"), allowText(b(13))});
    rows.append({QStringLiteral("Timeout"),
                 pick({QStringLiteral("—"), QStringLiteral("non"), QStringLiteral("5 s"), QStringLiteral("30 s"),
                       QStringLiteral("1 min"), QStringLiteral("4 min")}, b(14))});
    rows.append({QStringLiteral("Mode caractères"),
                 b(15) == 0 ? QStringLiteral("numérique") : QStringLiteral("alphanumérique")});
    // Bytes 16 to 19 hold the four formats, one byte each.
    for (int f = 0; f < 4; ++f)
        rows.append({QStringLiteral("Format %1").arg(f + 1), formatText(b(16 + f))});
    rows.append({QStringLiteral("Écrans de veille"), QStringLiteral("masque %1").arg(hexBytes(record.mid(20, 1)))});
    // Bytes 21 and 22 form a signed big-endian word in sixteenths of a degree: 00 28 is 40, shown
    // as 2.5 °C; FF F0 is -16, shown as -1 °C.
    const qint16 word = qint16((b(21) << 8) | b(22));
    rows.append({QStringLiteral("Correction température"),
                 QStringLiteral("%1 °C (%2)").arg(QString::number(word / 16.0), hexBytes(record.mid(21, 2)))});
    rows.append({QStringLiteral("Alternance"),
                 pick({QStringLiteral("—"), QStringLiteral("2 s"), QStringLiteral("4 s"), QStringLiteral("6 s"),
                       QStringLiteral("8 s"), QStringLiteral("10 s"), QStringLiteral("20 s")}, b(23))});
    return rows;
}

QString hexBytes(const QByteArray &bytes)
{
    // Upper-case hex with a space between bytes: 0a ff becomes "0A FF".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString frameLogLine(Link link, const QByteArray &frame, const QByteArray &reply)
{
    // Indexed by the Link value in this order; the received frame comes first, then the reply, or
    // a note when there was none.
    static const char *const names[] = {"série", "TCP", "HID"};
    return QStringLiteral("%1 ← %2   → %3")
        .arg(QString::fromUtf8(names[int(link)]), hexBytes(frame),
             reply.isEmpty() ? QStringLiteral("(pas de réponse)") : hexBytes(reply));
}

QString hidLogLine(const QByteArray &data, const QByteArray &answer)
{
    // Only the bytes that mean something: the command and, for frames, the counted chunk.
    qsizetype used = 2;
    // When the first byte is 0x05, the second counts the bytes shown, kept between 2 and the
    // report's size: a count of 10 in a 64-byte report shows 10 bytes. For 0x10 the command byte
    // and a whole record are shown; anything else shows two bytes, and left() never reads past the
    // end.
    if (!data.isEmpty() && data[0] == 0x05 && data.size() >= 2)
        used = qBound<qsizetype>(2, quint8(data[1]), data.size());
    else if (!data.isEmpty() && data[0] == 0x10)
        used = 1 + DisplayModel::RecordSize;
    return QStringLiteral("HID ← %1   → %2").arg(hexBytes(data.left(used)), hexBytes(answer));
}

QString ledStateText(LedState state)
{
    switch (state) {
    case LedState::On: return QStringLiteral("allumée");
    case LedState::Blinking: return QStringLiteral("clignotante");
    // Off and any value outside the enum fall through to the off text.
    case LedState::Off: break;
    }
    return QStringLiteral("éteinte");
}

QString buzzerStateText(BuzzerState state)
{
    switch (state) {
    case BuzzerState::On: return QStringLiteral("marche");
    case BuzzerState::Intermittent: return QStringLiteral("intermittent");
    // Off and any value outside the enum fall through to the stopped text.
    case BuzzerState::Off: break;
    }
    return QStringLiteral("arrêt");
}

} // namespace velor::sim
