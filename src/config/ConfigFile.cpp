/*
 * Describes each field of the display configuration, writes and reads configuration files, and
 * compares two configurations field by field. ConfigField::all fixes one list of fields in record
 * byte order. encode walks that list to write one "name = value" line per field, then the record
 * from recordToWrite. decode rebuilds a ConfigState from the named fields only, then recomputes
 * the record from that state and requires the record line to match it byte for byte. Encoding and
 * comparison both pass the state through asProgrammed first, so a list with no selection counts as
 * its first row.
 */
#include "config/ConfigFile.h"

#include "config/ConfigRecord.h"
#include "platform/Cp1252.h"
#include "platform/Hex.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <velor/Version.h>

#include <algorithm>

namespace velor {

// ------------------------------------------------------------------------------ fields

QString ConfigField::name() const
{
    switch (kind) {
    case Kind::List: return configListName(list);
    case Kind::CharMode: return QStringLiteral("But_ALPHA_NUM");
    case Kind::SleepScreen: return QStringLiteral("Check1(%1)").arg(sleepScreen);
    case Kind::Scroll: return QStringLiteral("HScroll2");
    }
    return QString();
}

QString ConfigField::title() const
{
    switch (kind) {
    case Kind::List: return configListTitle(list);
    case Kind::CharMode: return QStringLiteral("Mode");
    case Kind::SleepScreen: return sleepScreenCaption(sleepScreen);
    case Kind::Scroll: return QStringLiteral("Décalage");
    }
    return QString();
}

int ConfigField::value(const ConfigState &s) const
{
    switch (kind) {
    // The state's row as held, before asProgrammed clamps a negative one to 0.
    case Kind::List: return s[list];
    // Any mode other than Numeric, Neither included, gives 1, which matches what asProgrammed
    // sends.
    case Kind::CharMode: return s.charMode == CharMode::Numeric ? 0 : 1;
    case Kind::SleepScreen: return s.sleepScreen[std::size_t(sleepScreen)] ? 1 : 0;
    case Kind::Scroll: return s.scroll;
    }
    return 0;
}

// No range check here: decode tests v against minimum and maximum before calling.
void ConfigField::setValue(ConfigState &s, int v) const
{
    switch (kind) {
    case Kind::List: s[list] = v; break;
    case Kind::CharMode: s.charMode = v == 0 ? CharMode::Numeric : CharMode::Alphanumeric; break;
    case Kind::SleepScreen: s.sleepScreen[std::size_t(sleepScreen)] = v != 0; break;
    case Kind::Scroll: s.scroll = v; break;
    }
}

int ConfigField::minimum() const
{
    return kind == Kind::Scroll ? kScrollMin : 0;
}

int ConfigField::maximum() const
{
    switch (kind) {
    // The list's highest row, so the protocol list, with six entries, accepts 0 to 5.
    case Kind::List: return int(configListEntries(list).size()) - 1;
    case Kind::CharMode:
    case Kind::SleepScreen: return 1;
    case Kind::Scroll: return kScrollMax;
    }
    return 0;
}

QString ConfigField::valueText(int v) const
{
    switch (kind) {
    // Trailing blanks are cut, so "DUMB " shows as "DUMB". An all-blank entry shows as "(vide)",
    // and so does a row outside the list, negative included, because configListEntry then returns
    // an empty string.
    case Kind::List: {
        const QString entry = configListEntry(list, v);
        int end = int(entry.size());
        while (end > 0 && entry.at(end - 1).isSpace())
            --end;
        return end == 0 ? QStringLiteral("(vide)") : entry.left(end);
    }
    case Kind::CharMode: return v == 0 ? QStringLiteral("Numérique") : QStringLiteral("Alphanumérique");
    case Kind::SleepScreen: return v ? QStringLiteral("coché") : QStringLiteral("non coché");
    case Kind::Scroll: return correctionCaption(v);
    }
    return QString();
}

const QList<ConfigField> &ConfigField::all()
{
    // Built once on first use. The order is the record's: the twelve lists Proto..Timeout, the
    // mode, F1..F4, the seven boxes, the scroll bar, then TimeVeille, 26 fields in all.
    // recordByteOwner indexes into this order.
    static const QList<ConfigField> fields = [] {
        QList<ConfigField> f;
        auto list = [&f](ConfigList l) { f.append({Kind::List, l, 0}); };
        for (int i = configListIndex(ConfigList::Proto); i <= configListIndex(ConfigList::Timeout); ++i)
            list(configListAt(i));
        // Non-list kinds carry Proto and 0 as filler; the defaulted equality compares these
        // members too.
        f.append({Kind::CharMode, ConfigList::Proto, 0});
        for (ConfigList l : {ConfigList::F1, ConfigList::F2, ConfigList::F3, ConfigList::F4})
            list(l);
        for (int i = 0; i < kSleepScreenCount; ++i)
            f.append({Kind::SleepScreen, ConfigList::Proto, i});
        f.append({Kind::Scroll, ConfigList::Proto, 0});
        list(ConfigList::TimeVeille);
        return f;
    }();
    return fields;
}

// ------------------------------------------------------------------------------ file

namespace ConfigFile {

namespace {

const QString kVersionName = QStringLiteral("version");
const QString kRecordName = QStringLiteral("record");
constexpr int kNameWidth = 15;
constexpr int kValueWidth = 5;

// Which fields a record byte carries, for the message about a record that disagrees.
QString recordByteOwner(int k)
{
    if (k < 3)
        return QStringLiteral("la signature ZOR");
    if (k == 20)
        return QStringLiteral("Check1(0) à Check1(6)");
    if (k == 21 || k == 22)
        return QStringLiteral("HScroll2");
    // One byte per field for the others, in the record's order.
    const QList<ConfigField> &f = ConfigField::all();
    // Bytes 3..19 map to fields 0..16: byte 15 goes to the mode at field 12, and bytes 16..19 go
    // to F1..F4. Byte 23 maps to the last field, TimeVeille.
    const int at = k < 20 ? k - 3 : int(f.size()) - 1;
    return f.at(at).name();
}

// Pads the name to 15 columns and, when a comment follows, the value to 5, so "=" and "#" line up;
// leftJustified does not truncate longer text. For example SEL_PROTO with value 1 gives "SEL_PROTO
// = 1      # TANDRIS".
QString line(const QString &name, const QString &value, const QString &comment = QString())
{
    const QString text = name.leftJustified(kNameWidth) + QStringLiteral("= ");
    if (comment.isEmpty())
        return text + value;
    return text + value.leftJustified(kValueWidth) + QStringLiteral("  # ") + comment;
}

ReadResult failure(int lineNumber, const QString &message)
{
    ReadResult r;
    r.line = lineNumber;
    r.message = lineNumber > 0 ? QStringLiteral("Ligne %1 : %2").arg(lineNumber).arg(message) : message;
    return r;
}

} // namespace

QString filter() { return QStringLiteral("Configuration d'afficheur (*.cfg *.CFG)"); }
QString suffix() { return QStringLiteral("cfg"); }

ConfigState asProgrammed(const ConfigState &state)
{
    // Negative list indexes become row 0, and a mode with neither item becomes Alphanumeric; other
    // values pass unchanged.
    ConfigState s = state;
    for (int &index : s.index)
        index = std::max(index, 0);
    if (s.charMode == CharMode::Neither)
        s.charMode = CharMode::Alphanumeric;
    return s;
}

QByteArray encode(const ConfigState &state)
{
    // Written values are the programmed ones, so the field lines and the record line come from one
    // state and agree, as decode requires.
    const ConfigState s = asProgrammed(state);
    QStringList lines{
        QStringLiteral("# Configuration d'afficheur VELOR SÉRIE (velor-config %1)").arg(QStringLiteral(VELOR_VERSION_STRING)),
        QStringLiteral("# Une ligne par champ : nom = valeur (le rang dans la liste), ce que montre l'onglet en commentaire."),
        QStringLiteral("# record : les 24 octets de l'EEPROM tels que la programmation les écrit."),
        line(kVersionName, QString::number(kVersion)),
    };
    for (const ConfigField &f : ConfigField::all()) {
        const int v = f.value(s);
        // A box is named by its caption; a list's entry speaks for itself.
        const QString comment = f.kind == ConfigField::Kind::SleepScreen ? f.title() + QStringLiteral(" : ") + f.valueText(v)
                                                                         : f.valueText(v);
        lines.append(line(f.name(), QString::number(v), comment));
    }
    // Two-digit hex bytes separated by spaces, from the same normalised state as the field lines.
    lines.append(line(kRecordName, hex::list(recordToWrite(s), QLatin1Char(' ')).trimmed()));
    // Joined with CR LF, including after the last line, then encoded as Windows-1252 for the
    // accented header and comments.
    return Cp1252::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

ReadResult decode(const QByteArray &in)
{
    // An editor's byte-order mark: UTF-8 reads like the file's own text (names and values are
    // ASCII, comments are not read); UTF-16 would be refused for its NUL bytes without a reason.
    QByteArray bytes = in.startsWith("\xEF\xBB\xBF") ? in.mid(3) : in;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return failure(0, QStringLiteral("Fichier en UTF-16 : enregistrez-le en Windows-1252 ou en UTF-8."));
    // A NUL byte anywhere, even inside a comment, refuses the file.
    if (bytes.contains('\0'))
        return failure(0, QStringLiteral("Ce n'est pas un fichier texte (octets nuls)."));
    // At most six digits and no sign, so toInt cannot overflow, and a "-" fails the format check.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,6}$"));
    // Pairs of hex digits separated by single spaces. The length check below fixes their count:
    // kRecordLength pairs take kRecordLength*3-1 characters, so 24 pairs take 71.
    static const QRegularExpression hexBytes(QStringLiteral("^[0-9A-Fa-f]{2}( [0-9A-Fa-f]{2})*$"));

    QHash<QString, int> fieldIndex;
    const QList<ConfigField> &fields = ConfigField::all();
    for (int i = 0; i < fields.size(); ++i)
        fieldIndex.insert(fields[i].name(), i);

    // Fields the file leaves out would stay cleared, but the checks after the loop refuse such a
    // file.
    ConfigState state = ConfigState::cleared();
    QHash<QString, int> seenAt; // name -> line
    QByteArray record;
    int recordLine = 0;
    int lineNumber = 0;
    // Lines end in CR LF, LF or a lone CR, as the button files' do.
    bytes.replace("\r\n", "\n").replace('\r', '\n');
    const QList<QByteArray> rawLines = bytes.split('\n');
    // raw is a copy, so truncating it at a comment leaves rawLines untouched.
    for (QByteArray raw : rawLines) {
        ++lineNumber;
        // Only the part before a comment is read; a comment may hold any bytes.
        if (const qsizetype hash = raw.indexOf('#'); hash >= 0)
            raw.truncate(hash);
        // Decoded only after the comment is cut, then trimmed, so blank and comment-only lines are
        // skipped.
        const QString text = Cp1252::decode(raw).trimmed();
        if (text.isEmpty())
            continue;
        // The name ends at the first "="; anything after it, later "=" included, is the value.
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (eq < 0)
            return failure(lineNumber, QStringLiteral("« %1 » n'est pas de la forme nom = valeur.").arg(text));
        const QString name = text.left(eq).trimmed();
        const QString value = text.mid(eq + 1).trimmed();

        // This check runs before the first-line check and covers version and record too, so either
        // one given twice is refused.
        if (const auto before = seenAt.constFind(name); before != seenAt.constEnd())
            return failure(lineNumber, QStringLiteral("%1 est déjà donné ligne %2.").arg(name).arg(*before));
        // seenAt is empty only before the first accepted line, so the first non-blank line must be
        // version.
        if (seenAt.isEmpty() && name != kVersionName)
            return failure(lineNumber, QStringLiteral("la première ligne doit être « version = %1 ».").arg(kVersion));
        seenAt.insert(name, lineNumber);

        if (name == kVersionName) {
            if (value != QString::number(kVersion))
                return failure(lineNumber, QStringLiteral("version « %1 » inconnue : ce programme lit la version %2.")
                                               .arg(value).arg(kVersion));
            continue;
        }
        if (name == kRecordName) {
            if (!hexBytes.match(value).hasMatch() || value.size() != kRecordLength * 3 - 1)
                return failure(lineNumber, QStringLiteral("record doit donner %1 octets en hexadécimal, deux chiffres "
                                                          "chacun, séparés par une espace.").arg(kRecordLength));
            // fromHex skips the spaces, leaving exactly kRecordLength bytes.
            record = QByteArray::fromHex(value.toLatin1());
            // recordLine also records that a record was seen; 0 means none, since lines count from
            // 1.
            recordLine = lineNumber;
            continue;
        }
        const auto field = fieldIndex.constFind(name);
        if (field == fieldIndex.constEnd())
            return failure(lineNumber, QStringLiteral("champ inconnu « %1 ».").arg(name));
        const ConfigField &f = fields[*field];
        // A value that fails the format gets -1 only so it reaches the same refusal as an
        // out-of-range one.
        const bool isNumber = number.match(value).hasMatch();
        const int v = isNumber ? value.toInt() : -1;
        if (!isNumber || v < f.minimum() || v > f.maximum())
            return failure(lineNumber, QStringLiteral("%1 = %2 : la valeur doit être un nombre de %3 à %4.")
                                           .arg(name, value).arg(f.minimum()).arg(f.maximum()));
        f.setValue(state, v);
    }

    // Given the first-line check, version can be missing only when the file has no non-blank line.
    if (!seenAt.contains(kVersionName))
        return failure(0, QStringLiteral("Fichier vide : la ligne « version = %1 » manque.").arg(kVersion));
    // Every field of all() is required, whatever order the lines come in.
    for (const ConfigField &f : fields) {
        if (!seenAt.contains(f.name()))
            return failure(0, QStringLiteral("Fichier incomplet : le champ %1 (%2) manque.").arg(f.name(), f.title()));
    }
    if (recordLine == 0)
        return failure(0, QStringLiteral("Fichier incomplet : la ligne record manque."));
    // The bytes and the fields must say the same thing: a hand edit of one of them alone is
    // caught here rather than programmed.
    const QByteArray expected = recordToWrite(state);
    // The first differing byte is reported in hex with the field that owns it. For example, a
    // hand-edited SEL_PROTO line changes expected byte 3.
    for (int k = 0; k < kRecordLength; ++k) {
        if (record[k] != expected[k])
            return failure(recordLine, QStringLiteral("l'octet %1 de record vaut %2, or %3 donne %4 (en hexadécimal).")
                                           .arg(k)
                                           .arg(hex::twoDigits(quint8(record[k])), recordByteOwner(k),
                                                hex::twoDigits(quint8(expected[k]))));
    }
    // state is set only here, so every earlier return leaves the result not ok.
    ReadResult r;
    r.state = state;
    return r;
}

ReadResult read(const QString &path)
{
    QByteArray bytes;
    // Reading stops above kMaxBytes (64 KiB); SafeFile's reason becomes the message, with no line
    // number.
    if (const SafeFile::Result r = SafeFile::read(path, kMaxBytes, &bytes); !r)
        return failure(0, r.reason);
    return decode(bytes);
}

SafeFile::Result write(const QString &path, const ConfigState &state)
{
    return SafeFile::save(path, encode(state));
}

} // namespace ConfigFile

// ------------------------------------------------------------------------------ comparison

QString ConfigDifference::text() const
{
    return QStringLiteral("%1 (%2) : fichier %3, afficheur %4")
        .arg(field.title(), field.name(), field.valueText(fileValue), field.valueText(displayValue));
}

QList<ConfigDifference> compareConfigs(const ConfigState &file, const ConfigState &display)
{
    // Both sides are normalised, so an unselected list equals its first row and a mode with
    // neither item equals Alphanumeric. Differences come out in record order.
    const ConfigState a = ConfigFile::asProgrammed(file);
    const ConfigState b = ConfigFile::asProgrammed(display);
    QList<ConfigDifference> out;
    for (const ConfigField &f : ConfigField::all()) {
        if (f.value(a) != f.value(b))
            out.append({f, f.value(a), f.value(b)});
    }
    return out;
}

QString differencesMessage(const QList<ConfigDifference> &differences)
{
    if (differences.isEmpty())
        return QStringLiteral("Aucune différence : le fichier et l'afficheur lu ont la même configuration.");
    // Singular wording for one difference, a count for more.
    QString text = differences.size() == 1
                       ? QStringLiteral("1 différence entre le fichier et l'afficheur lu :")
                       : QStringLiteral("%1 différences entre le fichier et l'afficheur lu :").arg(differences.size());
    for (const ConfigDifference &d : differences)
        text += QStringLiteral("\n") + d.text();
    return text;
}

} // namespace velor
