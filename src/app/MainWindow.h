#pragma once

#include <QHash>
#include <QMainWindow>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;

namespace velor {

class ImageList;

// PR: the multi-document frame with the menu bar, the status bar and the image list.
// It only shows things and reports the user's commands; the application object acts on them.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    QMdiArea *mdiArea() const { return m_mdi; }
    // Menu items by objectName (commands and submenus); nullptr for items never shown.
    QAction *action(const QString &name) const { return m_actions.value(name); }
    QMenu *menu(const QString &name) const { return m_menus.value(name); }
    ImageList *imageList() const { return m_images; }

    // Status bar panels, 1-based.
    QString panelText(int panel) const;
    int panel1Image() const { return m_panel1Image; }
    void setPanel1(const QString &text, int image);
    // Panels 2 and 3: the time HH:MM and the date dd/MM/yyyy, refreshed each minute.
    void refreshClock();

    // A short message in the status bar, gone after a few seconds.
    static constexpr int kStatusMessageMs = 6000;
    void showStatusMessage(const QString &text);

    // Shows a child window with its contents and makes it the active one (the window list).
    void activateChild(QMdiSubWindow *w);

    // The program's own icon, built in: set once the first frame is on screen, which need not
    // wait for its pictures. The icon theme's copy, when one is installed, replaces it once
    // start-up has run: looking it up parses the theme's index files. Child windows get the
    // main window's icon when they are made.
    void useBuiltInIcon();
    void useThemeIcon();

    // Child-window arrangement.
    void cascade();
    void tileHorizontally(); // one above the other, full width
    void tileVertically();   // side by side, full height
    void arrangeIcons();     // minimised windows in a row along the bottom

signals:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void rebuildWindowList();
    QList<QMdiSubWindow *> tiledWindows() const;

    QMdiArea *m_mdi = nullptr;
    ImageList *m_images = nullptr;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QList<QAction *> m_windowListActions;
    QLabel *m_panel1Icon = nullptr;
    QLabel *m_panels[3] = {};
    int m_panel1Image = 0;
    QTimer *m_clock = nullptr;
};

} // namespace velor
