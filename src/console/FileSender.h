#pragma once

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace velor {

class Link;

// Sends a file over the open link, the way a technician replays a sequence: its bytes as they
// are, paced at the line's speed, or its lines one frame each (the raw-send box's notation,
// "01<02>A<03>"), with a pause after each. The file is read as it goes, a slice at a time, so
// its size does not matter. Progress is told; the send stops on request, on a lost or closed
// link, on a refused write and on a line it cannot read, saying so in French and how far it got.
class FileSender : public QObject {
    Q_OBJECT
public:
    enum class Mode { Bytes, Lines };
    struct Options {
        Mode mode = Mode::Bytes;
        int pauseMs = 100; // after each line (lines mode)
    };
    static constexpr int kMaxPauseMs = 60000;
    // A slice of the bytes mode: about kSliceMs of the line, kept between these bounds.
    static constexpr int kSliceMs = 50;
    static constexpr qint64 kMinSlice = 16;
    static constexpr qint64 kMaxSlice = 4096;
    // A longer line is taken for a file that is not text.
    static constexpr qint64 kMaxLineBytes = 4096;

    explicit FileSender(QObject *parent = nullptr);
    ~FileSender() override;

    // The open link (nullptr: none). A send under way stops when its link goes.
    void attach(Link *link);
    // The open link was lost (told before it is closed): the send stops, saying so.
    void noteLost(Link *link, const QString &reason);

    // Starts sending path over the attached link. False with the French reason when there is no
    // link, a send runs already, or the file cannot be read or is empty.
    bool start(const QString &path, const Options &options, QString *error);
    // Stops the send under way (what was sent stays sent).
    void stop();

    bool running() const { return m_running; }
    QString path() const { return m_file.fileName(); }
    qint64 totalBytes() const { return m_total; }
    // Bytes of the file done: sent (bytes mode) or read past (lines mode).
    qint64 doneBytes() const { return m_done; }
    qint64 sentBytes() const { return m_sent; }
    int sentLines() const { return m_lines; }
    // The largest slice read from the file at once (the whole file is never held).
    qint64 largestRead() const { return m_largestRead; }

signals:
    void progress(qint64 doneBytes, qint64 totalBytes);
    void runningChanged(bool running);
    // The send ended: complete or not, the message says what was sent, in French.
    void finished(bool complete, const QString &message);

private:
    void step();
    void stepBytes();
    void stepLines();
    void end(bool complete, const QString &message);
    QString soFar() const;
    void schedule(int ms);
    qint64 sliceBytes() const;

    QPointer<Link> m_link;
    QMetaObject::Connection m_lostConnection;
    QFile m_file;
    Options m_options;
    QTimer m_timer;
    bool m_running = false;
    qint64 m_total = 0;
    qint64 m_done = 0;
    qint64 m_sent = 0;
    int m_lines = 0;
    int m_lineNumber = 0;
    qint64 m_largestRead = 0;
};

} // namespace velor
