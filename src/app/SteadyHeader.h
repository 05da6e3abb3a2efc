#pragma once

#include <QHeaderView>
#include <QMetaObject>

namespace velor {

// A table header whose size hint is worked out again only when what it rests on changes (its
// labels, its sections, its font or style, the sort indicator), not each time the view lays its
// rows out: with a stretched last section the stock header forgets its hint at every new row,
// and working it out lays out every label. Hiding a section by hand is not followed (none of
// our tables does).
class SteadyHeader : public QHeaderView {
public:
    explicit SteadyHeader(Qt::Orientation orientation, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

protected:
    bool event(QEvent *event) override;

private:
    void forget() { m_hint = QSize(); }

    mutable QSize m_hint;
    QList<QMetaObject::Connection> m_modelWatch;
};

} // namespace velor
