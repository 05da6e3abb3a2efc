// The floor for start-up: a bare Qt 6 MDI main window, measured like velor-config
// (from process start to the first expose of the main window).
// With --with-text it also carries a menu and a status text.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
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
    // --with-text: one menu and a status text, so the font stack is loaded as in any real tool.
    if (app.arguments().contains(QStringLiteral("--with-text"))) {
        w.menuBar()->addMenu(QStringLiteral("&Fichier"))->addAction(QStringLiteral("&Quitter"));
        w.statusBar()->showMessage(QStringLiteral("Prêt."));
    }
    w.setWindowTitle(QStringLiteral("bare MDI"));
    w.resize(1100, 760);
    w.show();
    ExposeProbe probe(sinceStart);
    w.windowHandle()->installEventFilter(&probe);
    return app.exec();
}
