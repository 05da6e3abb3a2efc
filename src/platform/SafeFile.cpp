#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velor::SafeFile {

namespace {

Result failure(const QString &why) { return {false, why}; }

// Non-regular files are refused before anything opens them: opening a FIFO blocks.
Result checkRegular(const QFileInfo &info, bool mustExist)
{
    if (!info.exists())
        return mustExist ? failure(QStringLiteral("le fichier n'existe pas")) : Result{};
    if (info.isDir())
        return failure(QStringLiteral("c'est un dossier, pas un fichier"));
    if (!info.isFile())
        return failure(QStringLiteral("ce n'est pas un fichier ordinaire"));
    return {};
}

} // namespace

Result save(const QString &path, const QByteArray &data)
{
    if (path.isEmpty())
        return failure(QStringLiteral("aucun nom de fichier"));
    if (Result r = checkRegular(QFileInfo(path), false); !r)
        return r;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    // QSaveFile::commit() can report success when its last buffered write failed: write and
    // flush here so every failure is seen before the rename.
    if (file.write(data) != data.size() || !file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit();
        return failure(why);
    }
    if (!file.commit())
        return failure(file.errorString());
    return {};
}

Result read(const QString &path, qint64 maxBytes, QByteArray *data)
{
    const QFileInfo info(path);
    if (Result r = checkRegular(info, true); !r)
        return r;
    if (info.size() > maxBytes)
        return failure(QStringLiteral("fichier trop grand (%1 octets, au plus %2)").arg(info.size()).arg(maxBytes));
    QFile file(path);
#ifdef Q_OS_UNIX
    // The name may have been replaced by a FIFO since the check: never block on open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failure(QString::fromLocal8Bit(strerror(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(QStringLiteral("ce n'est pas un fichier ordinaire"));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(file.errorString());
    }
#else
    if (!file.open(QIODevice::ReadOnly))
        return failure(file.errorString());
#endif
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return failure(file.errorString());
    if (bytes.size() > maxBytes)
        return failure(QStringLiteral("fichier trop grand (au plus %1 octets)").arg(maxBytes));
    if (data)
        *data = std::move(bytes);
    return {};
}

} // namespace velor::SafeFile
