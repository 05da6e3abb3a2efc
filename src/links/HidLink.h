#pragma once

#include "links/Link.h"

namespace velor {

class HidChannel;

// The HID link: the display's USB HID channel as a link. The channel's discovery and presence
// watch own the device handles, so opening only checks that a display is there; bytes go out in
// chunked reports and each reply that arrives is handed over. Unplugging the display loses it.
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

private:
    void onFound(bool found);

    HidChannel &m_channel;
    bool m_open = false;
};

} // namespace velor
