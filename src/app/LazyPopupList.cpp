#include "app/LazyPopupList.h"

#include <QAbstractItemView>
#include <QEvent>

namespace velor {

LazyPopupList::LazyPopupList(QWidget *parent) : QComboBox(parent) {}

void LazyPopupList::changeEvent(QEvent *event)
{
    // QComboBox makes its popup to give it the new font; view() would make it too, so its list
    // view among our children tells whether it exists.
    if (event->type() == QEvent::FontChange && !findChild<QAbstractItemView *>()) {
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

} // namespace velor
