/*
 * Builds the configuration controls on an existing connexion window and keeps them in step with a
 * ConfigController in both directions. User actions call the controller's setters and click
 * handlers. Controller signals set the widgets with their signals blocked, so an update never
 * loops back. The controls are a settings group box with a sleep-mode frame inside it, action
 * labels, hidden routine buttons, serial lists, tab labels and an extension strip, all placed in
 * twips from tables and constants. The build order matters: frames come before their children, and
 * showState must run after every list exists. Tab switching goes through the ConnexionView, and
 * the extension strip toggles the window between a narrow and a wide width.
 */
#include "app/ConfigPanel.h"

#include "app/Accessibility.h"
#include "app/ClickRouter.h"
#include "app/LazyPopupList.h"
#include "app/ViewHelpers.h"

#include "platform/Colors.h"
#include "platform/QtColors.h"
#include "platform/Twips.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleFactory>

#include <functional>

namespace velor {

namespace {

// These colour values are handed to bgrColor, so they are in blue-green-red order.
constexpr quint32 kFrame7Text = 0x800000;
constexpr quint32 kBgrBlack = 0x000000;
constexpr quint32 kTabInactiveBack = 0xC0FFC0;
constexpr quint32 kTabInactiveText = 0xFFC0C0;

// Geometry of a label/list pair.
constexpr int kLabelLeft = 120;
// Lists sit kListLeft - kLabelLeft = 1200 twips right of their label; the Timeout label at 3120
// puts its list at 4320.
constexpr int kListLeft = 1320;
constexpr int kLabelWidth = 1215;
constexpr int kListWidth = 1815;
constexpr int kRowHeight = 330;

// Frame8 is 555 twips high in the original layout; tall enough here to show all it holds.
constexpr int kFrame8Height = 2880;

QFont fontOf(const char *family, qreal points, bool bold) { return designFont(family, points, bold); }

QFont defaultFont() { return fontOf("MS Sans Serif", 8.25, false); }
QFont labelFont() { return fontOf("Arial", 8.25, false); }
QFont listFont() { return fontOf("Arial", 8.25, true); }
QFont actionFont() { return fontOf("Arial", 12, true); }

// Every role set explicitly, so a control does not inherit the colours of its frame.
QPalette systemPalette()
{
    // Copying every brush sets every role explicitly on the new palette, which is what stops a
    // child from taking its frame's colours.
    const QPalette app = QApplication::palette();
    QPalette p;
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            // NoRole names no colour, so there is nothing to copy for it.
            if (r == QPalette::NoRole)
                continue;
            const auto group = QPalette::ColorGroup(g);
            const auto role = QPalette::ColorRole(r);
            p.setBrush(group, role, app.brush(group, role));
        }
    return p;
}

QPalette lookPalette(quint32 background, quint32 text)
{
    QPalette p = systemPalette();
    // Window, Base and Button all take the background, so labels, list fields and buttons fill
    // alike.
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(role, bgrColor(background));
    // Disabled controls keep the system's greyed text.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(group, role, bgrColor(text));
    return p;
}

void setLook(QWidget *w, quint32 background, quint32 text)
{
    w->setPalette(lookPalette(background, text));
    // A QLabel paints its Window colour only when it fills its own background; otherwise it shows
    // the parent through it.
    w->setAutoFillBackground(true);
}

// A check box on a coloured row: the row and its caption take the colours, the box keeps the
// system's white square and dark tick, so an unticked box still shows.
void setCheckLook(QWidget *w, quint32 background, quint32 text)
{
    QPalette p = systemPalette();
    // A button paints its background with the Button role.
    for (auto role : {QPalette::Window, QPalette::Button})
        p.setColor(role, bgrColor(background));
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::WindowText, QPalette::ButtonText})
            p.setColor(group, role, bgrColor(text));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// But_EXTENSION: a strip along the narrow window's right edge, with an arrow that points the way
