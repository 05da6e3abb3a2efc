/*
 * Turns the raw-send text into bytes. Ordinary characters gather in a run that is encoded to
 * Windows-1252 when a <XX> byte or the end is reached. '<<' adds one '<', and any other '<' stops
 * the parse with an error.
 */
#include "links/RawText.h"

#include "platform/Cp1252.h"

namespace velor::RawText {

namespace {
bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}
} // namespace

Parsed parse(const QString &text)
{
    Parsed out;
    QString plain;
    auto flush = [&] {
        out.bytes += Cp1252::encode(plain);
        plain.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('<')) {
            plain += c;
            continue;
        }
        // The first '<' joins the plain run and the second is skipped, so "<<02>" sends the text
        // "<02>" rather than a byte.
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('<')) {
            plain += c;
            ++i;
            continue;
        }
        // The plain run is flushed first so the byte keeps its place in the output. For "<0D>",
        // 0x0D is added and i jumps to the '>'.
        if (i + 3 < text.size() && isHex(text.at(i + 1)) && isHex(text.at(i + 2)) && text.at(i + 3) == QLatin1Char('>')) {
            flush();
            out.bytes += char(text.mid(i + 1, 2).toUInt(nullptr, 16));
            i += 3;
            continue;
        }
        out.ok = false;
        // position is 0-based while the message shows it 1-based. The bytes are cleared so no
        // partial result is returned.
        out.position = i;
        out.error = QStringLiteral("Texte à envoyer mal formé à la position %1 : après « < » il faut deux chiffres "
                                   "hexadécimaux et « > » (par exemple <02>), ou « << » pour envoyer « < ».")
                        .arg(i + 1);
        out.bytes.clear();
        return out;
    }
    flush();
    return out;
}

QString help()
{
    return QStringLiteral("Texte envoyé par ENVOI sur la liaison sélectionnée. <XX> envoie l'octet de valeur "
                          "hexadécimale XX (<02> STX, <03> ETX, <0D> CR), << envoie « < ». Exemple : 01<02>AB<03>");
}

} // namespace velor::RawText
