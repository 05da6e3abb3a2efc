#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#else
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velor {

#ifdef Q_OS_WIN

namespace {

std::function<void()> *g_stopHandler = nullptr;
std::atomic<bool> g_stopped{false};

// Runs on a thread of the system's own: the event loop does the work.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    g_stopped = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { (*g_stopHandler)(); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

bool stopSignalled()
{
    return g_stopped;
}

// Ctrl-C, Ctrl-Break and the console window closing: the Windows counterparts of SIGINT and SIGTERM.
void onStopSignals(std::function<void()> handler)
{
    if (g_stopHandler)
        return;
    g_stopHandler = new std::function<void()>(std::move(handler));
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

#else

namespace {

int g_signalFds[2] = {-1, -1};
volatile std::sig_atomic_t g_stopped = 0;

void onSignal(int signal)
{
    if (g_stopped) {
        // Asked twice: whatever the program is doing, it ends now.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_stopped = 1;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalFds[1], &c, 1);
}

} // namespace

bool stopSignalled()
{
    return g_stopped != 0;
}

void onStopSignals(std::function<void()> handler)
{
    if (g_signalFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return;
    // A handler may only write a byte; the event loop reads it and does the work.
    QCoreApplication *app = QCoreApplication::instance();
    auto *n = new QSocketNotifier(g_signalFds[0], QSocketNotifier::Read, app);
    QObject::connect(n, &QSocketNotifier::activated, app, [handler = std::move(handler)] {
        char c;
        [[maybe_unused]] const ssize_t r = ::read(g_signalFds[0], &c, 1);
        handler();
    });
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

#endif

} // namespace velor