// the window will change when it is clicked.
class ExtensionStrip : public QPushButton {
public:
    explicit ExtensionStrip(QWidget *parent)
        : QPushButton(parent)
    {
        showName();
    }
    bool growsRight() const { return m_growsRight; }
    void setGrowsRight(bool right)
    {
        // Resize events call this again and again; returning early skips a repaint and a new
        // accessible name when nothing changed.
        if (m_growsRight == right)
            return;
        m_growsRight = right;
        showName();
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPushButton::paintEvent(event);
        // Arrows down the part of the strip the window shows, so the eye finds them.
        QRect visible = rect();
        // The strip may reach past its parent; mapping the parent's rect into the strip's
        // coordinates keeps the arrows inside the part that is seen.
        if (parentWidget())
            visible &= parentWidget()->rect().translated(-pos());
        // Example: a visible width of 15 gives w = 11 and h = 22; the floor of 3 keeps an arrow on
        // a very narrow strip.
        const int w = qMax(3, visible.width() - 4);
        const int h = 2 * w;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        // Three arrows, centred at one quarter, one half and three quarters of the visible height.
        for (int quarter = 1; quarter <= 3; ++quarter) {
            const QPointF c(visible.center().x() + 0.5, visible.top() + visible.height() * quarter / 4.0);
            // A positive tip puts the apex right of centre and the base left of it; a negative tip
            // mirrors the triangle to point left.
            const qreal tip = m_growsRight ? w / 2.0 : -w / 2.0;
            const QPointF triangle[] = {{c.x() + tip, c.y()}, {c.x() - tip, c.y() - h / 2.0}, {c.x() - tip, c.y() + h / 2.0}};
            painter.drawPolygon(triangle, 3);
        }
    }

private:
    void showName()
    {
        setAccessibleName(m_growsRight ? QStringLiteral("Agrandir la fenêtre") : QStringLiteral("Réduire la fenêtre"));
    }

    bool m_growsRight = true;
};


// One row of the settings group: object name, bound list, caption, tooltips (null for none),
// position in twips, whether both controls are greyed, and the row's colours.
struct PairSpec {
    const char *labelName;
    ConfigList list;
    const char *caption;
    const char *labelTip;
    const char *listTip;
    int left; // of the label; the list follows at left + 1200
    int top;
    bool disabled;
    quint32 background;
    quint32 text;
};

const char *const kAddressTip = "L'afficheur VELOR SÉRIE répondra à cette adresse.";
const char *const kConfigScreenTip = "Afficher l'écran de configuration à la mise sous tension.";
const char *const kTimeoutTip = "L'affichage se place en mode veille si on ne lui adresse plus de trame durant:";

// Rows at left kLabelLeft form the first column and Timeout the second; Presen, Conf and Sauve are
// created disabled, and the four Format rows use coloured backgrounds that buildLists also gives
// their lists.
const PairSpec kPairs[] = {
    {"label_Protocole", ConfigList::Proto, " Protocole", nullptr, nullptr, kLabelLeft, 360, false, kBgrWhite, kBgrBlack},
    {"Label19", ConfigList::Adr, "Adresse", kAddressTip, kAddressTip, kLabelLeft, 660, false, kBgrWhite, kBgrBlack},
    {"Label18", ConfigList::Rep, " Réponse", "Les réponses  peuvent être autorisées ou interdites.",
     "Les trames d' ACK, NAK peuvent être autorisées ou interdites.", kLabelLeft, 960, false, kBgrWhite, kBgrBlack},
    {"label_Interface", ConfigList::Inter, " Interface", nullptr, nullptr, kLabelLeft, 1260, false, kBgrWhite, kBgrBlack},
    {"Label11", ConfigList::Presen, "Présentation", "Afficher l'écran de présentation à la mise sous tension.",
     kConfigScreenTip, kLabelLeft, 1560, true, kBgrWhite, kBgrBlack},
    {"Label17", ConfigList::Conf, "Configuration", kConfigScreenTip, kConfigScreenTip, kLabelLeft, 1860, true,
     kBgrWhite, kBgrBlack},
    {"Label16", ConfigList::Sauve, "Sauvegarde", nullptr, nullptr, kLabelLeft, 2160, true, kBgrWhite, kBgrBlack},
    {"Label12", ConfigList::F1, "Format 1", nullptr, nullptr, kLabelLeft, 2580, false, 0xFFC0C0, kBgrWhite},
    {"Label13", ConfigList::F2, "Format 2", nullptr, nullptr, kLabelLeft, 2940, false, 0xFF8080, kBgrWhite},
    {"Label14", ConfigList::F3, "Format 3", nullptr, nullptr, kLabelLeft, 3300, false, 0xFF0000, kBgrWhite},
    {"Label15", ConfigList::F4, "Format 4", nullptr, nullptr, kLabelLeft, 3660, false, 0xC00000, kBgrWhite},
    {"Label5", ConfigList::Timeout, "Timeout", kTimeoutTip, kTimeoutTip, 3120, 360, false, kBgrWhite, kBgrBlack},
};

// A null text gives an empty string, so setToolTip leaves the control without a tip.
QString tr8(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

} // namespace

