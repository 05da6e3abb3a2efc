// Stands for a screen reader in the start-up bench: on the accessibility bus it asks the registry
// for the object, window and focus events, as a real one does, and takes every event it is sent.
// Without a listener the bridge sends no event at all, and a bench would not see their cost.
// On SIGTERM it prints how many events the runs sent: "events x runs", one run per bus name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMap>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
int g_stopPipe[2];

class Counter : public QObject {
    Q_OBJECT
public:
    QMap<QString, int> bySender;
public slots:
    void event(const QDBusMessage &m) { ++bySender[m.service()]; }
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"));
    const QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
    if (!address.isValid()) {
        std::fprintf(stderr, "screen_reader: no accessibility bus: %s\n", qPrintable(address.error().message()));
        return 1;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("a11y"));
    Counter counter;
    for (const char *iface : {"org.a11y.atspi.Event.Object", "org.a11y.atspi.Event.Window", "org.a11y.atspi.Event.Focus"})
        bus.connect(QString(), QString(), QString::fromLatin1(iface), QString(), &counter, SLOT(event(QDBusMessage)));
    QDBusInterface registry(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                            QStringLiteral("org.a11y.atspi.Registry"), bus);
    for (const char *e : {"object:", "window:", "focus:"}) {
        const QDBusMessage r = registry.call(QStringLiteral("RegisterEvent"), QString::fromLatin1(e));
        if (r.type() == QDBusMessage::ErrorMessage) {
            std::fprintf(stderr, "screen_reader: %s\n", qPrintable(r.errorMessage()));
            return 1;
        }
    }
    if (pipe(g_stopPipe) != 0)
        return 1;
    std::signal(SIGTERM, [](int) { (void)!write(g_stopPipe[1], "x", 1); });
    QSocketNotifier stop(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::printf("screen_reader: listening\n");
    std::fflush(stdout);
    app.exec();
    QMap<int, int> runsByCount;
    for (int n : counter.bySender)
        ++runsByCount[n];
    std::printf("screen_reader: events sent by a run (events x runs):");
    for (auto it = runsByCount.cbegin(); it != runsByCount.cend(); ++it)
        std::printf(" %dx%d", it.key(), it.value());
    std::printf("\n");
    return 0;
}

#include "screen_reader.moc"
