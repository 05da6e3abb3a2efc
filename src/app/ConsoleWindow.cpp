#include "app/ConsoleWindow.h"

#include "app/ConsolePanel.h"
#include "app/JournalView.h"
#include "app/RepeatBar.h"
#include "app/ScanTab.h"
#include "app/Settings.h"
#include "app/ViewHelpers.h"
#include "console/ConsoleController.h"

#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velor {

static_assert(ConsoleWindow::kPanelWidth == ConsolePanel::kWidth && ConsoleWindow::kPanelHeight == ConsolePanel::kHeight);

ConsoleWindow::ConsoleWindow(const Platform &platform, HidChannel &hid, std::function<DisplayInterface()> interfaceChoice,
                             QWidget *parent)
    : QWidget(parent)
    , m_platform(platform)
{
    setObjectName(QStringLiteral("CONSOLE"));
    setFont(windowFont());
    setWindowTitle(caption());
    // Room for the panel's scroll bar, so that a short console scrolls only one way.
    resize(kPanelWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent), kPanelHeight + 340);
    m_controller = new ConsoleController(std::move(interfaceChoice), hid, platform.dialogs, this);
    // Button files live with the user's documents (or where the last one was), never beside the
    // installed program.
    m_controller->setFileDirectory(platform.settings ? platform.settings->buttonFileFolder()
                                                     : Settings::defaultButtonFileFolder());
    if (Settings *settings = platform.settings)
        connect(m_controller, &ConsoleController::fileDirectoryChanged, this,
                [settings](const QString &dir) {
                    settings->setButtonFileFolder(dir);
                    settings->sync(); // a user's choice: saved now, so a failure is told while it matters
                });
    // The console's own controls keep their places on a panel of their size; the repeat, the
    // journal and the scan lie below. The user moves the line between the two: on a small screen
    // the panel scrolls and the journal gets the room.
    m_panel = new ConsolePanel(*m_controller);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("CONSOLE_DEFILEMENT"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_panel);
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setObjectName(QStringLiteral("CONSOLE_PARTAGE"));
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(scroll);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);
    m_split->addWidget(buildLower());
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
}

void ConsoleWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_splitPlaced)
        return;
    m_splitPlaced = true;
    // The whole panel when there is room for it and a useful journal; otherwise they share.
    const int total = m_split->height() - m_split->handleWidth();
    const int panel = qBound(kLowerMinimum, total - kLowerMinimum, kPanelHeight);
    m_split->setSizes({panel, qMax(kLowerMinimum, total - panel)});
}

ConsoleWindow::~ConsoleWindow() = default;

QWidget *ConsoleWindow::buildLower()
{
    auto *lowerWidget = new QWidget;
    lowerWidget->setObjectName(QStringLiteral("Frame_Bas"));
    auto *lower = new QVBoxLayout(lowerWidget);
    lower->setContentsMargins(8, 0, 8, 6);
    lower->addWidget(new RepeatBar(*m_controller, lowerWidget));

    // The journal and the bus scan share the room below; the journal shows the scan's traffic too.
    m_lowerTabs = new QTabWidget(lowerWidget);
    m_lowerTabs->setObjectName(QStringLiteral("ONGLETS_BAS"));
    m_lowerTabs->addTab(new JournalView(*m_controller, m_lowerTabs), QStringLiteral("Journal"));
    auto *scan = new ScanTab(*m_controller, m_platform.settings, m_lowerTabs, this);
    m_lowerTabs->addTab(scan, QStringLiteral("Balayage du bus"));
    connect(scan, &ScanTab::addressChosen, m_panel, &ConsolePanel::chooseAddress);
    lower->addWidget(m_lowerTabs, 1);
    return lowerWidget;
}

void ConsoleWindow::addLowerTab(QWidget *page, const QString &title)
{
    m_lowerTabs->addTab(page, title);
}

} // namespace velor