// When no view is passed, the panel creates its own ConnexionView, narrow width in pixels, owned
// by this object.
ConfigPanel::ConfigPanel(QWidget *connexionWindow, ConfigController &controller, ConnexionView *view)
    : QObject(connexionWindow)
    , m_window(connexionWindow)
    , m_controller(controller)
    , m_view(view ? view : new ConnexionView(twipsToPixels(kNarrowWidthTwips), this))
{
    setObjectName(QStringLiteral("ConfigPanel"));
    // With consume set, the release that clicks a label stops at the router.
    m_clickRouter = new ClickRouter(true, this);
    // Frame7 must exist before the lists, Frame8 and the buttons are parented to it; showState
    // below reads every list, so all list builders must have run before it.
    buildFrame7();
    buildLists();
    buildFrame8();
    buildButtons();
    buildSerialLists();
    buildTabs();
    connectController();
    showState();
    connect(m_view, &ConnexionView::tabChanged, this, &ConfigPanel::showTab);
    // Shows once the tab the view already holds; later changes arrive through tabChanged.
    showTab(m_view->tab());
}

// Once set, this window takes precedence over the MDI sub-window and the connexion window in
// resizeTarget.
void ConfigPanel::setResizeTarget(QWidget *window) { m_resizeTarget = window; }

// --- building ---------------------------------------------------------------------------------

QLabel *ConfigPanel::clickableLabel(QWidget *parent, const QString &name, const QString &text,
                                    std::function<void()> onClick)
{
    // The router runs onClick on a left click and also on Space or Enter; the caller only has to
    // place the label.
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    m_clickRouter->add(label, std::move(onClick));
    return label;
}

void ConfigPanel::buildTabs()
{
    const QFont tabFont = fontOf("MS Sans Serif", 13.5, true);
    m_label7 = clickableLabel(m_window, QStringLiteral("Label7"), QStringLiteral("Afficheur"), [this] { Label7_Click(); });
    m_label7->setToolTip(QStringLiteral("Un clic pour configurer l'afficheur."));
    place(m_label7, 60, 60, 3195, 435);
    m_label8 = clickableLabel(m_window, QStringLiteral("Label8"), QStringLiteral("Connexion"), [this] { Label8_Click(); });
    m_label8->setToolTip(QStringLiteral("Un clic pour configurer la connexion série du PC."));
    place(m_label8, 3300, 60, 3195, 435);
    for (QLabel *tab : {m_label7, m_label8})
        tab->setFont(tabFont);
    m_label7->setAccessibleName(QStringLiteral("Onglet Afficheur"));
    m_label8->setAccessibleName(QStringLiteral("Onglet Connexion"));
    // The shortcuts reuse the click handlers, so the keyboard and the mouse switch tabs the same
    // way.
    giveShortcut(m_label7, Qt::CTRL | Qt::Key_1, [this] { Label7_Click(); });
    giveShortcut(m_label8, Qt::CTRL | Qt::Key_2, [this] { Label8_Click(); });

    // m_extension is kept as a QPushButton, and showExtensionDirection and extensionGrowsRight
    // cast it back; it must always hold this ExtensionStrip.
    auto *strip = new ExtensionStrip(m_window);
    m_extension = strip;
    m_extension->setObjectName(QStringLiteral("But_EXTENSION"));
    m_extension->setToolTip(QStringLiteral("Module extension non documenté."));
    m_extension->setFont(defaultFont());
    // Wholly inside the narrow window, right of Frame7 and below the tab labels, and left of the
    // HID area that the wide window shows.
    place(m_extension, kExtensionLeft, kExtensionTop, kExtensionWidth, kExtensionHeight);
    connect(m_extension, &QPushButton::clicked, this, &ConfigPanel::But_EXTENSION_Click);
    // Raised so that the group boxes and labels created before it cannot cover it.
    m_extension->raise();
    // Whoever resizes the window, the arrow follows.
    m_window->installEventFilter(this);
}

bool ConfigPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The filter watches m_window, but the direction is taken from resizeTarget, which may be the
    // MDI sub-window around it.
    if (watched == m_window && event->type() == QEvent::Resize)
        showExtensionDirection();
    return QObject::eventFilter(watched, event);
}

void ConfigPanel::showExtensionDirection()
{
    // Example: at the narrow width the next width is wide, so the arrow points right; at any wider
    // width the next is narrow, so it points left.
    const int width = pixelsToTwips(resizeTarget()->width());
    static_cast<ExtensionStrip *>(m_extension)->setGrowsRight(nextWidthTwips(width) > width);
}

bool ConfigPanel::extensionGrowsRight() const
{
    return static_cast<const ExtensionStrip *>(m_extension)->growsRight();
}

int ConfigPanel::nextWidthTwips(int widthTwips)
{
    // Any width other than exactly the narrow one goes back to narrow, so a window resized by hand
    // returns to narrow first.
    return widthTwips == kNarrowWidthTwips ? kWideWidthTwips : kNarrowWidthTwips;
}

