#pragma once

// Files that fail as real ones do: a write refused part-way (a full disk, seen through a file-size
// limit), and names that are not regular files (a FIFO that would block whoever opens it).
#include <QByteArray>
#include <QFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#endif

namespace velor::test {

#ifdef Q_OS_UNIX
// FIFOs, device nodes under /dev and per-process file-size limits: the cases made of them are Unix's.
constexpr bool kUnixFileFaults = true;

// While it lives, no file of this process may grow past `bytes`: a write beyond fails with
// EFBIG (SIGXFSZ ignored), as a full disk fails a write, after part of it went through.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_old;
        lower.rlim_cur = rlim_t(bytes);
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool isActive() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_ok = false;
};

// A code path that would block on a FIFO ends the test process instead of hanging it: the
// default action of SIGALRM kills it, and the test fails at once.
class HangGuard {
public:
    explicit HangGuard(unsigned seconds = 10) { ::alarm(seconds); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;
};

inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}
#else
// Windows has no FIFO in its file system and no file-size limit: those cases are left out there.
constexpr bool kUnixFileFaults = false;

class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64) {}
    bool isActive() const { return false; }
};

inline bool makeFifo(const QString &)
{
    return false;
}

// A code path that would block ends the test process instead of hanging it.
class HangGuard {
public:
    explicit HangGuard(unsigned seconds = 10)
        : m_watch([this, seconds] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_ended.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
                std::fputs("HangGuard: the code under test blocked\n", stderr);
                std::_Exit(1);
            }
        })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_watch.join();
    }
    HangGuard(const HangGuard &) = delete;
    HangGuard &operator=(const HangGuard &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_watch;
};
#endif

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace velor::test
