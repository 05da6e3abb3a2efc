#pragma once

#include <QAccessible>
#include <QHash>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace velor {

class ClickRouter;
class ConsoleController;

// The console's own controls on a panel of fixed size, in the places they were drawn: the
// message, the address and position, the function, LED and buzzer buttons, the keys and their
// poll, the counters, the quick-send lines and their files, the traffic views. It forwards
// clicks and edits to the controller and shows what the controller says.
class ConsolePanel : public QWidget, private QAccessible::ActivationObserver {
    Q_OBJECT
public:
    static constexpr int kWidth = 790;
    static constexpr int kHeight = 640;

    ConsolePanel(ConsoleController &controller, QWidget *parent = nullptr);
    ~ConsolePanel() override;

    // An address chosen elsewhere (a double click in the scan's results): in the box and the logic.
    void chooseAddress(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void connectController();
    void showRapideName(int index);
    void showInterroColours();
    void showDevice(int device, int index);
    void showKey(int key, bool pressed);
    // A text box gets a text only when it differs from what it shows; while the views are held
    // (a key poll tick) the last text waits for showHeldTexts. A traffic box scrolled out of
    // sight keeps its last text aside until it paints again (or a screen reader comes), so that
    // a poll does not lay out lines nobody sees.
    void showText(QLineEdit *box, const QString &text);
    void showHeldTexts();
    void showUnseenText(QLineEdit *box);
    std::array<QLineEdit *, 3> trafficBoxes() const { return {m_txAscii, m_txHexa, m_rxHexa}; }
    bool isTrafficBox(const QWidget *w) const;
    void accessibilityActiveChanged(bool active) override;

    ConsoleController &m_controller;
    // Pictures and quick-send lines act as buttons: a left click on an enabled one, or the keyboard.
    ClickRouter *m_clicks = nullptr;

    QLineEdit *m_edition = nullptr;
    QLineEdit *m_adr = nullptr;
    QLineEdit *m_pos = nullptr;
    QScrollBar *m_scrollAdr = nullptr;
    QScrollBar *m_scrollPos = nullptr;
    QLineEdit *m_txAscii = nullptr;
    QLineEdit *m_txHexa = nullptr;
    QLineEdit *m_rxHexa = nullptr;
    QLabel *m_noise = nullptr;
    std::array<QLineEdit *, 4> m_counters{};
    std::array<QLabel *, 11> m_rapide{};
    std::array<QLabel *, 3> m_keyOn{};
    std::array<QLabel *, 3> m_keyOff{};
    std::array<std::array<QLabel *, 3>, 4> m_devicePictures{};
    std::array<QPushButton *, 2> m_interro{};
    std::array<std::optional<quint32>, 2> m_interroShown{};
    bool m_holding = false;
    QHash<QLineEdit *, QString> m_held;
    QHash<QLineEdit *, QString> m_unseen;
};

} // namespace velor