void ConfigPanel::buildFrame7()
{
    m_frame7 = new QGroupBox(QStringLiteral("Paramètres de l'afficheur:"), m_window);
    m_frame7->setObjectName(QStringLiteral("Frame7"));
    m_frame7->setFont(fontOf("MS Sans Serif", 12, true));
    setLook(m_frame7, kBgrWhite, kFrame7Text);
    place(m_frame7, 180, 1620, 6255, 5355);

    // Clear and presets have no visible button; they are reached from the frame's menu.
    m_frame7->setContextMenuPolicy(Qt::ActionsContextMenu);
}

QComboBox *ConfigPanel::listControl(QWidget *parent, ConfigList list)
{
    // Each list is stored in m_lists at its configListIndex; the other builders and the
    // controller's signal handlers find it there.
    auto *combo = new LazyPopupList(parent);
    combo->setObjectName(configListName(list));
    combo->setEditable(false);
    combo->setFont(listFont());
    combo->setPalette(systemPalette());
    m_lists[std::size_t(configListIndex(list))] = combo;
    // activated fires only on a user's choice, so setting the index in code never calls the
    // controller.
    connect(combo, &QComboBox::activated, this, [this, list](int index) { m_controller.setListIndex(list, index); });
    return combo;
}

void ConfigPanel::buildLists()
{
    for (const PairSpec &p : kPairs) {
        auto *label = new QLabel(QString::fromUtf8(p.caption), m_frame7);
        label->setObjectName(QString::fromLatin1(p.labelName));
        label->setFont(labelFont());
        setLook(label, p.background, p.text);
        label->setToolTip(tr8(p.labelTip));
        place(label, p.left, p.top, kLabelWidth, kRowHeight);
        QComboBox *list = listControl(m_frame7, p.list);
        // The buddy ties the caption to its list.
        label->setBuddy(list);
        list->setToolTip(tr8(p.listTip));
        // White rows keep the system palette set in listControl; coloured Format rows give their
        // list the row's colours.
        if (p.background != kBgrWhite)
            list->setPalette(lookPalette(p.background, p.text));
        place(list, p.left + (kListLeft - kLabelLeft), p.top, kListWidth, kRowHeight);
        label->setEnabled(!p.disabled);
        list->setEnabled(!p.disabled);
    }

    // Both selector labels call one controller handler and differ only by the item number, 0 or 1.
    m_alphaNum[0] = clickableLabel(m_frame7, QStringLiteral("But_ALPHA_NUM(0)"), QStringLiteral("Numérique"),
                                   [this] { m_controller.But_ALPHA_NUM_Click(0); });
    place(m_alphaNum[0], 3300, 0, 1155, 315);
    m_alphaNum[1] = clickableLabel(m_frame7, QStringLiteral("But_ALPHA_NUM(1)"), QStringLiteral("Alphanumérique"),
                                   [this] { m_controller.But_ALPHA_NUM_Click(1); });
    place(m_alphaNum[1], 4500, 0, 1695, 315);
    for (QLabel *item : m_alphaNum)
        item->setFont(fontOf("Arial", 9, true));
}

void ConfigPanel::buildSerialLists()
{
    struct Serial {
        ConfigList list;
        const char *labelName;
        const char *caption;
        int left;
        int width;
    };
    // These controls belong to the window, not Frame7, so showTab leaves them in view on both
    // tabs; each caption sits at top 555 and its list at 810, with the same left edge and width.
    const Serial serial[] = {
        {ConfigList::Vitesse, "label_VITESSE", "Vitesse", 180, 1455},
        {ConfigList::Parite, "label_PARITE", "Parité", 1695, 1935},
        {ConfigList::NbrBit, "label_NBRBIT", "Données", 3690, 1095},
        {ConfigList::Stop, "label_STOP", "Stop", 4845, 1575},
    };
    const QString tip = QStringLiteral("Ligne série de l'afficheur, et réglage du port série du PC.");
    for (const Serial &s : serial) {
        auto *label = new QLabel(QString::fromUtf8(s.caption), m_window);
        label->setObjectName(QString::fromLatin1(s.labelName));
        label->setFont(labelFont());
        label->setToolTip(tip);
        place(label, s.left, 555, s.width, 240);
        QComboBox *list = listControl(m_window, s.list);
        label->setBuddy(list);
        list->setToolTip(tip);
        place(list, s.left, 810, s.width, kRowHeight);
    }
}

