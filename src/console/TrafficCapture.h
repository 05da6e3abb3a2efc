#pragma once

#include "platform/Result.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace velor {

class Link;

// A capture of the open link's traffic to a text file, written as it happens: one line per batch
// with the time of day in ms, the direction, the bytes in hex and as text with control bytes
// named ("01<STX>A<ETX>"), Windows-1252, CR LF. Opening, closing and losing links are noted in
// it; a capture goes on across a lost link and follows the next one opened.
//
// The files are bounded: past maxFileBytes the file is renamed NAME.1.EXT (the older ones shift
// up, the oldest of keepFiles goes) and a new one starts. A failed write stops the capture with
// a message; the file then ends on its last whole line, so nothing written before is lost.
struct CaptureOptions {
    static constexpr qint64 kDefaultMaxFileBytes = 10 * 1024 * 1024;
    static constexpr int kDefaultKeepFiles = 5;
    qint64 maxFileBytes = kDefaultMaxFileBytes;
    int keepFiles = kDefaultKeepFiles; // the current file and the renamed ones
};

class TrafficCapture : public QObject {
    Q_OBJECT
public:
    using Options = CaptureOptions;
    static constexpr qint64 kDefaultMaxFileBytes = Options::kDefaultMaxFileBytes;
    static constexpr qint64 kMinFileBytes = 4096;
    static constexpr int kDefaultKeepFiles = Options::kDefaultKeepFiles;
    static constexpr int kMaxKeepFiles = 99;

    explicit TrafficCapture(QObject *parent = nullptr);
    // Ends a running capture cleanly (the program ends).
    ~TrafficCapture() override;

    // Starts a capture to path, appended to what the file holds (an earlier capture is kept).
    // Fails with a French reason when the file cannot be opened; without one when its first line
    // could not be written (failed() told why).
    Result start(const QString &path, const Options &options = {});
    // Ends the capture with a closing line; nothing happens when none runs.
    void stop();
    bool running() const { return m_running; }
    QString path() const { return m_path; }
    // Bytes in the current file.
    qint64 fileBytes() const { return m_size; }

    // The link whose traffic is captured (nullptr: none open now). name says which in the file.
    void attach(Link *link, const QString &name);
    // The attached link was lost: noted, and the capture goes on without it. The link's own lost()
    // does the same; this is for an owner that closes the link before its listeners hear of it.
    void noteLost(Link *link, const QString &reason);

    // The file name of the rotated file n (1 is the newest): "capture.txt" gives "capture.1.txt".
    static QString rotatedPath(const QString &path, int n);
    // A line of the file, without its CR LF.
    static QString lineText(qint64 wallMs, const QString &direction, const QByteArray &bytes);

    // For tests: the time of day (ms since the epoch) a line carries.
    void setClock(std::function<qint64()> wallMs) { m_clock = std::move(wallMs); }

signals:
    void runningChanged(bool running);
    // The capture stopped by itself; the text says why and what was kept, in French.
    void failed(const QString &message);

private:
    void record(const QString &direction, const QByteArray &bytes);
    void note(const QString &text);
    bool writeLine(const QString &line);
    Result rotate();
    void fail(const QString &why);
    void detach();
    void close();
    qint64 now() const;

    QFile m_file;
    QString m_path;
    Options m_options;
    qint64 m_size = 0;
    bool m_running = false;
    QPointer<Link> m_link;
    QString m_linkName;
    QList<QMetaObject::Connection> m_connections;
    std::function<qint64()> m_clock;
};

} // namespace velor
