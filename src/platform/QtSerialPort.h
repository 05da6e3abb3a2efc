#pragma once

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
    // The table is looked up again whenever a port number is chosen, so adapters plugged in
    // later are found.
    explicit QtSerialPort(QObject *parent = nullptr);
    // A fixed table (tests, an empty table for a program without serial ports).
    explicit QtSerialPort(const QStringList &portTable, QObject *parent = nullptr);
    ~QtSerialPort() override;

    static QStringList systemPortTable();

    bool setCommPort(int number) override;
    int commPort() const override { return m_number; }
    QString portPath(int number) const override;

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

    QString tag() const override { return m_tag; }
    void setTag(const QString &tag) override { m_tag = tag; }

    QString errorString() const override { return m_error; }

    // The settings text split into its parts; false when malformed.
    struct LineFormat {
        qint32 baud = 9600;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    };
    static bool parseSettings(const QString &text, LineFormat *format);
    static bool isPseudoTerminal(const QString &path);

private:
    QStringList table() const;
    bool applyFormat();
    bool fail(const QString &why);
    void onError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    std::optional<QStringList> m_fixedTable;
    mutable QStringList m_cachedTable;
    int m_number = 1;
    QString m_settings = QStringLiteral("9600,N,8,1");
    LineFormat m_format;
    int m_inputLen = 0;
    int m_inBufferSize = 1024;
    QString m_openPath;
    QString m_tag;
    QString m_error;
};

} // namespace velor
