#pragma once

#include <QWidget>


namespace velor {

class ConfigController;
class ConnexionView;
class ConfigPanel;
class HidChannel;
class HidPanel;
class LineControl;
class LinkList;
class LinkPanel;

// CONNEXION: links, detection, display configuration and the USB HID channel.
// The window holds the widgets; the features it shows live in their own logic objects.
class ConnexionWindow : public QWidget {
    Q_OBJECT
public:
    // Client width of the narrow window, in twips: the HID test area lies beyond it.
    static constexpr int kNarrowClientTwips = 6585;

    // The logic objects are the application's; the window shows them and forwards events.
    // lines: the control lines of the open link, shown in the wide area when given.
    ConnexionWindow(HidChannel &hid, ConfigController &config, LinkList &links, LineControl *lines = nullptr,
                    QWidget *parent = nullptr);
    ~ConnexionWindow() override;

    // No layout: the window is as large as its twips geometry says.
    QSize sizeHint() const override { return size(); }

    HidChannel &hid() const { return *m_hid; }
    ConfigController &config() const { return *m_config; }
    ConfigPanel &configPanel() const { return *m_configPanel; }
    LinkList &links() const { return *m_links; }
    // The HID test area and the link controls are built the first time they can be seen (the
    // window wider than its narrow form, or the "Connexion" tab chosen), or when asked for here.
    // They mirror the state of their logic objects from the moment they exist.
    HidPanel &hidPanel();
    LinkPanel &linkPanel();
    bool hiddenAreaBuilt() const { return m_linkPanel != nullptr; }
    // The tab shown and the client width, as values.
    ConnexionView &view() const { return *m_view; }

    // Detection sweep: COM, FTDI, local IP, HID, in that order.
    void TOUTES_DETECTIONS_Click();
    // Reads the display configuration over USB HID and shows it.
    void But_LIRE_Click();
    // "Quitter": close the HID handles, end the program.
    void Command1_Click();

protected:
    void resizeEvent(QResizeEvent *event) override;

signals:
    // Each presence-watch tick: the text and ImageList1 picture of status bar panel 1.
    void statusPanelChanged(const QString &text, int imageIndex);

private:
    void buildHiddenArea();
    // Controls beyond the narrow form's edge are hidden while they lie outside the window, so that
    // the keyboard cannot reach what cannot be seen (Space on the hidden "Quitter" ended the program).
    void showWideArea();

    ConnexionView *m_view = nullptr;
    HidChannel *m_hid = nullptr;
    ConfigController *m_config = nullptr;
    HidPanel *m_hidPanel = nullptr;
    ConfigPanel *m_configPanel = nullptr;
    LinkList *m_links = nullptr;
    LinkPanel *m_linkPanel = nullptr;
    LineControl *m_lines = nullptr;
    // Controls beyond the narrow edge, with the left edge they were placed at.
    QList<QPair<QWidget *, int>> m_wideArea;
};

} // namespace velor
