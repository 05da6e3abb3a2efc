#pragma once

#include "config/ConfigRecord.h"
#include "config/ConfigState.h"
#include "config/Pause.h"

#include <QObject>
#include <QString>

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

    // Edits by the user; values the controls cannot hold are ignored.
    void setListIndex(ConfigList list, int index);
    void setSleepScreen(int i, bool ticked);
    void setScrollValue(int value);

    // Read access.
    const ConfigState &state() const { return m_state; }
    int listIndex(ConfigList list) const { return m_state[list]; }
    QString listText(ConfigList list) const { return configListEntry(list, m_state[list]); }
    QString settingsText() const { return serialSettingsText(m_state); }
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
    // A short confirmation for the status bar (a program or reset that a display answered).
    void statusMessage(const QString &text);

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
    // warning that names the reason and a progress that shows the failure.
    void endWrite(ConfigAction action, const QString &title, const QString &failed, const QString &done);
    void applyDecoded(const ConfigState &decoded);
    void applyPreset(const ConfigState &preset);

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
};

} // namespace velor
