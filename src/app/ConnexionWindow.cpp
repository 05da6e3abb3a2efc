#include "app/ConnexionWindow.h"

#include "app/ConnexionView.h"
#include "app/ViewHelpers.h"

#include "config/ConfigController.h"
#include "app/ConfigPanel.h"
#include "hid/HidChannel.h"
#include "app/HidPanel.h"
#include "links/LinkList.h"
#include "app/LinkPanel.h"
#include "platform/Twips.h"

#include <QGroupBox>
#include <QPushButton>

namespace velor {

ConnexionWindow::ConnexionWindow(HidChannel &hid, ConfigController &config, LinkList &links, LineControl *lines,
                                 QWidget *parent)
    : QWidget(parent)
    , m_hid(&hid)
    , m_config(&config)
    , m_links(&links)
    , m_lines(lines)
{
    m_view = new ConnexionView(twipsToPixels(kNarrowClientTwips), this);
    setObjectName(QStringLiteral("CONNEXION"));
    setFont(windowFont());
    setWindowTitle(m_links->caption());
    // Client area of the narrow window.
    resize(twipsToPixels(kNarrowClientTwips), twipsToPixels(7020));

    m_configPanel = new ConfigPanel(this, *m_config, m_view);
    // "Connexion" chosen or the window widened: the controls that come into view are built.
    connect(m_view, &ConnexionView::tabChanged, this, [this](ConnexionView::Tab tab) {
        if (tab == ConnexionView::Tab::Connexion)
            buildHiddenArea();
    });
    connect(m_view, &ConnexionView::wideChanged, this, [this](bool wide) {
        if (wide)
            buildHiddenArea();
    });
    connect(m_view, &ConnexionView::widthChanged, this, &ConnexionWindow::showWideArea);

    // The link state is the window's caption and tag.
    connect(m_links, &LinkList::captionChanged, this, &QWidget::setWindowTitle);
    connect(m_links, &LinkList::tagChanged, this, [this](const QString &tag) { setProperty("tag", tag); });
    connect(m_hid, &HidChannel::statusPanelChanged, this,
            [this](bool, const QString &text, int image) { emit statusPanelChanged(text, image); });
}

HidPanel &ConnexionWindow::hidPanel()
{
    buildHiddenArea();
    return *m_hidPanel;
}

LinkPanel &ConnexionWindow::linkPanel()
{
    buildHiddenArea();
    return *m_linkPanel;
}

void ConnexionWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setWidth(width());
}

void ConnexionWindow::showWideArea()
{
    for (const auto &[w, left] : std::as_const(m_wideArea)) {
        const bool wanted = w != m_hidPanel->quitButton() || m_config->quitButtonVisible();
        w->setVisible(wanted && m_view->shows(left));
    }
}

void ConnexionWindow::buildHiddenArea()
{
    if (m_linkPanel)
        return;
    const QObjectList before = children();
    m_hidPanel = new HidPanel(this, *m_hid);
    // The link panel moves the HID entry controls into its frame: it comes second.
    m_linkPanel = new LinkPanel(this, *m_links, m_lines);
    // The "Afficheur" tab's frame covers the link settings; "Connexion" uncovers them.
    m_linkPanel->coverWith(m_configPanel->frame7(), *m_view);
    m_hidPanel->quitButton()->setVisible(m_config->quitButtonVisible());
    const int narrowEdge = twipsToPixels(kNarrowClientTwips);
    for (QObject *o : children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || before.contains(o))
            continue;
        if (w->x() >= narrowEdge)
            m_wideArea.append({w, w->x()});
        else if (isVisible() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show(); // children added to a shown window stay hidden until shown
    }
    showWideArea();

    connect(m_hidPanel, &HidPanel::hidConecClicked, m_links, &LinkList::POINTE_EN_VERT_HID);
    // The quit button hides while a configuration operation runs.
    connect(m_config, &ConfigController::quitButtonVisibleChanged, this, [this] {
        showWideArea();
        if (m_hidPanel->quitButton()->isVisible())
            m_hidPanel->quitButton()->repaint();
    });
}

ConnexionWindow::~ConnexionWindow() = default;

void ConnexionWindow::TOUTES_DETECTIONS_Click()
{
    m_links->TOUTES_DETECTIONS_Click();
}

void ConnexionWindow::But_LIRE_Click()
{
    m_config->But_LIRE_Click();
}

void ConnexionWindow::Command1_Click()
{
    m_hid->Command1_Click();
}

} // namespace velor
