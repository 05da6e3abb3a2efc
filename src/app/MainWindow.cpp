/*
 * Main window: an MDI area as the central widget, menus built from menuTree, and a status bar with
 * three panels. Menus and actions are kept by name in m_menus and m_actions, so the window
 * commands can be wired by name, and the window menu's list of child windows is rebuilt each time
 * it opens. The two right-hand panels show the time and date, refreshed by a single-shot timer
 * that is re-armed just after each minute. Closing the window is accepted at once and emits
 * closeRequested.
 */
#include "app/MainWindow.h"

#include "app/ImageList.h"
#include "app/LazyIcon.h"
#include "app/MenuTree.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace velor {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("PR"));
    m_images = new ImageList(this);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("PR_mdi"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);

    buildMenus();

    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // Panel 1 is a small row holding an icon and the text and takes the stretch, while panels 2
    // and 3 sit at the right as permanent widgets.
    auto *panel1 = new QWidget(bar);
    panel1->setObjectName(QStringLiteral("StatusBar1_Panel1"));
    auto *row = new QHBoxLayout(panel1);
    row->setContentsMargins(2, 0, 2, 0);
    m_panel1Icon = new QLabel(panel1);
    m_panel1Icon->setObjectName(QStringLiteral("StatusBar1_Panel1_Picture"));
    m_panels[0] = new QLabel(QStringLiteral("Connectez votre VELOR_RIVUR_ZIZEZA."), panel1);
    m_panels[0]->setObjectName(QStringLiteral("StatusBar1_Panel1_Text"));
    row->addWidget(m_panel1Icon);
    row->addWidget(m_panels[0], 1);
    bar->addWidget(panel1, 1);
    for (int i = 1; i < 3; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setAlignment(Qt::AlignCenter);
        m_panels[i]->setMinimumWidth(80);
        bar->addPermanentWidget(m_panels[i]);
    }

    m_clock = new QTimer(this);
    m_clock->setSingleShot(true);
    connect(m_clock, &QTimer::timeout, this, &MainWindow::refreshClock);
    // Called once now to fill in the time and date and start the timer; each call re-arms it.
    refreshClock();

    resize(1100, 760);
}

void MainWindow::useBuiltInIcon()
{
    // Each size is decoded when the window system or a window's frame first asks for it (the
    // window system asks for all of them as soon as the icon is set).
    setWindowIcon(lazyFileIcon({16, 24, 32, 48, 64},
                               [](int size) { return QStringLiteral(":/velor-config-%1.png").arg(size); }));
}

void MainWindow::useThemeIcon()
{
    // If the theme has no such icon, the current window icon is kept.
    const QIcon themed = QIcon::fromTheme(QStringLiteral("velor-config"));
    if (!themed.isNull())
        setWindowIcon(themed);
}

void MainWindow::buildMenus()
{
    // parents[L] holds the last submenu seen at level L; an entry at level L > 1 goes under
    // parents[L − 1] and level-1 entries go on the menu bar, so menuTree must list each submenu
    // before its entries.
    QMenu *parents[4] = {};
    for (const MenuEntry &e : menuTree()) {
        if (e.kind == MenuEntry::Kind::Separator) {
            parents[e.level - 1]->addSeparator();
        } else if (e.kind == MenuEntry::Kind::Submenu) {
            QMenu *m = e.level == 1 ? menuBar()->addMenu(e.caption) : parents[e.level - 1]->addMenu(e.caption);
            m->setObjectName(e.name);
            m->menuAction()->setObjectName(e.name);
            m->setEnabled(e.available);
            m_menus.insert(e.name, m);
            m_actions.insert(e.name, m->menuAction());
            parents[e.level] = m;
        } else {
            QAction *a = e.level == 1 ? menuBar()->addAction(e.caption) : parents[e.level - 1]->addAction(e.caption);
            a->setObjectName(e.name);
            a->setEnabled(e.available);
            m_actions.insert(e.name, a);
        }
    }
    // The window commands are found by their menuTree names.
    QMenu *windows = m_menus.value(QStringLiteral("MENU8FEN"));
    connect(windows, &QMenu::aboutToShow, this, &MainWindow::rebuildWindowList);
    connect(action(QStringLiteral("MENU_CASCADE")), &QAction::triggered, this, &MainWindow::cascade);
    connect(action(QStringLiteral("MENU_HORI")), &QAction::triggered, this, &MainWindow::tileHorizontally);
    connect(action(QStringLiteral("MENU_VERTI")), &QAction::triggered, this, &MainWindow::tileVertically);
    connect(action(QStringLiteral("MENU_ARRANFEUILICO")), &QAction::triggered, this, &MainWindow::arrangeIcons);
}

