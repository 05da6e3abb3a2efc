#pragma once

#include <QComboBox>

namespace velor {

// A drop-down list whose popup (a window with its own list view and scroll bars) is made when it
// is first opened, not at each font change: a window of seventeen lists given their fonts at
// construction no longer builds seventeen popups nobody may open. The popup follows the list's
// font by itself once made.
// For lists placed by their geometry: a size hint asked before a font change keeps the old font's.
class LazyPopupList : public QComboBox {
public:
    explicit LazyPopupList(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
};

} // namespace velor
