#pragma once

#include "platform/LineFormat.h"
#include "platform/PortChoice.h"
#include "platform/SerialPort.h"

#include <QObject>
#include <QSerialPort>
#include <QStringList>

#include <optional>

namespace velor {

// The serial-port object over QSerialPort. Port number n is the n-th path of the port table:
// the serial devices the system reports, in order of their paths, or the colon-separated
// paths of VELOR_COM_PORTS when it is set.
class QtSerialPort : public QObject, public SerialPort {
    Q_OBJECT
public:
    // The system's table is read on first use and again at each refreshPortTable() (once per
    // detection sweep), never per port number.
    explicit QtSerialPort(QObject *parent = nullptr);
    // A fixed table (tests, an empty table for a program without serial ports).
    explicit QtSerialPort(const QStringList &portTable, QObject *parent = nullptr);
    ~QtSerialPort() override;

    static QStringList systemPortTable();

    bool setCommPort(int number) override;
    int commPort() const override { return m_choice.number(); }
    QString portPath(int number) const override;
    bool setPortPath(const QString &path) override;
    QString currentPath() const override;
    void refreshPortTable() override;

    bool setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }

    bool setPortOpen(bool open) override;
    bool portOpen() const override { return m_port.isOpen(); }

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
    bool setBreak(bool on, QString *why) override;
    bool setFlowControl(FlowControl flow, QString *why) override;
    bool setRs485(bool on, QString *why) override;
    PortIdentity identity(const QString &path) const override;

    QString tag() const override { return m_tag; }
    void setTag(const QString &tag) override { m_tag = tag; }

    QString errorString() const override { return m_error; }
    void setNotifiers(ReadyRead readyRead, Lost lost) override;

    static bool isPseudoTerminal(const QString &path);
    // Who holds a device ("velor-config (processus 1234)"), empty when it cannot be known.
    static QString deviceHolder(const QString &device);
    // Empty reads in a row on a line that is still there before it is given up.
    static constexpr int kMaxEmptyReads = 1000;

private:
    QtSerialPort(std::optional<QStringList> portTable, QObject *parent);
    bool applyFormat();
    bool fail(const QString &why);
    void onError(QSerialPort::SerialPortError error);
    bool lineGone() const;
    static QString inUse(const QString &path, const QString &device);
    // Why an open port was lost, in French, from what the port said and what is left of the line.
    QString lostReason(QSerialPort::SerialPortError error) const;

    QSerialPort m_port;
    PortChoice m_choice;
    QString m_settings = QStringLiteral("9600,N,8,1");
    LineFormat m_format;
    ReadyRead m_onReadyRead;
    Lost m_onLost;
    int m_inputLen = 0;
    int m_inBufferSize = 1024;
    QString m_openPath;
    QString m_openDevice; // the device it resolved to
    int m_emptyReads = 0;
    QString m_tag;
    QString m_error;
};

} // namespace velor
