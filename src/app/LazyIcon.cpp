/*
 * Builds QIcons whose pixmaps are made on demand: lazyIcon() puts the offered sizes, the maker and
 * a cache of made pixmaps into one shared block, and LazyEngine answers Qt's icon queries from it.
 * A request picks the best offered size, makes that pixmap once and caches it, then shrinks or
 * restyles it for the mode. Clones share the block, so copies of an icon fill and reuse one cache.
 */
#include "app/LazyIcon.h"

#include <QIconEngine>
#include <QMap>
#include <QPainter>

#include <memory>

namespace velor {

namespace {

class LazyEngine : public QIconEngine {
public:
    struct Shared {
        QList<int> sizes;
        std::function<QPixmap(int)> make;
        QMap<int, QPixmap> made;
    };
    explicit LazyEngine(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm = made(best(size));
        if (pm.isNull())
            return pm;
        // Only shrinks: a pixmap smaller than the request comes back at its own size, never
        // enlarged.
        if (pm.size() != size && !size.isEmpty() && (pm.width() > size.width() || pm.height() > size.height()))
            pm = pm.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            // The style's rendering of those modes, as a pixmap icon has it.
            QIcon plain(pm);
            return plain.pixmap(pm.size(), mode, state);
        }
        return pm;
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPixmap pm = pixmap(rect.size(), mode, state);
        if (!pm.isNull())
            painter->drawPixmap(rect, pm);
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int s = best(size);
        // Example: with sizes 16 and 32, a 24x24 request picks 32 and is bounded to 24x24, while
        // an empty request gets the full 32x32.
        return QSize(s, s).boundedTo(size.isEmpty() ? QSize(s, s) : size);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> out;
        for (int s : m_shared->sizes)
            out << QSize(s, s);
        return out;
    }
    bool isNull() override { return m_shared->sizes.isEmpty(); }
    QString key() const override { return QStringLiteral("velor-lazy"); }
    QIconEngine *clone() const override { return new LazyEngine(m_shared); }

private:
    // The smallest offered size that covers the one asked for, else the largest.
    int best(const QSize &size) const
    {
        // A non-square request is judged by its longer side: sizes 16, 32 and 48 with a 20x40
        // request give 48.
        const int want = qMax(size.width(), size.height());
        int cover = 0;
        int largest = 0;
        for (int s : m_shared->sizes) {
            largest = qMax(largest, s);
            if (s >= want && (cover == 0 || s < cover))
                cover = s;
        }
        return cover ? cover : largest;
    }
    QPixmap made(int size)
    {
        // best() yields 0 when no sizes are offered, so the maker is not called and a null pixmap
        // comes back.
        if (size <= 0)
            return {};
        auto it = m_shared->made.find(size);
        // A null pixmap from the maker is cached too, so a missing file is not read again.
        if (it == m_shared->made.end())
            it = m_shared->made.insert(size, m_shared->make(size));
        return *it;
    }

    std::shared_ptr<Shared> m_shared;
};

} // namespace

QIcon lazyIcon(QList<int> sizes, std::function<QPixmap(int size)> make)
{
    auto shared = std::make_shared<LazyEngine::Shared>();
    shared->sizes = std::move(sizes);
    shared->make = std::move(make);
    return QIcon(new LazyEngine(std::move(shared)));
}

QIcon lazyFileIcon(QList<int> sizes, std::function<QString(int size)> files)
{
    return lazyIcon(std::move(sizes), [files = std::move(files)](int size) { return QPixmap(files(size)); });
}

} // namespace velor
