#pragma once

#include "links/Link.h"
#include "platform/LineFormat.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace velor {

Q_DECLARE_LOGGING_CATEGORY(lcSettings)

// What the user chose last time, remembered between runs in an INI file. Every read checks what
// it finds: a value that is missing, malformed or out of range (a hand-edited or foreign file)
// gives "nothing remembered" and a log line, never an error. A file that cannot be parsed at all
// is set aside (renamed with a ".illisible" suffix) and a fresh one is started; a path that is not
// a regular file (a directory, a FIFO, a device) is never read nor written.
class Settings {
public:
    // The selected link: its kind and its row in the link list. COM rows 1..16, FTDI rows 1..5;
    // TCP and HID have one entry each and row 0. path is the device the COM row stood for, so a
    // caller can find the port again when the port table changed between runs.
    struct LinkChoice {
        Link::Kind kind = Link::Kind::Com;
        int row = 0;
        QString path;
        bool operator==(const LinkChoice &) const = default;
    };

    // The user's file: <config dir>/velor-config/velor-config.ini (~/.config on Linux).
    Settings();
    // A given file (tests, a portable set-up).
    explicit Settings(const QString &filePath);
    ~Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    QString filePath() const { return m_path; }
    // False when the file is unusable (not a regular file, too large): reads give nothing, writes
    // are dropped.
    bool isUsable() const { return m_store != nullptr; }

    std::optional<LinkChoice> link() const;
    void setLink(const LinkChoice &choice);

    // Line format of the serial links, as the settings text "9600,N,8,1".
    std::optional<LineFormat> lineFormat() const;
    void setLineFormat(const LineFormat &format);

    // Gateway of the TCP link. nullopt: never saved, the caller keeps its own default.
    std::optional<QString> gatewayAddress() const;
    void setGatewayAddress(const QString &address);
    std::optional<quint16> gatewayPort() const;
    void setGatewayPort(quint16 port);

    // QWidget::saveGeometry() bytes of a window by its objectName ("PR", "CONSOLE", ...); empty
    // when none was saved or what was saved is not a geometry.
    QByteArray windowGeometry(const QString &window) const;
    void setWindowGeometry(const QString &window, const QByteArray &geometry);

    // Folder where the button-file dialogs open: the last one used while it still exists,
    // otherwise the user's documents folder.
    QString buttonFileFolder() const;
    void setButtonFileFolder(const QString &folder);
    static QString defaultButtonFileFolder();

    // Pause between queries and reply time-out of the bus scan, in ms; nullopt when none is
    // remembered (or what is there is out of the scan's range).
    std::optional<int> scanPauseMs() const;
    void setScanPauseMs(int ms);
    std::optional<int> scanTimeoutMs() const;
    void setScanTimeoutMs(int ms);

    // The "Surveillance" tab's choices; nullopt when none is remembered or what is there is out
    // of the watch's range (the tab keeps its default).
    enum class WatchNumber { RoundMs, PauseMs, TimeoutMs, SilentAfter };
    std::optional<int> watchNumber(WatchNumber which) const;
    void setWatchNumber(WatchNumber which, int value);
    // The addresses as typed ("1-20", "3,17,40-42"), only when they name a set the watch takes.
    std::optional<QString> watchAddresses() const;
    void setWatchAddresses(const QString &text);
    std::optional<bool> watchSound() const;
    void setWatchSound(bool on);

    // Writes pending changes to disk (also done on destruction, where a failure is only logged).
    void sync();
    // The first time changes cannot be written (a folder that cannot be made or written, a full
    // disk), the failure is logged and handler gets the French message for the user: once a run.
    void setSaveFailureHandler(std::function<void(const QString &message)> handler)
    {
        m_onSaveFailure = std::move(handler);
    }
    bool saveFailed() const { return m_saveFailed; }

private:
    void open();
    void save(bool tellUser);
    QString text(const char *key) const;
    std::optional<int> number(const char *key, int minimum, int maximum) const;

    QString m_path;
    std::unique_ptr<QSettings> m_store;
    std::function<void(const QString &)> m_onSaveFailure;
    bool m_saveFailed = false;
};

} // namespace velor
