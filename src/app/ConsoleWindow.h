#pragma once

#include "config/ConfigState.h"
#include "platform/Platform.h"

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimer;

namespace velor {

class ConnexionWindow;
class ConsoleController;
class ConsoleLogModel;
class HidChannel;

// CONSOLE: the test console. Built anew, from its defaults, each time it is opened. The window
// holds the controls and forwards clicks and edits; ConsoleController holds the state. Below the
// console's own controls: the repeat of the last frame and the traffic log, which grow with the
// window.
class ConsoleWindow : public QWidget {
    Q_OBJECT
public:
    // interfaceChoice reads CONNEXION's SEL_INTER.
    ConsoleWindow(const Platform &platform, HidChannel &hid, std::function<DisplayInterface()> interfaceChoice,
                  QWidget *parent = nullptr);
    // Reaches CONNEXION's HID channel and interface choice.
    ~ConsoleWindow() override;

    QSize sizeHint() const override { return size(); }
    // The console's own controls; the repeat and the log lie below.
    static constexpr int kPanelWidth = 790;
    static constexpr int kPanelHeight = 640;
    // The least height the repeat and the journal keep when the console is short.
    static constexpr int kLowerMinimum = 220;

    static QString caption() { return QStringLiteral("Console de test."); }

    ConsoleController &controller() const { return *m_controller; }
    // A page beside the journal and the bus scan (the capture's control, which the program owns).
    void addLowerTab(QWidget *page, const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void buildLower();
    QWidget *buildScan(QWidget *parent);
    void startScan();
    void showScanRunning(bool running);
    void connectController();
    void showRepeatFrame(const QByteArray &frame);
    void showRepeatState(bool running);
    void fillAddressFilter();
    void applyAddressFilter();
    void showSummary();
    void showInterroColours();
    void showRapideName(int index);
    void showDevice(int device, int index);
    void showKey(int key, bool pressed);

    Platform m_platform;
    ConsoleController *m_controller = nullptr;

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

    QWidget *m_panel = nullptr;
    QSplitter *m_split = nullptr;
    bool m_splitPlaced = false;
    QWidget *m_lower = nullptr;
    QLineEdit *m_repeatFrame = nullptr;
    QSpinBox *m_repeatCount = nullptr;
    QSpinBox *m_repeatInterval = nullptr;
    QPushButton *m_repeatStart = nullptr;
    QPushButton *m_repeatStop = nullptr;
    QProgressBar *m_repeatProgress = nullptr;
    QComboBox *m_logFilter = nullptr;
    QTableView *m_logView = nullptr;
    QTableWidget *m_summary = nullptr;
    ConsoleLogModel *m_logModel = nullptr;
    QTabWidget *m_lowerTabs = nullptr;
    QSpinBox *m_scanFirst = nullptr;
    QSpinBox *m_scanLast = nullptr;
    QSpinBox *m_scanPause = nullptr;
    QSpinBox *m_scanTimeout = nullptr;
    QCheckBox *m_scanAllSpeeds = nullptr;
    QPushButton *m_scanStart = nullptr;
    QPushButton *m_scanStop = nullptr;
    QProgressBar *m_scanProgress = nullptr;
    QLabel *m_scanState = nullptr;
    QTableWidget *m_scanResults = nullptr;
    QTimer *m_summaryRefresh = nullptr;
    bool m_logFollow = true;
    // The release that ends a double click is not another click.
    bool m_ignoreRelease = false;
};

} // namespace velor
