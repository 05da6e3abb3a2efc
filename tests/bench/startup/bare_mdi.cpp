// The floor for start-up: a bare Qt 6 MDI main window, measured like velor-config
// (from process start to the first expose of the main window).
// With --with-text it also carries a menu and a status text. With --exit-when-painted the mark is
// taken once the first frame has been painted and handed to the display, not at the expose that
// asks for it: the floor for a start-up that ends with its windows on screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {
void report(const char *mark, const QElapsedTimer &t)
{
    std::printf("%s %lld\n", mark, static_cast<long long>(t.elapsed()));
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

class ExposeProbe : public QObject {
public:
    explicit ExposeProbe(QElapsedTimer &t) : m_t(t) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && !m_done) {
            m_done = true;
            report("shown", m_t);
        }
        return false;
    }

private:
    QElapsedTimer &m_t;
    bool m_done = false;
};

// The window paints and flushes its first frame while it handles its first expose; the mark
// follows right after.
class PaintProbe : public QObject {
public:
    explicit PaintProbe(QElapsedTimer &t) : m_t(t) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && !m_done) {
            m_done = true;
            QTimer::singleShot(0, this, [this] { report("painted", m_t); });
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
    PaintProbe paintProbe(sinceStart);
    if (app.arguments().contains(QStringLiteral("--exit-when-painted")))
        w.windowHandle()->installEventFilter(&paintProbe);
    else
        w.windowHandle()->installEventFilter(&probe);
    return app.exec();
}
