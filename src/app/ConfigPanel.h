#pragma once

#include "app/ConnexionView.h"
#include "config/ConfigController.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QWidget;

namespace velor {

class ClickRouter;

// The "Afficheur" tab of CONNEXION: Frame7 with every configuration control, the two tab labels
// and the width toggle. It holds widgets only: it mirrors the ConfigController through its
// signals (repainting at once where an operation blocks) and forwards the user's edits to it.
// Every control carries its documented objectName.
//
// Besides Frame7, the four serial line lists (SEL_VITESSE, SEL_PARITE, SEL_NBRBIT, SEL_STOP)
// sit in the band between the tab labels and Frame7 (twips 180..6435 x 540..1140 of the
// window): they describe the display's line and the PC's port alike, so both tabs show them.
class ConfigPanel : public QObject {
    Q_OBJECT
public:
    static constexpr int kNarrowWidthTwips = 6705;
    static constexpr int kWideWidthTwips = 14370;
    static constexpr int kWindowHeightTwips = 7500;
    // But_EXTENSION: between Frame7 (right edge 6435) and the narrow window's client edge (6585).
    static constexpr int kExtensionLeft = 6435;
    static constexpr int kExtensionTop = 540;
    static constexpr int kExtensionWidth = 150;
    static constexpr int kExtensionHeight = 8535 - 540;

    // view: CONNEXION's view state, which the tab labels set; the panel keeps its own without one.
    ConfigPanel(QWidget *connexionWindow, ConfigController &controller, ConnexionView *view = nullptr);

    // The window But_EXTENSION resizes. By default the MDI sub-window that holds the
    // CONNEXION widget, or that widget itself when it is a top-level window.
    void setResizeTarget(QWidget *window);

    QGroupBox *frame7() const { return m_frame7; }
    ConnexionView &view() const { return *m_view; }

    void Label7_Click();
    void Label8_Click();
    void But_EXTENSION_Click();
    // The width a click on But_EXTENSION gives a window of this width.
    static int nextWidthTwips(int widthTwips);
    // True when the strip's arrow points right: the next click widens the window.
    bool extensionGrowsRight() const;

    // The frame drawn around a control whose value differs from the display read (objectName
    // "DIFF_" and the control's name); nullptr before the first comparison.
    QFrame *differenceMark(const QString &controlName) const { return m_marks.value(controlName); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTabs();
    void buildFrame7();
    void buildLists();
    void buildSerialLists();
    void buildFrame8();
    void buildButtons();
    void connectController();
    void showState();
    void showCharMode(CharMode mode);
    void showAction(ConfigAction action, quint32 bgr);
    void setTabLook(QLabel *tab, bool active);
    void showTab(ConnexionView::Tab tab);
    QLabel *clickableLabel(QWidget *parent, const QString &name, const QString &text,
                           std::function<void()> onClick);
    QComboBox *listControl(QWidget *parent, ConfigList list);
    QWidget *resizeTarget() const;
    void showExtensionDirection();
    void showDifferences(const QList<ConfigDifference> &differences);
    QRect controlRect(const ConfigField &field, QWidget **parent) const;

    QWidget *m_window;
    ConfigController &m_controller;
    ConnexionView *m_view;
    QPointer<QWidget> m_resizeTarget;

    QLabel *m_label7 = nullptr;
    QLabel *m_label8 = nullptr;
    QPushButton *m_extension = nullptr;
    QGroupBox *m_frame7 = nullptr;
    QGroupBox *m_frame8 = nullptr;
    std::array<QComboBox *, kConfigListCount> m_lists{};
    std::array<QCheckBox *, kSleepScreenCount> m_checks{};
    std::array<QLabel *, 2> m_alphaNum{};
    std::array<QLabel *, 3> m_actions{}; // by ConfigAction
    QLabel *m_label6 = nullptr;
    QLabel *m_label9 = nullptr;
    QLabel *m_label10 = nullptr;
    QScrollBar *m_hscroll2 = nullptr;
    QProgressBar *m_progress = nullptr;
    QLineEdit *m_text100 = nullptr;
    ClickRouter *m_clickRouter = nullptr;
    QHash<QString, QFrame *> m_marks;
};

} // namespace velor
