#pragma once

#include <QObject>

namespace velor {

// What CONNEXION shows, held as values rather than read back from its widgets: the tab of its
// frame ("Afficheur" or "Connexion") and the width of its client area, whose narrow form leaves
// the HID test area beyond the edge. The panels follow its signals; QtCore only.
class ConnexionView : public QObject {
    Q_OBJECT
public:
    enum class Tab { Afficheur, Connexion };

    explicit ConnexionView(int narrowWidth, QObject *parent = nullptr)
        : QObject(parent), m_narrowWidth(narrowWidth), m_width(narrowWidth)
    {
    }

    Tab tab() const { return m_tab; }
    void setTab(Tab tab)
    {
        if (tab == m_tab)
            return;
        m_tab = tab;
        emit tabChanged(tab);
    }

    int width() const { return m_width; }
    void setWidth(int width)
    {
        if (width == m_width)
            return;
        const bool wasWide = wide();
        m_width = width;
        emit widthChanged(width);
        if (wide() != wasWide)
            emit wideChanged(wide());
    }
    // Wider than the narrow form: the HID test area starts to show.
    bool wide() const { return m_width > m_narrowWidth; }
    // Whether a control placed from this left edge lies inside the window.
    bool shows(int left) const { return left < m_width; }

signals:
    void tabChanged(velor::ConnexionView::Tab tab);
    void widthChanged(int width);
    void wideChanged(bool wide);

private:
    const int m_narrowWidth;
    int m_width;
    Tab m_tab = Tab::Afficheur;
};

} // namespace velor
