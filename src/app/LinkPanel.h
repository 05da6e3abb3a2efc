#pragma once

#include "app/ConnexionView.h"

#include <QObject>


#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace velor {

class ClickRouter;

class LineControl;
class LinkList;

// The link controls of CONNEXION. The link list, the open and close buttons, the TCP entry and
// the FTDI controls lie in the "Connexion" tab's area, under Frame7; the detection buttons
// and the HID entry's frame stand in the column right of the HID test area. The controls are
// children of the window; this object mirrors the LinkList into them and forwards clicks.
class LinkPanel : public QObject {
    Q_OBJECT
public:
    // lines: the open link's control lines, shown in the wide area (none: not shown).
    LinkPanel(QWidget *connexionWindow, LinkList &links, LineControl *lines = nullptr);

    // The tab area's controls lie under this frame (the "Afficheur" tab): stacked under it, and
    // hidden while that tab is chosen, so that neither the mouse nor the keyboard reaches them.
    void coverWith(QWidget *frame, const ConnexionView &view);

    QLineEdit *comCell(int i) const { return m_com.at(size_t(i)); }
    QLineEdit *dispoCell(int i) const { return m_dispo.at(size_t(i)); }
    QPushButton *openButton() const { return m_open; }

private:
    void showTabArea(bool shown);
    void buildComFrame(QWidget *window);
    void buildFtdiFrame(QWidget *window);
    void buildEthernetFrame(QWidget *window);
    void buildButtons(QWidget *window);
    void buildHidFrame(QWidget *window);
    void buildLinkDetail(QWidget *window);
    void showLines();
    void showDetail();
    void connectLinks();
    void showComRow(int i);
    void showFtdiRow(int i);
    void showOpenFlag(quint32 bgr, const QString &caption);
    void showTcp(quint32 bgr);
    void showLocal();
    void showHidColor(quint32 bgr);
    QLineEdit *cell(QWidget *parent, const QString &name, const QString &text, const QString &tip, bool readOnly);
    void onClick(QObject *cell, std::function<void()> run);

    LinkList &m_links;
    QList<QWidget *> m_tabArea;
    std::array<QLineEdit *, 17> m_com{};
    std::array<QLineEdit *, 17> m_dispo{};
    std::array<QLineEdit *, 6> m_numDevices{};
    std::array<QLineEdit *, 6> m_description{};
    std::array<QLineEdit *, 6> m_numserie{};
    QLineEdit *m_ipDestina = nullptr;
    QLineEdit *m_ipPortDestina = nullptr;
    QLineEdit *m_ipLocal = nullptr;
    QLineEdit *m_ipPortLocal = nullptr;
    QLineEdit *m_nameLocal = nullptr;
    QLineEdit *m_sendText = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_detectFtdi = nullptr;
    QWidget *m_hidConec = nullptr;
    ClickRouter *m_clickRouter = nullptr;
    LineControl *m_lines = nullptr;
    std::array<QLabel *, 6> m_lamps{};
    QLabel *m_linesState = nullptr;
    QListWidget *m_detail = nullptr;
};

} // namespace velor
