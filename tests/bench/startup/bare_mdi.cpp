// The floor for start-up: a bare Qt 6 MDI main window, measured like velor-config
// (from process start to the first expose of the main window).
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMdiArea>
#include <QWindow>

#include <cstdio>

namespace {
class ExposeProbe : public QObject {
public:
    explicit ExposeProbe(QElapsedTimer &t) : m_t(t) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && !m_done) {
            m_done = true;
            std::printf("shown %lld\n", static_cast<long long>(m_t.elapsed()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        return false;
    }

private:
    QElapsedTimer &m_t;
    bool m_done = false;
};
} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QMainWindow w;
    w.setCentralWidget(new QMdiArea);
    w.setWindowTitle(QStringLiteral("bare MDI"));
    w.resize(1100, 760);
    w.show();
    ExposeProbe probe(sinceStart);
    w.windowHandle()->installEventFilter(&probe);
    return app.exec();
}
