#pragma once

#include <QWidget>


namespace velor {

class ConfigController;
class ConfigPanel;
class HidChannel;
class HidPanel;
class LinkList;
class LinkPanel;

// CONNEXION: links, detection, display configuration and the USB HID channel.
// The window holds the widgets; the features it shows live in their own logic objects.
class ConnexionWindow : public QWidget {
    Q_OBJECT
public:
    // The logic objects are the application's; the window shows them and forwards events.
    ConnexionWindow(HidChannel &hid, ConfigController &config, LinkList &links, QWidget *parent = nullptr);
    ~ConnexionWindow() override;

    // No layout: the window is as large as its twips geometry says.
    QSize sizeHint() const override { return size(); }

    HidChannel &hid() const { return *m_hid; }
    ConfigController &config() const { return *m_config; }
    HidPanel &hidPanel() const { return *m_hidPanel; }
    ConfigPanel &configPanel() const { return *m_configPanel; }
    LinkList &links() const { return *m_links; }
    LinkPanel &linkPanel() const { return *m_linkPanel; }

    // Detection sweep: COM, FTDI, local IP, HID, in that order.
    void TOUTES_DETECTIONS_Click();
    // Reads the display configuration over USB HID and shows it.
    void But_LIRE_Click();
    // "Quitter": close the HID handles, end the program.
    void Command1_Click();

signals:
    // Each presence-watch tick: the text and ImageList1 picture of status bar panel 1.
    void statusPanelChanged(const QString &text, int imageIndex);

private:
    HidChannel *m_hid = nullptr;
    ConfigController *m_config = nullptr;
    HidPanel *m_hidPanel = nullptr;
    ConfigPanel *m_configPanel = nullptr;
    LinkList *m_links = nullptr;
    LinkPanel *m_linkPanel = nullptr;
};

} // namespace velor
