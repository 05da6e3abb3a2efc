#pragma once

#include <QObject>
#include <QStringList>

namespace velor {

class HidService;

// The diagnostic log lstResults: its lines, the selected line, and the steps of the discovery
// and the exchanges, each written with the system's text for its result code.
class HidLog : public QObject {
    Q_OBJECT
public:
    // Past this selected line the log starts again, so a long watch cannot grow it without end.
    static constexpr int kClearIndex = 32000;

    explicit HidLog(const HidService &service, QObject *parent = nullptr);

    const QStringList &lines() const { return m_lines; }
    int selected() const { return m_selected; }

    void append(const QString &line);
    void clear();
    void selectLast();
    // A blank line, the step's label and "  Result = " with the text of code.
    void step(const QString &label, quint32 code);
    // The system's text for code, without its line break, at most 128 characters.
    QString errorText(quint32 code) const;

signals:
    void lineAppended(const QString &line);
    void cleared();
    void selectionChanged(int index);

private:
    const HidService &m_service;
    QStringList m_lines;
    int m_selected = -1;
};

} // namespace velor
