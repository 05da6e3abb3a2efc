#pragma once

#include "sim/LineEndpoint.h"

#include <QString>

class QSocketNotifier;

namespace velor::sim {

// The display's serial line as a pseudo-terminal pair: the display reads and answers on the
// master side; the program opens the slave path (or the optional link to it). Line settings
// the program sets on the slave are accepted as given.
class PtyEndpoint : public LineEndpoint {
    Q_OBJECT
public:
    explicit PtyEndpoint(DisplayModel *model, QObject *parent = nullptr);
    ~PtyEndpoint() override;

    // A symbolic link kept pointing at the current slave (a stable name across hang-ups).
    // Set before open(); an existing file there that is not a link is never replaced.
    void setLinkPath(const QString &path) { m_linkPath = path; }
    QString linkPath() const { return m_linkPath; }

    bool open();
    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    // The link path when one is set, else the slave path: what the program should open.
    QString portPath() const { return m_linkPath.isEmpty() ? m_slavePath : m_linkPath; }
    QString errorString() const { return m_error; }
    // The speed the program set on its side of the line.
    qint32 lineSpeed() const override;

    // Hangs up the line: the program's open port loses its far end. open() makes a new pair.
    void hangUp();

    qint64 unsentBytes() const override { return m_pending.size(); }

protected:
    bool writeLine(const QByteArray &bytes) override;

private:
    void onReadable();
    void onWritable();
    void closeFds();

    int m_master = -1;
    int m_slave = -1; // held open so the master never sees a hang-up between program runs
    QString m_slavePath;
    QString m_linkPath;
    QString m_error;
    QByteArray m_pending; // what the slave's full input queue did not take yet
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
};

} // namespace velor::sim