void ConfigPanel::buildFrame8()
{
    // A child of Frame7, so it is hidden with the Afficheur tab.
    m_frame8 = new QGroupBox(QStringLiteral("Mode veille (timeout)"), m_frame7);
    m_frame8->setObjectName(QStringLiteral("Frame8"));
    m_frame8->setFont(fontOf("MS Sans Serif", 12, true));
    m_frame8->setPalette(systemPalette());
    m_frame8->setAutoFillBackground(true);
    place(m_frame8, 3120, 720, 3015, kFrame8Height);

    // The designed tops (240, 540, 720, ...) overlap the boxes when all of them are visible;
    // they are spaced evenly here, below the frame's caption, so each caption can be read.
    constexpr int kCheckTop = 300;
    constexpr int kCheckPitch = 250;
    // Odd-numbered boxes take the blue row look; only boxes 0 to 4 are enabled. Example: box 3 has
    // its top at 300 + 3 × 250 = 1050.
    for (int i = 0; i < kSleepScreenCount; ++i) {
        auto *check = new QCheckBox(sleepScreenCaption(i), m_frame8);
        check->setObjectName(QStringLiteral("Check1(%1)").arg(i));
        check->setFont(defaultFont());
        if (i % 2 == 1)
            setCheckLook(check, kBgrBlue, kBgrWhite);
        else
            check->setPalette(systemPalette());
        place(check, 120, kCheckTop + i * kCheckPitch, i == 0 ? 2235 : 2715, 240);
        check->setEnabled(i < 5);
        // clicked, unlike toggled, is not emitted by setChecked, so the controller hears only the
        // user.
        connect(check, &QCheckBox::clicked, this, [this, i](bool ticked) { m_controller.setSleepScreen(i, ticked); });
        m_checks[std::size_t(i)] = check;
    }

    // The correction row follows the last check box by 50 twips, and the alternation row follows
    // 450 below that.
    constexpr int kCorrectionTop = kCheckTop + kSleepScreenCount * kCheckPitch + 50;
    constexpr int kAlternationTop = kCorrectionTop + 450;
    auto *label2 = new QLabel(QStringLiteral("Décalage"), m_frame8);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setFont(defaultFont());
    label2->setPalette(systemPalette());
    place(label2, 120, kCorrectionTop, 855, 375);
    label2->setEnabled(false);

    m_label6 = new QLabel(m_frame8);
    m_label6->setObjectName(QStringLiteral("Label6"));
    m_label6->setToolTip(QStringLiteral("Utilisez la glissière horizontale pour ajouter ou retranche une correction de la température capteur."));
    m_label6->setFont(fontOf("Arial", 12, true));
    setLook(m_label6, kBgrBlue, kBgrWhite);
    place(m_label6, 960, kCorrectionTop, 615, 375);
    m_label6->setEnabled(false);

    m_hscroll2 = new QScrollBar(Qt::Horizontal, m_frame8);
    m_hscroll2->setObjectName(QStringLiteral("HScroll2"));
    m_hscroll2->setRange(kScrollMin, kScrollMax);
    // A page step of 1 makes a click in the trough move the value by one, the same as the arrows.
    m_hscroll2->setPageStep(1);
    m_hscroll2->setPalette(systemPalette());
    place(m_hscroll2, 1560, kCorrectionTop + 30, 1215, 315);
    m_hscroll2->setAccessibleName(QStringLiteral("Correction de la température"));
    m_hscroll2->setAccessibleDescription(m_label6->toolTip());
    // valueChanged fires for changes made in code too; the blockers in connectController and
    // showState keep those from calling the controller back.
    connect(m_hscroll2, &QScrollBar::valueChanged, this, [this](int v) { m_controller.setScrollValue(v); });

    const QString alternationTip = QStringLiteral("Temps d'alternance entre deux écrans en mode veille.");
    auto *label3 = new QLabel(QStringLiteral("Alternance"), m_frame8);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setFont(labelFont());
    setLook(label3, kBgrWhite, kBgrBlack);
    label3->setToolTip(alternationTip);
    place(label3, 120, kAlternationTop, kLabelWidth, kRowHeight);
    QComboBox *alternation = listControl(m_frame8, ConfigList::TimeVeille);
    label3->setBuddy(alternation);
    alternation->setToolTip(alternationTip);
    place(alternation, 1260, kAlternationTop, 1575, kRowHeight);
}

