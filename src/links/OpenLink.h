#pragma once

#include "links/Link.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velor {

// The life of the one open link: it opens (a TCP open waits for its connection while events run,
// and a close asked meanwhile cancels it), it is open, it is released or lost underneath. Owns
// the Link and passes on what it receives and sends.
class OpenLink : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Opening, Open };
    // Builds a link before it is opened (tests shorten the TCP wait through it).
    using Hook = std::function<void(Link &link)>;

    // How an open ended. Gone: this object or its link was replaced while the open waited; the
    // caller does nothing more.
    struct Outcome {
        enum Kind { Opened, Failed, Cancelled, Gone } kind;
        QString reason; // of a failure
    };

    using QObject::QObject;
    // The window's resources end with it, without the close steps and their refresh.
    ~OpenLink() override;

    void setHook(Hook hook) { m_hook = std::move(hook); }

    State state() const { return m_state; }
    bool isOpen() const { return m_state == State::Open; }
    // The link being opened or open, nullptr when none.
    Link *current() const { return m_link.get(); }
    // The open link, nullptr when none.
    Link *open() const { return isOpen() ? m_link.get() : nullptr; }
    bool currentIs(Link::Kind kind) const { return m_link && m_link->kind() == kind; }
    // What the open link is, for messages ("COM1 (/dev/ttyUSB0)"); set before opened().
    QString name() const { return m_name; }

    // Releases any link, then opens link at format (nullopt: no format chosen, the open fails
    // with noFormat).
    Outcome open(std::unique_ptr<Link> link, const QString &what, const std::optional<LineFormat> &format,
                 const QString &noFormat);
    // Closes a link being opened: its open ends as Cancelled.
    void cancelOpening();
    // Closes and drops the link; closed() when it was open.
    void release();
    // The open flag's state after a failed open or a close.
    void setClosed();

signals:
    // The state changed (or was set again): the open flag follows.
    void stateChanged();
    void opened(Link *link);
    void closed();
    void received(const QByteArray &bytes);
    void transmitted(const QByteArray &bytes);
    // The open link was lost underneath; it is still the current link.
    void lost(Link *link, const QString &reason);

private:
    void setState(State state);
    void drop();

    Hook m_hook;
    std::unique_ptr<Link> m_link;
    State m_state = State::Closed;
    bool m_cancelled = false;
    QString m_name;
};

} // namespace velor
