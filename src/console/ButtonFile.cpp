#include "console/ButtonFile.h"

#include "platform/Cp1252.h"
#include "platform/SafeFile.h"
#include "platform/SystemReasons.h"

#include <QBuffer>

namespace velor::ButtonFile {

QByteArray encode(const QStringList &captions)
{
    QByteArray out;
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

} // namespace

ReadResult read(QIODevice &device)
{
    ReadResult result;
    for (int i = 0; i < kLineCount; ++i) {
        QByteArray line;
        bool started = false;
        for (;;) {
            char c = 0;
            if (!device.getChar(&c)) {
                if (!device.atEnd())
                    return failure(result, Error::Read, QStringLiteral("illisible : ") + frenchReason(device.errorString()));
                if (!started)
                    return failure(result, Error::TooShort,
                                   QStringLiteral("incomplet : %1 ligne(s) sur %2").arg(i).arg(kLineCount));
                break; // last line without its line break
            }
            started = true;
            if (c == '\n')
                break;
            if (c == '\r') {
                char next = 0;
                if (device.getChar(&next) && next != '\n')
                    device.ungetChar(next);
                break;
            }
            if (c == '\0')
                return failure(result, Error::Binary, QStringLiteral("non valide : ce n'est pas un fichier texte"));
            line.append(c);
            if (line.size() > kMaxLineBytes)
                return failure(result, Error::LineTooLong,
                               QStringLiteral("non valide : ligne %1 trop longue (plus de %2 caractères)")
                                   .arg(i + 1)
                                   .arg(kMaxLineBytes));
        }
        result.lines.append(Cp1252::decode(line));
    }
    return result;
}

ReadResult read(const QString &path)
{
    QByteArray bytes;
    if (const SafeFile::Result r = SafeFile::readHead(path, kMaxReadBytes, &bytes); !r)
        return failure(ReadResult(), Error::OpenRead,
                       QStringLiteral("illisible : ") + path + QStringLiteral(" (") + r.reason + QLatin1Char(')'));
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
                QStringLiteral("non enregistré : ") + path + QStringLiteral(" (") + r.reason + QLatin1Char(')')};
    return {};
}

} // namespace velor::ButtonFile
