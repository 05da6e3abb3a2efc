#pragma once

#include <QObject>
#include <QTimer>

#include <array>
#include <optional>

namespace velor {

// The console's key poll: a timer that asks for one key at a time (SW3, SW2, SW1, SW3, ...), the
// pictures of the keys as the replies show them, and the colours of the two buttons that start
// and stop it. What to send on a tick is the owner's business (due()); the replies come back
// through reply().
class KeyPoll : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 200;
    static constexpr int kKeyCount = 3;

    explicit KeyPoll(QObject *parent = nullptr);

    // The Marche/Arrêt pair: 0 starts the poll from SW3, 1 stops it; each paints its own button.
    void chooseButton(int index);
    // Stops a running poll as its Arrêt button would; nothing when stopped.
    void stop();
    bool running() const { return m_timer.isActive(); }
    QTimer &timer() { return m_timer; }

    // The key the next query asks for.
    int nextKey() const { return m_nextKey; }
    // A reply code matched to the console's address. While the poll runs it is the answer for the
    // key just asked: over the serial line ACK is pressed and NAK released, over USB the key's
    // own codes; then the next key is asked.
    void reply(quint8 code, bool serial);
    // Shows every key released (the poll's line went away).
    void releaseKeys();

    bool keyPressed(int key) const { return m_pressed.at(size_t(key - 1)); }
    // Button background of Marche (0) and Arrêt (1): nullopt is the system button face.
    std::optional<quint32> buttonColour(int index) const { return m_colours.at(size_t(index)); }

signals:
    void due();
    void keyPictureChanged(int key, bool pressed);
    void buttonColoursChanged();
    void runningChanged(bool running);

private:
    void showKey(int key, bool pressed);

    QTimer m_timer;
    int m_nextKey = kKeyCount;
    std::array<bool, kKeyCount> m_pressed{};
    std::array<std::optional<quint32>, 2> m_colours{};
};

} // namespace velor