void ConfigPanel::buildButtons()
{
    const std::pair<ConfigAction, const char *> actions[] = {
        {ConfigAction::Lire, "But_LIRE"}, {ConfigAction::Prog, "But_PROG"}, {ConfigAction::Reset, "But_RESET"}};
    // handlers and captions are indexed by size_t(action), and the shortcuts below use handlers 0,
    // 1 and 2 directly. Both rely on Lire, Prog and Reset having the values 0, 1 and 2.
    const std::function<void()> handlers[] = {[this] { m_controller.But_LIRE_Click(); },
                                              [this] { m_controller.But_PROG_Click(); },
                                              [this] { m_controller.But_RESET_Click(); }};
    const QString captions[] = {QStringLiteral("Lire"), QStringLiteral("Programmer la configuration du VELOR"),
                                QStringLiteral("Reset")};
    for (const auto &[action, name] : actions) {
        const auto i = std::size_t(action);
        QLabel *label = clickableLabel(m_frame7, QString::fromLatin1(name), captions[i], handlers[i]);
        label->setFont(actionFont());
        label->setWordWrap(true);
        m_actions[i] = label;
    }
    place(m_actions[std::size_t(ConfigAction::Prog)], 120, 4140, 3015, 615);
    place(m_actions[std::size_t(ConfigAction::Lire)], 3180, 4140, 2955, 315);
    place(m_actions[std::size_t(ConfigAction::Reset)], 3180, 4500, 2955, 255);
    // Beside the FTDI cable's "RESET" of the link tab.
    m_actions[std::size_t(ConfigAction::Reset)]->setAccessibleName(QStringLiteral("Reset de l'afficheur"));
    giveShortcut(m_actions[std::size_t(ConfigAction::Lire)], Qt::CTRL | Qt::Key_L, handlers[0]);
    giveShortcut(m_actions[std::size_t(ConfigAction::Prog)], Qt::CTRL | Qt::Key_P, handlers[1]);
    // Not a key a slip of the finger finds: the display restarts.
    giveShortcut(m_actions[std::size_t(ConfigAction::Reset)], Qt::CTRL | Qt::SHIFT | Qt::Key_R, handlers[2]);
    // The keyboard meets them as the eye does: left to right, then down.
    QWidget::setTabOrder(m_actions[std::size_t(ConfigAction::Prog)], m_actions[std::size_t(ConfigAction::Lire)]);
    QWidget::setTabOrder(m_actions[std::size_t(ConfigAction::Lire)], m_actions[std::size_t(ConfigAction::Reset)]);

    m_progress = new QProgressBar(m_frame7);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar counts the controller's animation steps, from 0 to kAnimationSteps.
    m_progress->setRange(0, ConfigController::kAnimationSteps);
    m_progress->setTextVisible(false);
    m_progress->setPalette(systemPalette());
    place(m_progress, 120, 4980, 5295, 285);

    m_text100 = new QLineEdit(m_frame7);
    m_text100->setObjectName(QStringLiteral("Text100"));
    m_text100->setReadOnly(true);
    m_text100->setFont(defaultFont());
    m_text100->setPalette(systemPalette());
    place(m_text100, 5400, 4920, 780, 315);
    m_text100->setAccessibleName(QStringLiteral("Avancement"));

    // Both are repainted at every animation step while the user waits. The plain classic style
    // of the design draws them several times faster than the gradient styles, and filling their
    // own background (the frame's white) spares the repaint of the frame behind them. The style
    // belongs to the window, which deletes it after the frame and its controls.
    QStyle *plain = QStyleFactory::create(QStringLiteral("Windows"));
    // create returns null when the style is not available; the two controls then keep the window's
    // style.
    if (plain)
        plain->setParent(m_window);
    for (QWidget *w : {static_cast<QWidget *>(m_progress), static_cast<QWidget *>(m_text100)}) {
        if (plain)
            w->setStyle(plain);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, bgrColor(kBgrWhite));
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }

    // Routines with a button of their own, kept out of sight below the frame's visible height.
    struct Hidden {
        const char *name;
        int left;
        int top;
        std::function<void()> run;
        const char *menuText;
    };
    // ANIME has no menu text, so it gets no menu entry.
    const Hidden hidden[] = {
        {"RAZ_CONF", 120, 5700, [this] { m_controller.RAZ_CONF_Click(); }, "Effacer"},
        {"INIT_CONF1", 1560, 6120, [this] { m_controller.INIT_CONF1_Click(); }, "Préréglage 1"},
        {"INIT_CONF2", 3000, 6060, [this] { m_controller.INIT_CONF2_Click(); }, "Préréglage 2"},
        {"ANIME", 4440, 5760, [this] { m_controller.ANIME_Click(); }, nullptr},
    };
    for (const Hidden &h : hidden) {
        auto *button = new QPushButton(QString::fromLatin1(h.name), m_frame7);
        button->setObjectName(QString::fromLatin1(h.name));
        button->setFont(defaultFont());
        place(button, h.left, h.top, 1335, 375);
        button->hide();
        connect(button, &QPushButton::clicked, this, h.run);
        if (h.menuText) {
            auto *action = new QAction(QString::fromUtf8(h.menuText), m_frame7);
            action->setObjectName(QStringLiteral("menu_") + QString::fromLatin1(h.name));
            // The menu goes through the button's click, so the menu and the button share the one
            // connection made above.
            connect(action, &QAction::triggered, button, &QPushButton::click);
            m_frame7->addAction(action);
        }
    }

    // Configuration files: a station's displays commissioned from files kept beside the plans.
    auto *separator = new QAction(m_frame7);
    separator->setSeparator(true);
    m_frame7->addAction(separator);
    // The handler is moved into the connection's lambda, which keeps it for as long as the action
    // lives.
    auto fileAction = [this](const char *name, const char *text, std::function<void()> run) {
        auto *action = new QAction(QString::fromUtf8(text), m_frame7);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
        m_frame7->addAction(action);
    };
    fileAction("menu_ENREGISTRER", "Enregistrer la configuration…", [this] { m_controller.saveConfigFileAsk(); });
    fileAction("menu_CHARGER", "Charger une configuration…", [this] { m_controller.loadConfigFileAsk(); });
    fileAction("menu_COMPARER", "Comparer avec un fichier…", [this] { m_controller.compareConfigFileAsk(); });

    m_label9 = new QLabel(m_frame7);
    m_label9->setObjectName(QStringLiteral("Label9"));
    place(m_label9, 120, 6180, 495, 255);
    m_label10 = new QLabel(m_frame7);
    m_label10->setObjectName(QStringLiteral("Label10"));
    place(m_label10, 720, 5760, 495, 255);
    // Hidden, but the controller's signals still keep their text current.
    for (QLabel *hiddenLabel : {m_label9, m_label10}) {
        hiddenLabel->setFont(defaultFont());
        hiddenLabel->hide();
    }
}

