/*
 * Runs the console's key poll. chooseButton starts or stops a timer whose ticks ask the owner,
 * through due(), to query a key. reply() takes each answer as the one for the key last asked,
 * updates that key's pressed state and moves down from SW3. Button colours and pressed states are
 * kept here for the view to read after the signals.
 */
#include "console/KeyPoll.h"

#include "console/ReplyCodes.h"
#include "platform/Colors.h"

namespace velor {

KeyPoll::KeyPoll(QObject *parent)
    : QObject(parent)
    , m_timer(this)
{
    m_timer.setObjectName(QStringLiteral("Timer_KEY"));
    m_timer.setInterval(kPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &KeyPoll::due);
}

void KeyPoll::chooseButton(int index)
{
    if (index < 0 || index > 1)
        return;
    const std::array<std::optional<quint32>, 2> colours =
        index == 0 ? std::array<std::optional<quint32>, 2>{kBgrGreen, std::nullopt}
                   : std::array<std::optional<quint32>, 2>{std::nullopt, kBgrRed};
    if (index == 0) {
        m_timer.start();
        // Each start asks for key 3 first.
        m_nextKey = kKeyCount;
    } else {
        m_timer.stop();
    }
    m_colours = colours;
    emit buttonColoursChanged();
    emit runningChanged(running());
}

void KeyPoll::stop()
{
    if (running())
        chooseButton(1);
}

void KeyPoll::reply(quint8 code, bool serial)
{
    if (!running())
        return;
    const int k = m_nextKey;
    if (serial) {
        if (code == ReplyCode::Ack)
            showKey(k, true);
        else if (code == ReplyCode::Nak)
            showKey(k, false);
    } else {
        // Over USB, for key 2 pressed is 0x1E and released 0x1B.
        if (code == ReplyCode::keyPressed(k))
            showKey(k, true);
        else if (code == ReplyCode::keyReleased(k))
            showKey(k, false);
    }
    // The key advances whatever the code was, so an unrecognised reply still moves 3 to 2, 2 to 1
    // and 1 back to 3.
    m_nextKey = m_nextKey > 1 ? m_nextKey - 1 : kKeyCount;
}

void KeyPoll::releaseKeys()
{
    // Only keys shown pressed are changed, so no signal is emitted for keys already released.
    for (int k = 1; k <= kKeyCount; ++k)
        if (keyPressed(k))
            showKey(k, false);
}

void KeyPoll::showKey(int key, bool pressed)
{
    m_pressed[size_t(key - 1)] = pressed;
    emit keyPictureChanged(key, pressed);
}

} // namespace velor
