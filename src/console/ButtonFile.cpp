/*
 * Reads and writes the eleven-line caption files. encode turns captions into Windows-1252 lines,
 * each ending in CR LF. read(QIODevice) splits the bytes into at most eleven lines and decodes
 * each from Windows-1252; it stops early on a read error, a NUL byte or an over-long line.
 * Alongside, it offers a UTF-8 reading of the same raw bytes. read(path) first loads at most
 * kMaxReadBytes through SafeFile into a buffer, and write hands encode's bytes to SafeFile::save.
 */
#include "console/ButtonFile.h"

#include "platform/Cp1252.h"
#include "platform/SafeFile.h"
#include "platform/SystemReasons.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QDir>

#include <algorithm>

namespace velor::ButtonFile {

QByteArray encode(const QStringList &captions)
{
    QByteArray out;
    // value(i) gives an empty caption past the list's end, so a short list still makes eleven
    // lines; captions after the eleventh are dropped.
    for (int i = 0; i < kLineCount; ++i) {
        out += Cp1252::encode(captions.value(i));
        out += "\r\n";
    }
    return out;
}

namespace {

ReadResult failure(ReadResult r, Error error, const QString &description)
{
    r.error = error;
    r.description = description;
    return r;
}

// Windows-1252 text with accents is almost never valid UTF-8; valid UTF-8 beyond ASCII is an
// editor's UTF-8 (or Windows-1252 that already holds "Ã©").
QStringList asUtf8(const QList<QByteArray> &raw)
{
    bool beyondAscii = false;
    QStringList out;
    for (const QByteArray &line : raw) {
        // A new decoder per line makes hasError speak for this line alone; one invalid line drops
        // the whole UTF-8 reading.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out.append(utf8(line));
        if (utf8.hasError())
            return {};
        beyondAscii = beyondAscii || std::any_of(line.begin(), line.end(), [](char c) { return quint8(c) >= 0x80; });
    }
    // Pure ASCII decodes the same either way, so no alternative is offered.
    return beyondAscii ? out : QStringList();
}

ReadResult withUtf8(ReadResult r, const QList<QByteArray> &raw)
{
    r.utf8Lines = asUtf8(raw);
    return r;
}

} // namespace

ReadResult read(QIODevice &device)
{
    ReadResult result;
    QList<QByteArray> raw;
    if (device.peek(3) == "\xEF\xBB\xBF")
        device.skip(3);
    for (int i = 0; i < kLineCount; ++i) {
        QByteArray line;
        bool started = false;
        for (;;) {
            char c = 0;
            if (!device.getChar(&c)) {
                // getChar failed before the end: a device error, not end of data.
                if (!device.atEnd())
                    return failure(result, Error::Read, QStringLiteral("illisible : ") + frenchReason(device.errorString()));
                // The data ended before this line's first byte; after seven whole lines this says
                // "7 ligne(s) sur 11", and those seven stay usable.
                if (!started)
                    return withUtf8(failure(result, Error::TooShort,
                                            QStringLiteral("incomplet : %1 ligne(s) sur %2").arg(i).arg(kLineCount)),
                                    raw);
                break; // last line without its line break
            }
            started = true;
            if (c == '\n')
                break;
            if (c == '\r') {
                // CR LF counts as one break; after a lone CR, the next byte is pushed back to
                // begin the next line.
                char next = 0;
                if (device.getChar(&next) && next != '\n')
                    device.ungetChar(next);
                break;
            }
            if (c == '\0')
                return failure(result, Error::Binary, QStringLiteral("non valide : ce n'est pas un fichier texte"));
            line.append(c);
            // Checked after appending, so a line of exactly kMaxLineBytes still passes.
            if (line.size() > kMaxLineBytes)
                return failure(result, Error::LineTooLong,
                               QStringLiteral("non valide : ligne %1 trop longue (plus de %2 caractères)")
                                   .arg(i + 1)
                                   .arg(kMaxLineBytes));
        }
        result.lines.append(Cp1252::decode(line));
        raw.append(line);
    }
    return withUtf8(result, raw);
}

ReadResult read(const QString &path)
{
    QByteArray bytes;
    if (const SafeFile::Result r = SafeFile::readHead(path, kMaxReadBytes, &bytes); !r)
        return failure(ReadResult(), Error::OpenRead,
                       QStringLiteral("illisible : ") + QDir::toNativeSeparators(path) + QStringLiteral(" (") + r.reason + QLatin1Char(')'));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ReadResult result = read(buffer);
    if (result.error != Error::None)
        result.description += QStringLiteral(" (") + path + QLatin1Char(')');
    return result;
}

WriteResult write(const QString &path, const QStringList &captions)
{
    if (const SafeFile::Result r = SafeFile::save(path, encode(captions)); !r)
        return {Error::Write,
                QStringLiteral("non enregistré : ") + QDir::toNativeSeparators(path) + QStringLiteral(" (") + r.reason + QLatin1Char(')')};
    return {};
}

} // namespace velor::ButtonFile