// --- mirroring the controller ------------------------------------------------------------------

void ConfigPanel::connectController()
{
    ConfigController *c = &m_controller;
    connect(c, &ConfigController::listIndexChanged, this, [this](ConfigList list, int index) {
        QComboBox *combo = m_lists[std::size_t(configListIndex(list))];
        // Blocked so the index set here does not reach other listeners as a change.
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
        // Painted with the rest of its group: one flush instead of one per list.
        combo->update();
    });
    connect(c, &ConfigController::changesToShow, this, [this] {
        // Handles the top-level window's pending paint requests at once instead of waiting for the
        // event loop, so the lists updated one by one show together.
        QCoreApplication::sendPostedEvents(m_window->window(), QEvent::UpdateRequest);
    });
    connect(c, &ConfigController::charModeChanged, this, &ConfigPanel::showCharMode);
    connect(c, &ConfigController::sleepScreenChanged, this, [this](int i, bool ticked) {
        QCheckBox *check = m_checks[std::size_t(i)];
        const QSignalBlocker block(check);
        check->setChecked(ticked);
    });
    connect(c, &ConfigController::scrollValueChanged, this, [this](int value) {
        const QSignalBlocker block(m_hscroll2);
        m_hscroll2->setValue(value);
    });
    // Wraps a setter with repaint, which paints at once, unlike update, which waits for the event
    // loop.
    const auto showText = [](QWidget *w, auto setter) {
        return [w, setter](const QString &text) {
            setter(text);
            w->repaint();
        };
    };
    connect(c, &ConfigController::label6Changed, this, showText(m_label6, [this](const QString &t) { m_label6->setText(t); }));
    connect(c, &ConfigController::label9Changed, this, showText(m_label9, [this](const QString &t) { m_label9->setText(t); }));
    connect(c, &ConfigController::label10Changed, this,
            showText(m_label10, [this](const QString &t) { m_label10->setText(t); }));
    connect(c, &ConfigController::text100Changed, this,
            showText(m_text100, [this](const QString &t) { m_text100->setText(t); }));
    connect(c, &ConfigController::actionColourChanged, this, &ConfigPanel::showAction);
    connect(c, &ConfigController::progressChanged, this, [this](int value) {
        m_progress->setValue(value);
        m_progress->repaint();
    });
    connect(c, &ConfigController::differencesChanged, this, &ConfigPanel::showDifferences);
}

// Returns the control's geometry in its parent's coordinates and sets *parent to that parent;
// parent must be non-null. CharMode spans both selector labels.
QRect ConfigPanel::controlRect(const ConfigField &field, QWidget **parent) const
{
    QWidget *control = nullptr;
    switch (field.kind) {
    case ConfigField::Kind::List: control = m_lists[std::size_t(configListIndex(field.list))]; break;
    case ConfigField::Kind::SleepScreen: control = m_checks[std::size_t(field.sleepScreen)]; break;
    case ConfigField::Kind::Scroll: control = m_hscroll2; break;
    case ConfigField::Kind::CharMode:
        *parent = m_alphaNum[0]->parentWidget();
        return m_alphaNum[0]->geometry().united(m_alphaNum[1]->geometry());
    }
    *parent = control->parentWidget();
    return control->geometry();
}

