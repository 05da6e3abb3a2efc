#pragma once

#include <QIcon>
#include <QObject>

namespace velor {

// The link-state pictures of the status bar: image 1 not connected, image 3 connected
// (image 2, searching, is kept for the numbering). Drawn here so nothing ships beside the program.
class ImageList : public QObject {
    Q_OBJECT
public:
    explicit ImageList(QObject *parent = nullptr);
    static constexpr int kNotConnected = 1;
    static constexpr int kConnected = 3;
    int count() const { return 3; }
    // 1-based; an index out of range gives a null icon.
    QIcon image(int index) const;

private:
    QIcon m_images[3];
};

} // namespace velor