void MainWindow::rebuildWindowList()
{
    QMenu *windows = m_menus.value(QStringLiteral("MENU8FEN"));
    // Only the actions added by the previous call are deleted, which also removes them from the
    // menu and leaves the fixed entries in place.
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const QList<QMdiSubWindow *> list = m_mdi->subWindowList();
    if (list.isEmpty())
        return;
    // The separator is added only when at least one child window exists, and it is deleted with
    // the entries on the next call.
    m_windowListActions.append(windows->addSeparator());
    int n = 0;
    for (QMdiSubWindow *w : list) {
        ++n;
        const QString title = w->windowTitle();
        // The first nine get an & mnemonic: the third window reads "&3 title", so 3 picks it while
        // the menu is open.
        QAction *a = windows->addAction(n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(title)
                                               : QStringLiteral("%1 %2").arg(n).arg(title));
        a->setObjectName(QStringLiteral("MENU8FEN_window"));
        a->setCheckable(true);
        a->setChecked(w == m_mdi->activeSubWindow());
        // The window is held by a QPointer: if it is destroyed before the entry is chosen,
        // activateChild receives null and returns.
        connect(a, &QAction::triggered, this, [this, w = QPointer<QMdiSubWindow>(w)] { activateChild(w); });
        m_windowListActions.append(a);
    }
}

void MainWindow::activateChild(QMdiSubWindow *w)
{
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    // Closing a child window with its ✕ hides the widget inside the frame as well.
    if (QWidget *inner = w->widget())
        inner->show();
    w->show();
    w->raise();
    m_mdi->setActiveSubWindow(w);
}

void MainWindow::showStatusMessage(const QString &text)
{
    statusBar()->showMessage(text, kStatusMessageMs);
}

QString MainWindow::panelText(int panel) const
{
    // Callers number the panels 1 to 3, while m_panels uses 0 to 2; any other number gives an
    // empty string.
    if (panel < 1 || panel > 3)
        return QString();
    return m_panels[panel - 1]->text();
}

void MainWindow::setPanel1(const QString &text, int image)
{
    m_panels[0]->setText(text);
    m_panel1Image = image;
    // The image index is kept in m_panel1Image, and its image is drawn at 16 × 16 beside the text.
    m_panel1Icon->setPixmap(m_images->image(image).pixmap(16, 16));
}

void MainWindow::refreshClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_panels[1]->setText(now.toString(QStringLiteral("HH:mm")));
    m_panels[2]->setText(now.toString(QStringLiteral("dd/MM/yyyy")));
    // Next refresh just after the minute turns.
    const int msToNextMinute = 60000 - (now.time().second() * 1000 + now.time().msec()) + 50;
    m_clock->start(msToNextMinute);
}

QList<QMdiSubWindow *> MainWindow::tiledWindows() const
{
    QList<QMdiSubWindow *> out;
    // Hidden and minimized children are left out, so tiling shares the space only among windows on
    // show.
    for (QMdiSubWindow *w : m_mdi->subWindowList())
        if (w->isVisible() && !w->isMinimized())
            out.append(w);
    return out;
}

void MainWindow::cascade()
{
    m_mdi->cascadeSubWindows();
}

void MainWindow::tileHorizontally()
{
    const QList<QMdiSubWindow *> list = tiledWindows();
    if (list.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    // Integer division: four windows in a 602-pixel viewport get 150 each, and the 2 pixels left
    // over stay empty at the bottom.
    const int h = area.height() / int(list.size());
    for (int i = 0; i < list.size(); ++i) {
        // showNormal comes first so that a maximized child leaves that state and takes the new
        // geometry.
        list[i]->showNormal();
        list[i]->setGeometry(0, i * h, area.width(), h);
    }
}

void MainWindow::tileVertically()
{
    const QList<QMdiSubWindow *> list = tiledWindows();
    if (list.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int w = area.width() / int(list.size());
    for (int i = 0; i < list.size(); ++i) {
        list[i]->showNormal();
        list[i]->setGeometry(i * w, 0, w, area.height());
    }
}

void MainWindow::arrangeIcons()
{
    const QRect area = m_mdi->viewport()->rect();
    int x = 0;
    // Icons fill rows from the bottom of the viewport upward, left to right; the x > 0 test lets
    // an icon wider than the area still take a row on its own.
    int y = area.bottom();
    for (QMdiSubWindow *w : m_mdi->subWindowList()) {
        if (!w->isMinimized())
            continue;
        const QSize s = w->size();
        if (x > 0 && x + s.width() > area.width()) {
            x = 0;
            y -= s.height();
        }
        // bottom() is height − 1, hence the + 1: in a 500-high area a 30-high icon goes at y =
        // 470, its last row on 499.
        w->move(x, y - s.height() + 1);
        x += s.width();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The program ends at once: no confirmation, no child window gets to object.
    event->accept();
    // Emitted after accepting, so whatever listens to closeRequested runs while the window is
    // already closing.
    emit closeRequested();
}

} // namespace velor