void ConfigPanel::showDifferences(const QList<ConfigDifference> &differences)
{
    // All marks are hidden first, so a field that no longer differs loses its frame.
    for (QFrame *mark : std::as_const(m_marks))
        mark->hide();
    for (const ConfigDifference &d : differences) {
        const QString name = d.field.name();
        QWidget *parent = nullptr;
        // Grown by 3 pixels on every side, the width of the border, so the frame sits around the
        // control, not over its edge.
        const QRect around = controlRect(d.field, &parent).adjusted(-3, -3, 3, 3);
        // One frame per field name, created on first need and reused afterwards; it is a child of
        // the control's parent so the geometry above applies to it.
        QFrame *&mark = m_marks[name];
        if (!mark) {
            // A frame around the control, over it; clicks pass through to the control.
            mark = new QFrame(parent);
            mark->setObjectName(QStringLiteral("DIFF_") + name);
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            mark->setStyleSheet(QStringLiteral("QFrame { border: 3px solid #FF8000; background: transparent; }"));
        }
        mark->setGeometry(around);
        mark->show();
        mark->raise();
    }
}

void ConfigPanel::showState()
{
    for (int i = 0; i < kConfigListCount; ++i) {
        const ConfigList list = configListAt(i);
        QComboBox *combo = m_lists[std::size_t(i)];
        const QSignalBlocker block(combo);
        // Items are appended, so this must run once; a second call would list every entry twice.
        combo->addItems(configListEntries(list));
        combo->setCurrentIndex(m_controller.listIndex(list));
    }
    showCharMode(m_controller.charMode());
    for (int i = 0; i < kSleepScreenCount; ++i) {
        const QSignalBlocker block(m_checks[std::size_t(i)]);
        m_checks[std::size_t(i)]->setChecked(m_controller.sleepScreen(i));
    }
    {
        const QSignalBlocker block(m_hscroll2);
        m_hscroll2->setValue(m_controller.scrollValue());
    }
    m_label6->setText(m_controller.label6Text());
    m_label9->setText(m_controller.label9Text());
    m_label10->setText(m_controller.label10Text());
    m_text100->setText(m_controller.text100());
    m_progress->setValue(m_controller.progress());
    for (ConfigAction a : {ConfigAction::Lire, ConfigAction::Prog, ConfigAction::Reset})
        showAction(a, m_controller.actionColour(a));
}

void ConfigPanel::showCharMode(CharMode mode)
{
    // Item 1 first, as the selector's colours change in that order.
    for (int item : {1, 0}) {
        const SelectorLook look = alphaNumLook(mode, item);
        setLook(m_alphaNum[std::size_t(item)], look.background, look.text);
        m_alphaNum[std::size_t(item)]->update();
    }
}

void ConfigPanel::showAction(ConfigAction action, quint32 bgr)
{
    QLabel *label = m_actions[std::size_t(action)];
    setLook(label, bgr, kBgrWhite);
    // Repainted at once, like the texts, so each colour change shows.
    label->repaint();
}

// --- tabs and width ---------------------------------------------------------------------------

void ConfigPanel::setTabLook(QLabel *tab, bool active)
{
    if (active)
        setLook(tab, kBgrGreen, kBgrBlue);
    else
        setLook(tab, kTabInactiveBack, kTabInactiveText);
}

void ConfigPanel::Label7_Click()
{
    // Only the view's tab is set; showTab then runs through tabChanged.
    m_view->setTab(ConnexionView::Tab::Afficheur);
}

void ConfigPanel::Label8_Click()
{
    m_view->setTab(ConnexionView::Tab::Connexion);
}

void ConfigPanel::showTab(ConnexionView::Tab tab)
{
    const bool afficheur = tab == ConnexionView::Tab::Afficheur;
    // Only Frame7 is hidden; the tab labels, serial lists and extension strip stay visible.
    m_frame7->setVisible(afficheur);
    if (afficheur)
        m_frame7->raise();
    setTabLook(m_label7, afficheur);
    setTabLook(m_label8, !afficheur);
}

QWidget *ConfigPanel::resizeTarget() const
{
    // Precedence: the window given to setResizeTarget, then an MDI sub-window holding m_window,
    // else m_window itself.
    if (m_resizeTarget)
        return m_resizeTarget;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(m_window->parentWidget()))
        return sub;
    return m_window;
}

void ConfigPanel::But_EXTENSION_Click()
{
    QWidget *window = resizeTarget();
    // Example: from the narrow width it resizes to kWideWidthTwips, and from any other width to
    // the narrow one; the height is always kWindowHeightTwips.
    const int width = nextWidthTwips(pixelsToTwips(window->width()));
    window->resize(twipsToPixels(width), twipsToPixels(kWindowHeightTwips));
    // Updated here as well, because a window that is not shown gets its resize event only later,
    // so the filter alone would leave the arrow behind.
    showExtensionDirection();
}

} // namespace velor
