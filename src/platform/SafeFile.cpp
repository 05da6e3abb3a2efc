#include "platform/SafeFile.h"

#include "platform/SystemReasons.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <limits>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velor::SafeFile {

namespace {

Result failure(const QString &why) { return {false, frenchReason(why)}; }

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
    // Unbuffered: each write reaches the system, which then says why it failed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(file.errorString());
    // QSaveFile::commit() can report success when its last buffered write failed: write and
    // flush here so every failure is seen before the rename. A write cut short says nothing;
    // writing on makes the system tell why (no space, file too large).
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done != data.size() || !file.flush()) {
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                  : QStringLiteral("écriture incomplète");
        file.cancelWriting();
        file.commit();
        return failure(why);
    }
#ifdef Q_OS_UNIX
    // commit() syncs but ignores the result; a file system that allocates late (or a network
    // one) reports a full disk only here.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        const QString why = QString::fromLocal8Bit(strerror(errno));
        file.cancelWriting();
        file.commit();
        return failure(why);
    }
#endif
    if (!file.commit())
        return failure(file.errorString());
    return {};
}

namespace {

Result readRegular(const QString &path, qint64 maxBytes, bool wholeFile, QByteArray *data)
{
    const QFileInfo info(path);
    if (Result r = checkRegular(info, true); !r)
        return r;
    if (wholeFile && info.size() > maxBytes)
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
    QByteArray bytes = file.read(qMin(maxBytes, std::numeric_limits<qint64>::max() - 1) + 1);
    if (file.error() != QFileDevice::NoError)
        return failure(file.errorString());
    if (bytes.size() > maxBytes) {
        if (wholeFile) // it grew since the check
            return failure(QStringLiteral("fichier trop grand (au plus %1 octets)").arg(maxBytes));
        bytes.truncate(maxBytes);
    }
    if (data)
        *data = std::move(bytes);
    return {};
}

} // namespace

Result read(const QString &path, qint64 maxBytes, QByteArray *data)
{
    return readRegular(path, maxBytes, true, data);
}

Result readHead(const QString &path, qint64 maxBytes, QByteArray *data)
{
    return readRegular(path, maxBytes, false, data);
}

} // namespace velor::SafeFile
