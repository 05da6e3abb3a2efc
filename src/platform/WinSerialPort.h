#pragma once

#include "platform/LineFormat.h"
#include "platform/PortChoice.h"
#include "platform/SerialPort.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QWaitCondition>

#include <memory>
#include <optional>
#include <thread>

namespace velor {

// The serial-port object on Windows, over the Win32 communications API. Port number n is COMn
// when the system lists COMn (the SERIALCOMM key, or a COM device name), or the n-th path of
// VELOR_COM_PORTS when it is set. The port is opened for overlapped I/O; a reader thread takes
// what the line received and hands it to the event loop, so input() never blocks.
class WinSerialPort : public QObject, public SerialPort {
    Q_OBJECT
public:
    explicit WinSerialPort(QObject *parent = nullptr);
    // A fixed table (tests, an empty table for a program without serial ports).
    explicit WinSerialPort(const QStringList &portTable, QObject *parent = nullptr);
    ~WinSerialPort() override;

    // Sixteen entries, "COMn" where the system has COMn, empty elsewhere; or VELOR_COM_PORTS.
    static QStringList systemPortTable();
    // The COM names the system lists ("COM3"), without duplicates.
    static QStringList systemComNames();
    // "COM12" -> "\\.\COM12" (the form CreateFile needs above COM9); other paths unchanged.
    static QString devicePath(const QString &path);

    bool setCommPort(int number) override;
    int commPort() const override { return m_choice.number(); }
    QString portPath(int number) const override { return m_choice.portPath(number); }
    bool setPortPath(const QString &path) override;
    QString currentPath() const override;
    void refreshPortTable() override { m_choice.refresh(); }

    bool setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }

    bool setPortOpen(bool open) override;
    bool portOpen() const override { return m_handle != nullptr; }

    void setInputLen(int length) override { m_inputLen = qMax(0, length); }
    int inputLen() const override { return m_inputLen; }
    void setInBufferSize(int size) override;
    int inBufferSize() const override { return m_inBufferSize; }

    bool output(const QByteArray &bytes) override;
    int inBufferCount() override;
    QByteArray input() override;
    int outBufferCount() override;
    void clearInBuffer() override;
    void clearOutBuffer() override;

    bool setDTREnable(bool on) override;
    bool setRTSEnable(bool on) override;
    bool readModemInputs(ModemInputs *inputs, QString *why) override;
    bool setFlowControl(FlowControl flow, QString *why) override;
    bool setBreak(bool on, QString *why) override;
    // The device map's name of a COM port ("\Device\VCP0"): all the registry says of it.
    PortIdentity identity(const QString &path) const override;

    QString tag() const override { return m_tag; }
    void setTag(const QString &tag) override { m_tag = tag; }

    QString errorString() const override { return m_error; }
    void setNotifiers(ReadyRead readyRead, Lost lost) override;

private:
    WinSerialPort(std::optional<QStringList> portTable, QObject *parent);
    bool fail(const QString &why);
    bool applyFormat();
    void close();
    void readLoop();
    // Event loop side of the reader: bytes arrived, or the line failed.
    void onReaderNews();

    PortChoice m_choice;
    QString m_settings = QStringLiteral("9600,N,8,1");
    LineFormat m_format;
    ReadyRead m_onReadyRead;
    Lost m_onLost;
    int m_inputLen = 0;
    int m_inBufferSize = 1024;
    QString m_openPath;
    QString m_tag;
    QString m_error;

    void *m_handle = nullptr;   // HANDLE of the open port
    void *m_stopEvent = nullptr; // set to end the reader
    std::thread m_reader;

    // Shared with the reader thread.
    QMutex m_mutex;
    QWaitCondition m_roomInBuffer;
    QByteArray m_received;
    QString m_readerError; // set once when the line fails
    bool m_newsPosted = false;
};

} // namespace velor
