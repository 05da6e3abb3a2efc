#pragma once

#include "config/ConfigFile.h"
#include "config/ConfigRecord.h"
#include "config/ConfigState.h"
#include "config/Pause.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace velor {

class Dialogs;
class HidExchange;

// The labels that act as buttons on the "Afficheur" tab.
enum class ConfigAction { Lire, Prog, Reset };

// Logic of the "Afficheur" tab: the configuration state, clear and presets, and reading,
// programming and resetting the display through the HID report cells. Every visible change is
// a signal, emitted at the moment the window must show it (the view repaints at once).
class ConfigController : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnimationSteps = 64;
    static constexpr std::chrono::microseconds kStepPause{1900};
    static constexpr std::chrono::microseconds kFinalPause{500000};

    ConfigController(HidExchange &hid, Dialogs &dialogs, QObject *parent = nullptr);

    // The animation's pauses; tests replace the real blocking pause.
    void setPauseFunction(PauseFunction pause);

    // Operations of the tab, in the order of their steps.
    void But_LIRE_Click();
    void But_PROG_Click();
    void But_RESET_Click();
    void ANIME_Click();
    void RAZ_CONF_Click();
    void INIT_CONF1_Click();
    void INIT_CONF2_Click();
    void But_ALPHA_NUM_Click(int index);

    // Configuration files, from the tab's menu. Loading puts the file on the tab and never
    // programs; when a display was read, the tab then shows how the file differs from it.
    // Comparing shows that for a file without putting it on the tab. A file that cannot be read
    // changes nothing and says which line is at fault. False when nothing was done.
    bool saveConfigFile(const QString &path);
    bool loadConfigFile(const QString &path);
    bool compareConfigFile(const QString &path);
    // The same, asking for the file first.
    void saveConfigFileAsk();
    void loadConfigFileAsk();
    void compareConfigFileAsk();
    // Where the file dialogs open (the folder of the last file chosen).
    void setFileDirectory(const QString &dir) { m_fileDir = dir; }
    QString fileDirectory() const { return m_fileDir; }

    // The configuration of the display read last (nullopt before a valid read, and after a
    // failed one).
    const std::optional<ConfigState> &lastRead() const { return m_lastRead; }
    // How the file loaded or compared differs from the display read last; empty when no
    // comparison is shown. A read, a clear or a preset ends the comparison.
    const QList<ConfigDifference> &differences() const { return m_differences; }
    bool comparing() const { return m_comparing; }
    void endComparison();

    // Edits by the user; values the controls cannot hold are ignored.
    void setListIndex(ConfigList list, int index);
    // Chooses the line lists' entries of a format (one remembered from an earlier run).
    void setLineFormat(const LineFormat &format);
    void setSleepScreen(int i, bool ticked);
    void setScrollValue(int value);

    // Read access.
    const ConfigState &state() const { return m_state; }
    int listIndex(ConfigList list) const { return m_state[list]; }
    QString listText(ConfigList list) const { return configListEntry(list, m_state[list]); }
    DisplayInterface displayInterface() const { return m_state.displayInterface(); }
    std::optional<LineFormat> lineFormat() const { return m_state.lineFormat(); }
    // "9600,N,8,1"; empty while a line list has nothing chosen.
    QString settingsText() const
    {
        const auto format = lineFormat();
        return format ? format->settingsText() : QString();
    }
    CharMode charMode() const { return m_state.charMode; }
    SelectorLook alphaNumLook(int item) const { return velor::alphaNumLook(m_state.charMode, item); }
    bool sleepScreen(int i) const;
    int scrollValue() const { return m_state.scroll; }
    QString label6Text() const { return m_label6; }
    QString label9Text() const { return m_label9; }
    QString label10Text() const { return m_label10; }
    int progress() const { return m_progress; }
    QString text100() const { return m_text100; }
    quint32 actionColour(ConfigAction action) const;
    bool quitButtonVisible() const { return m_quitVisible; }
    bool busy() const { return m_busy; }

signals:
    void listIndexChanged(velor::ConfigList list, int index);
    void charModeChanged(velor::CharMode mode);
    void sleepScreenChanged(int i, bool ticked);
    void scrollValueChanged(int value);
    void label6Changed(const QString &text);
    void label9Changed(const QString &text);
    void label10Changed(const QString &text);
    void actionColourChanged(velor::ConfigAction action, quint32 bgr);
    void quitButtonVisibleChanged(bool visible);
    void progressChanged(int value);
    void text100Changed(const QString &text);
    // A group of changes is complete and must be on screen now, though an operation may be
    // blocking the event loop (the cleared lists while a read waits for the display).
    void changesToShow();
    // A short confirmation for the status bar (a program or reset that a display answered).
    void statusMessage(const QString &text);
    // The comparison shown changed (started, ended, or the tab changed under it).
    void differencesChanged(const QList<velor::ConfigDifference> &differences);

private:
    void setList(ConfigList list, int index);
    void setCharMode(CharMode mode);
    void setSleep(int i, bool ticked);
    void setScroll(int value);
    void setLabel6(const QString &text);
    void setActionColour(ConfigAction action, quint32 bgr);
    void setQuitVisible(bool visible);
    void setProgress(int value);
    void setText100(const QString &text);
    void beginOperation(ConfigAction action);
    void endOperation(ConfigAction action);
    // The end of a program or reset: the animation to "100 %" when a display answered, otherwise a
    // warning that names the reason and a progress that shows the failure. offerReadBack: when the
    // report left but no answer came, the display's state is unknown and a read is offered.
    void endWrite(ConfigAction action, const QString &title, const QString &failed, const QString &done,
                  bool offerReadBack = false);
    void applyDecoded(const ConfigState &decoded);
    void applyPreset(const ConfigState &preset);
    void applyWhole(const ConfigState &state);
    std::optional<ConfigState> readFileOrSay(const QString &path, const QString &title);
    void startComparison(std::optional<ConfigState> file);
    void refreshComparison();
    void chooseDirectory(const QString &path);
    QString askFileToOpen(const QString &title);

    HidExchange &m_hid;
    Dialogs &m_dialogs;
    PauseFunction m_pause;
    ConfigState m_state = ConfigState::atLoad();
    QString m_label6 = QStringLiteral("0°C");
    QString m_label9 = QStringLiteral("00");
    QString m_label10 = QStringLiteral("00");
    int m_progress = 0;
    int m_animationCounter = 0;
    QString m_text100 = QStringLiteral("...");
    std::array<quint32, 3> m_actionColour;
    bool m_quitVisible = true;
    bool m_busy = false;

    QString m_fileDir;
    std::optional<ConfigState> m_lastRead;
    bool m_comparing = false;
    std::optional<ConfigState> m_compareFile; // nullopt: the tab itself is compared
    QList<ConfigDifference> m_differences;
};

} // namespace velor
