#pragma once

#include <QObject>
#include <QString>

namespace velor {

// What CONNEXION says of the display's presence: the caption HID_CONEC, and the status bar's
// panel text and ImageList1 picture on each presence tick.
class HidStatus : public QObject {
    Q_OBJECT
public:
    // The pictures of ImageList1.
    static constexpr int kImageNotConnected = 1;
    static constexpr int kImageConnected = 3;

    using QObject::QObject;

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // After a discovery: found or waiting.
    void setFound(bool found) { setCaption(found ? foundCaption() : waitingCaption()); }

    static QString foundCaption();
    static QString waitingCaption();
    static QString panelText(bool found);
    static int image(bool found) { return found ? kImageConnected : kImageNotConnected; }

signals:
    void captionChanged(const QString &caption);

private:
    QString m_caption;
};

} // namespace velor
