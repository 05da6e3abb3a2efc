#include "console/ButtonFile.h"

#include "platform/Cp1252.h"

#include <QFile>
#include <QSaveFile>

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
                    return failure(result, Error::Read, QStringLiteral("illisible : ") + device.errorString());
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(ReadResult(), Error::OpenRead, QStringLiteral("introuvable ou illisible : ") + path);
    return read(file);
}

WriteResult write(const QString &path, const QStringList &captions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {Error::Create, QStringLiteral("impossible à créer : ") + path + QStringLiteral(" (")
                                   + file.errorString() + QLatin1Char(')')};
    const QByteArray bytes = encode(captions);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return {Error::Write, QStringLiteral("non enregistré : ") + path + QStringLiteral(" (") + file.errorString()
                                  + QLatin1Char(')')};
    return {};
}

} // namespace velor::ButtonFile
