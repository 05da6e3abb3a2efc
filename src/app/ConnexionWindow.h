#pragma once

#include "Platform.h"

#include <QWidget>

namespace velor {

// CONNEXION: links, detection, display configuration and the USB HID channel.
// The window holds the widgets; the features it shows live in their own logic objects.
class ConnexionWindow : public QWidget {
    Q_OBJECT
public:
    explicit ConnexionWindow(const Platform &platform, QWidget *parent = nullptr);
    ~ConnexionWindow() override;

    // No layout: the window is as large as its twips geometry says.
    QSize sizeHint() const override { return size(); }

    // Detection sweep: COM, FTDI, local IP, HID, in that order.
    void TOUTES_DETECTIONS_Click();
    // Reads the display configuration over USB HID and shows it.
    void But_LIRE_Click();
    // "Quitter": close the HID handles, end the program.
    void Command1_Click();

signals:
    // Presence of the display on its USB HID interface, for the status bar.
    void hidPresenceChanged(bool present);

private:
    Platform m_platform;
};

} // namespace velor
