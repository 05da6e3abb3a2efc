/*
 * Converts the display's EEPROM content to and from a flat byte image and keeps a file in step
 * with a display. encode writes the record, then, only when a screen is saved, a 12-byte header,
 * one code byte per cell and one blink byte per cell. decode checks that layout field by field.
 * load and save wrap these around SafeFile and put the path in front of any failure. EepromStore
 * calls save on every record or saved-screen change of its model and reports a failure through
 * saveFailed.
 */
#include "sim/EepromFile.h"

#include "platform/SafeFile.h"

#include <algorithm>

namespace velor::sim {

namespace {
const QByteArray kScreenMagic = QByteArrayLiteral("SCRN");
constexpr char kScreenVersion = 1;
// Twelve bytes in all, so a saved screen of 3 cells takes 12 + 3 + 3 = 18 bytes after the record.
constexpr int kScreenHeader = 4 + 1 + 1 + 3 + 1 + 2; // magic, version, format, LEDs, background, count
// Passed to SafeFile::read as its size limit (65536 bytes).
constexpr int kMaxFileSize = 1 << 16;
} // namespace

QByteArray EepromFile::encode(const EepromContent &content)
{
    // Pads a short record with 0xFF and cuts a long one, so the screen part always starts at the
    // offset decode reads from.
    QByteArray out = content.record.leftJustified(DisplayModel::RecordSize, char(0xFF), true);
    if (!content.saved)
        return out;
    const ScreenState &s = *content.saved;
    // The count is stored in two bytes, so at most 65535 cells are written and any beyond are left
    // out.
    const int count = int(qMin<qsizetype>(s.cells.size(), 0xFFFF));
    out += kScreenMagic;
    out += kScreenVersion;
    out += char(s.format);
    for (LedState led : s.leds)
        out += char(led);
    out += char(s.whiteBackground ? 1 : 0);
    out += char(count >> 8);
    out += char(count & 0xFF);
    // All codes come first, then all blink flags, which is why decode finds cell i's flag at
    // kScreenHeader + count + i.
    for (int i = 0; i < count; ++i)
        out += char(s.cells[i].code);
    for (int i = 0; i < count; ++i)
        out += char(s.cells[i].blink ? 1 : 0);
    return out;
}

std::optional<EepromContent> EepromFile::decode(const QByteArray &bytes, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<EepromContent> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (bytes.size() < DisplayModel::RecordSize)
        return fail(QStringLiteral("fichier EEPROM trop court (%1 octets, 24 attendus)").arg(bytes.size()));
    EepromContent c;
    c.record = bytes.left(DisplayModel::RecordSize);
    // Exactly the record size means no saved screen, and c.saved stays empty.
    if (bytes.size() == DisplayModel::RecordSize)
        return c;

    const QByteArray rest = bytes.mid(DisplayModel::RecordSize);
    // The header must be complete before rest[4] to rest[11] are indexed below.
    if (rest.size() < kScreenHeader || !rest.startsWith(kScreenMagic) || rest[4] != kScreenVersion)
        return fail(QStringLiteral("fichier EEPROM : données inconnues après les 24 octets"));
    ScreenState s;
    s.format = quint8(rest[5]);
    for (int i = 0; i < 3; ++i)
        s.leds[i] = LedState(quint8(rest[6 + i]));
    const quint8 background = quint8(rest[9]);
    const int count = (quint8(rest[10]) << 8) | quint8(rest[11]);
    const bool ledsOk = std::all_of(s.leds.begin(), s.leds.end(), [](LedState l) { return quint8(l) <= 2; });
    // The size must match exactly: with count 3 the rest must be 18 bytes, so trailing or missing
    // bytes are refused.
    if (s.format < 1 || s.format > 4 || !ledsOk || background > 1 || rest.size() != kScreenHeader + 2 * count)
        return fail(QStringLiteral("fichier EEPROM : écran sauvegardé illisible"));
    s.whiteBackground = background == 1;
    s.cells.resize(count);
    for (int i = 0; i < count; ++i) {
        const quint8 blink = quint8(rest[kScreenHeader + count + i]);
        if (blink > 1)
            return fail(QStringLiteral("fichier EEPROM : écran sauvegardé illisible"));
        s.cells[i] = Cell{quint8(rest[kScreenHeader + i]), blink == 1};
    }
    c.saved = s;
    return c;
}

std::optional<EepromContent> EepromFile::load(const QString &path, QString *error)
{
    QByteArray bytes;
    // A FIFO or a device given as the file is refused at once, never waited on.
    if (const SafeFile::Result r = SafeFile::read(path, kMaxFileSize, &bytes); !r) {
        if (error)
            *error = QStringLiteral("%1 : %2").arg(path, r.reason);
        return std::nullopt;
    }
    QString why;
    // decode writes into a local string so that the path can be put in front of its message.
    std::optional<EepromContent> c = decode(bytes, &why);
    if (!c && error)
        *error = QStringLiteral("%1 : %2").arg(path, why);
    return c;
}

bool EepromFile::save(const QString &path, const EepromContent &content, QString *error)
{
    if (const SafeFile::Result r = SafeFile::save(path, encode(content)); !r) {
        if (error)
            *error = QStringLiteral("%1 : %2").arg(path, r.reason);
        return false;
    }
    return true;
}

EepromStore::EepromStore(DisplayModel *model, const QString &path, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_path(path)
{
    // Either change rewrites the whole file through saveNow, so a failed write is only retried by
    // the next change or an explicit saveNow call.
    connect(model, &DisplayModel::recordChanged, this, &EepromStore::saveNow);
    connect(model, &DisplayModel::savedScreenChanged, this, &EepromStore::saveNow);
}

bool EepromStore::saveNow()
{
    QString error;
    if (EepromFile::save(m_path, EepromContent{m_model->record(), m_model->savedScreen()}, &error))
        return true;
    emit saveFailed(error);
    return false;
}

} // namespace velor::sim
