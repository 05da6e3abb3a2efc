#pragma once

#include "links/Link.h"

namespace velor {

class HidChannel;

// The HID link: the display's USB HID channel as a link. The channel's discovery and presence
// watch own the device handles, so opening only checks that a display is there; bytes go out in
// chunked reports and each reply that arrives is handed over, inside the send. Unplugging the
// display loses it: seen by the presence watch, or by an exchange that fails and a discovery
// right after that finds no display.
class HidLink : public Link {
    Q_OBJECT
public:
    explicit HidLink(HidChannel &channel, QObject *parent = nullptr);

    Kind kind() const override { return Kind::Hid; }
    QString endpoint() const override;
    Result open(const LineFormat &format) override;
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    Result send(const QByteArray &bytes) override;
    void setReplyWait(int ms) override;

    static QString unpluggedText() { return QStringLiteral("afficheur débranché de l'USB"); }

private:
    void onFound(bool found);
    // Closed now, told from the event loop: the listener may delete this link.
    void lose(const QString &reason);

    HidChannel &m_channel;
    bool m_open = false;
    int m_ownWait = -1; // the channel's wait before a watch shortened it; -1 while not shortened
};

} // namespace velor
