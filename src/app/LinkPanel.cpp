/*
 * Builds the link controls of the CONNEXION window at fixed twip positions and keeps them in step
 * with a LinkList. The constructor first creates every frame and cell, then connects LinkList's
 * change signals, then paints each row once from the list's current state. After that, each show
 * slot rewrites only what its signal covers. Clicks on cells pass through one ClickRouter to
 * LinkList's POINTE_EN_VERT calls, while buttons and edits connect straight to LinkList slots. The
 * controls of the Connexion tab are gathered in m_tabArea so that coverWith can stack and hide
 * them together.
 */
#include "app/LinkPanel.h"

#include "app/Accessibility.h"
#include "app/ClickRouter.h"
#include "app/LineIndicators.h"
#include "app/ViewHelpers.h"

#include "links/LineControl.h"
#include "links/LinkList.h"
#include "links/RawText.h"
#include "platform/QtColors.h"
#include "platform/Twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace velor {

namespace {

// The "Connexion" tab's area: the place of Frame7 (180..6435 x 1620..6975 twips).
constexpr int kTabLeft = 180;
constexpr int kTabTop = 1620;
constexpr int kTabWidth = 6255;
constexpr int kRowHeight = 270;
constexpr int kFrameCaption = 240;
constexpr int kButtonHeight = 375;
// The column right of the HID grid (which ends at 11640 twips).
constexpr int kSideLeft = 11745;
constexpr int kSideWidth = 2400;

const char *const kComTip = "Un clic pour sélectionner un port COM présent.";
const char *const kFtdiTip = "Un clic pour sélectionner un cable ou module FTDI présent.";
const char *const kSearchTip = "Recherche des ports COMs disponibles et d'une horloge connectée.";


// Names are read as Latin-1 and captions and tips as UTF-8 for their accents; a null tip leaves
// the frame without a tool tip.
QGroupBox *frame(QWidget *parent, const char *name, const char *caption, const char *tip)
{
    auto *f = new QGroupBox(QString::fromUtf8(caption), parent);
    f->setObjectName(QString::fromLatin1(name));
    if (tip)
        f->setToolTip(QString::fromUtf8(tip));
    return f;
}

// Same pattern as frame: a null tip leaves the button without a tool tip.
QPushButton *button(QWidget *parent, const char *name, const char *caption, const char *tip)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (tip)
        b->setToolTip(QString::fromUtf8(tip));
    return b;
}

// Only the Base role changes, which a QLineEdit paints behind its text; the rest of the palette
// stays as it was.
void paintCell(QLineEdit *w, quint32 bgr)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, bgrColor(bgr));
    w->setPalette(p);
}

} // namespace

// Order matters: connectLinks connects to m_detectFtdi, so buildButtons must run first, and
// buildHidFrame can only move DETECT_HID and HID_CONEC if they are already children of the window.
LinkPanel::LinkPanel(QWidget *connexionWindow, LinkList &links, LineControl *lines)
    : QObject(connexionWindow), m_links(links), m_lines(lines)
{
    setObjectName(QStringLiteral("LinkPanel"));
    m_clickRouter = new ClickRouter(false, this);
    buildComFrame(connexionWindow);
    buildFtdiFrame(connexionWindow);
    buildEthernetFrame(connexionWindow);
    buildButtons(connexionWindow);
    buildHidFrame(connexionWindow);
    buildLinkDetail(connexionWindow);
    connectLinks();
    // Rows start at 1 because index 0 of each column is its header, whose text is set once when
    // built.
    for (int i = 1; i <= LinkList::kComRows; ++i)
        showComRow(i);
    for (int i = 1; i <= LinkList::kFtdiRows; ++i)
        showFtdiRow(i);
    showOpenFlag(m_links.openColor(), m_links.openCaption());
    // Built after a detection, a choice or an edit: show the list as it stands.
    showTcp(m_links.tcpColor());
    showLocal();
    showHidColor(m_links.hidColor());
    m_detectFtdi->setText(m_links.detectFtdiCaption());
    m_sendText->setText(m_links.sendText());
    showLines();
    showDetail();
}

// Every cell starts white; the show slots repaint it later with the list's own colours.
QLineEdit *LinkPanel::cell(QWidget *parent, const QString &name, const QString &text, const QString &tip, bool readOnly)
{
    auto *box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setToolTip(tip);
    box->setReadOnly(readOnly);
    paintCell(box, kBgrWhite);
    return box;
}

void LinkPanel::onClick(QObject *cell, std::function<void()> run)
{
    // The router receives the cell as a QWidget, so a QObject that is not a widget reaches it as
    // null.
    m_clickRouter->add(qobject_cast<QWidget *>(cell), std::move(run));
}

void LinkPanel::buildComFrame(QWidget *window)
{
    // Sixteen rows in two columns of eight, the header over the first.
    QGroupBox *f = frame(window, "PORT_COM", "PORT_COM.", "Cadre utilisé pour les ports COMs. ( VSP )");
    // Height is the caption plus the header and eight rows, 240 + 9 × 270 + 150 = 2820 twips,
    // since the sixteen rows share two columns.
    place(f, kTabLeft, kTabTop, 3000, kFrameCaption + 9 * kRowHeight + 150);
    m_tabArea << f;
    constexpr int kComWidth = 780;
    constexpr int kDispoWidth = 600;
    // rowTop(0) = 240 is the header row; rowTop(3) = 240 + 3 × 270 = 1050.
    const auto rowTop = [](int row) { return kFrameCaption + row * kRowHeight; };
    m_com[0] = cell(f, QStringLiteral("T_COM(0)"), QStringLiteral("Port"), QString(), true);
    m_dispo[0] = cell(f, QStringLiteral("T_DISPO(0)"), QStringLiteral("État"), QString(), true);
    place(m_com[0], 90, rowTop(0), kComWidth, kRowHeight);
    place(m_dispo[0], 90 + kComWidth, rowTop(0), kDispoWidth, kRowHeight);
    m_com[0]->setAccessibleName(QStringLiteral("Titre de la colonne des ports COM"));
    m_dispo[0]->setAccessibleName(QStringLiteral("Titre de la colonne des états"));
    // A header is clicked like a row: it drops the selection, and is never marked itself.
    onClick(m_com[0], [this] { m_links.POINTE_EN_VERT_COM(0); });
    onClick(m_dispo[0], [this] { m_links.POINTE_EN_VERT_COM(0); });
    // m_com and m_dispo hold 17 cells, header included, so kComRows must not exceed 16.
    for (int i = 1; i <= LinkList::kComRows; ++i) {
        // Only rows 1 to 6 get the selection tip here; showComRow rebuilds the tip with the same
        // rule.
        const QString tip = i <= 6 ? QString::fromUtf8(kComTip) : QString();
        m_com[size_t(i)] = cell(f, QStringLiteral("T_COM(%1)").arg(i), QString(), tip, true);
        m_dispo[size_t(i)] = cell(f, QStringLiteral("T_DISPO(%1)").arg(i), QString(), tip, true);
        m_com[size_t(i)]->setAccessibleName(QStringLiteral("Port COM de la ligne %1").arg(i));
        m_dispo[size_t(i)]->setAccessibleName(QStringLiteral("État du port COM de la ligne %1").arg(i));
        // Rows 1 to 8 fill the left column; rows 9 to 16 reuse the tops of rows 1 to 8 in a second
        // column at 90 + 780 + 600 + 60 = 1530, so row 9 lands at (1530, 510).
        const int left = i <= 8 ? 90 : 90 + kComWidth + kDispoWidth + 60;
        const int top = rowTop(i <= 8 ? i : i - 8);
        place(m_com[size_t(i)], left, top, kComWidth, kRowHeight);
        place(m_dispo[size_t(i)], left + kComWidth, top, kDispoWidth, kRowHeight);
        onClick(m_com[size_t(i)], [this, i] { m_links.POINTE_EN_VERT_COM(i); });
        onClick(m_dispo[size_t(i)], [this, i] { m_links.POINTE_EN_VERT_COM(i); });
    }
}

void LinkPanel::buildFtdiFrame(QWidget *window)
{
    QGroupBox *f = frame(window, "PORT_USB_FTDI", "PORT_USB_FTDI.",
                         "Cadre utilisé avec les câbles ou interface de marque FTDI.");
    // The height counts a header and five rows: 240 + 6 × 270 + 120 = 1980 twips.
    place(f, 3240, kTabTop, 3195, kFrameCaption + 6 * kRowHeight + 120);
    m_tabArea << f;
    // Each column names its cells, gives its header text and points at the member array it fills,
    // so one loop builds all three columns.
    const struct {
        const char *name;
        const char *header;
        int left;
        int width;
        std::array<QLineEdit *, 6> *cells;
        const char *said;
    } columns[] = {
        {"NumDevices", "N°", 90, 360, &m_numDevices, "Numéro"},
        {"Description", "Description", 450, 1620, &m_description, "Description"},
        {"Numserie", "N°de série", 2070, 1035, &m_numserie, "Numéro de série"},
    };
    for (const auto &c : columns) {
        // i runs to kFtdiRows inclusive into six-cell arrays, so kFtdiRows must stay at most 5;
        // row 0 is the header and gets no tip.
        for (int i = 0; i <= LinkList::kFtdiRows; ++i) {
            const QString name = QStringLiteral("%1(%2)").arg(QString::fromLatin1(c.name)).arg(i);
            QLineEdit *box = cell(f, name, i == 0 ? QString::fromUtf8(c.header) : QString(),
                                  i == 0 ? QString() : QString::fromUtf8(kFtdiTip), true);
            place(box, c.left, kFrameCaption + i * kRowHeight, c.width, kRowHeight);
            (*c.cells)[size_t(i)] = box;
            const QString said = QString::fromUtf8(c.said);
            box->setAccessibleName(i == 0 ? QStringLiteral("Titre de la colonne ") + said.toLower()
                                          : QStringLiteral("%1 du câble FTDI %2").arg(said).arg(i));
            // The header cells also call POINTE_EN_VERT_USB, with 0.
            onClick(box, [this, i] { m_links.POINTE_EN_VERT_USB(i); });
        }
    }
}

void LinkPanel::buildEthernetFrame(QWidget *window)
{
    QGroupBox *f = frame(window, "PORT_ETHERNET", "PORT_ETHERNET.", nullptr);
    place(f, kTabLeft, 4560, kTabWidth, 1560);
    m_tabArea << f;
    auto *text2 = cell(f, QStringLiteral("Text2"), QStringLiteral("Adresse IP"),
                       QStringLiteral("Indiquer ci-dessous l'adresse IP de la passerellle cliblée MOXA ou SOLLAE (MB3180, "
                                      "DE-311M, EZL-200F-E, EZL-80c-E, CSE-M53)."),
                       true);
    place(text2, 90, 240, 1455, 285);
    text2->setAccessibleName(QStringLiteral("Titre de l'adresse IP de la passerelle"));
    m_ipDestina = cell(f, QStringLiteral("T_IP_DESTINA"), m_links.ipDestina(),
                       QStringLiteral("Adresse IP de la passerellle cliblée. MOXA ou SOLLAE (MB3180, DE-311M, EZL-200F-E, "
                                      "EZL-80c-E, CSE-M53)."),
                       false);
    place(m_ipDestina, 90, 540, 1455, 315);
    m_ipDestina->setAccessibleName(QStringLiteral("Adresse IP de la passerelle"));
    auto *text3 = cell(f, QStringLiteral("Text3"), QStringLiteral("Port"),
                       QStringLiteral("Indiquer ci-dessous le port utilisé. ModBus-TCP: Port 502 // Autre 1470."), true);
    place(text3, 1605, 240, 795, 285);
    text3->setAccessibleName(QStringLiteral("Titre du port de la passerelle"));
    m_ipPortDestina = cell(f, QStringLiteral("T_IPport_DESTINA"), m_links.ipPortDestina(),
                           QStringLiteral("ModBus-TCP: Port 502 // Autre 1470 au choix."), false);
    place(m_ipPortDestina, 1605, 540, 795, 315);
    m_ipPortDestina->setAccessibleName(QStringLiteral("Port de la passerelle"));
    // Both TCP fields choose the TCP link when clicked, whatever they contain.
    for (QLineEdit *box : {m_ipDestina, m_ipPortDestina})
        onClick(box, [this] { m_links.POINTE_EN_VERT_IP(); });
    // textEdited fires only for user edits and not for setText, so showTcp writing the fields back
    // never loops into LinkList.
    connect(m_ipDestina, &QLineEdit::textEdited, &m_links, &LinkList::setIpDestina);
    connect(m_ipPortDestina, &QLineEdit::textEdited, &m_links, &LinkList::setIpPortDestina);

    QPushButton *detect = button(f, "DETECT_IP", "Détection local IP.", kSearchTip);
    place(detect, 90, 960, 2310, kButtonHeight);
    connect(detect, &QPushButton::clicked, &m_links, &LinkList::DETECT_IP_Click);

    m_ipLocal = cell(f, QStringLiteral("T_IP_LOCAL"), QString(),
                     QStringLiteral("Renvoie l'adresse IP de l'ordinateur local dans le format d'adresse IP"), true);
    m_ipPortLocal = cell(f, QStringLiteral("T_IPport_LOCAL"), QString(),
                         QStringLiteral("Renvoi le port local à partir duquel les données sont envoyées"), true);
    m_nameLocal = cell(f, QStringLiteral("T_NAME_LOCAL"), QString(), QStringLiteral("Renvoie le nom de l'ordinateur local"),
                       true);
    place(m_ipLocal, 2490, 240, 3675, 315);
    place(m_ipPortLocal, 2490, 600, 3675, 315);
    place(m_nameLocal, 2490, 960, 3675, 315);
    m_ipLocal->setAccessibleName(QStringLiteral("Adresse IP locale"));
    m_ipPortLocal->setAccessibleName(QStringLiteral("Port local"));
    m_nameLocal->setAccessibleName(QStringLiteral("Nom de l'ordinateur local"));
}

void LinkPanel::buildButtons(QWidget *window)
{
    m_open = button(window, "OUVRIR_PORT", "Connexion.", "Vérouille la connexion.");
    m_close = button(window, "FERMER_PORT", "Déconnexion.", "Dévérouille la connexion.");
    place(m_open, 3240, 3720, 1560, kButtonHeight);
    place(m_close, 4875, 3720, 1560, kButtonHeight);
    // The close button's white background comes from its style sheet, the same way showOpenFlag
    // colours the open button with the state's colour.
    m_close->setStyleSheet(QStringLiteral("background-color: %1").arg(bgrColor(kBgrWhite).name()));
    connect(m_open, &QPushButton::clicked, &m_links, &LinkList::OUVRIR_PORT_Click);
    connect(m_close, &QPushButton::clicked, &m_links, &LinkList::FERMER_PORT_Click);
    m_open->setAccessibleName(QStringLiteral("Ouvrir la liaison"));
    m_close->setAccessibleName(QStringLiteral("Fermer la liaison"));
    giveShortcut(m_open, Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    giveShortcut(m_close, Qt::CTRL | Qt::SHIFT | Qt::Key_D);

    m_detectFtdi = button(window, "DETECT_USB_FTDI", "Détection  USB FTDI connecté:", nullptr);
    place(m_detectFtdi, kTabLeft, 6180, 4800, kButtonHeight);
    // DETECT_USB_FTDI goes through runAsked, like the side buttons below, while open, close, reset
    // and send connect straight to their slots.
    connect(m_detectFtdi, &QPushButton::clicked, &m_links, [this] { m_links.runAsked(&LinkList::DETECT_USB_FTDI_Click); });
    QPushButton *reset = button(window, "RESET_FTDI", "RESET", nullptr);
    place(reset, 5040, 6180, 1395, kButtonHeight);
    connect(reset, &QPushButton::clicked, &m_links, &LinkList::RESET_FTDI_Click);
    reset->setAccessibleName(QStringLiteral("Reset du câble FTDI"));

    // The pending raw send text (the tag of but_ENVOI), typed here.
    m_sendText = cell(window, QStringLiteral("TEXTE_ENVOI"), QString(), RawText::help(), false);
    place(m_sendText, kTabLeft, 6600, 4800, 345);
    m_sendText->setAccessibleName(QStringLiteral("Texte à envoyer sur la liaison"));
    // Each keystroke stores the text in LinkList, so ENVOI sends what is shown; Return in the
    // field sends just as the button does.
    connect(m_sendText, &QLineEdit::textEdited, &m_links, &LinkList::setSendText);
    QPushButton *send = button(window, "but_ENVOI", "ENVOI", nullptr);
    place(send, 5040, 6585, 1395, kButtonHeight);
    connect(send, &QPushButton::clicked, &m_links, &LinkList::but_ENVOI_Click);
    send->setAccessibleName(QStringLiteral("Envoyer le texte sur la liaison"));
    giveShortcut(send, Qt::CTRL | Qt::SHIFT | Qt::Key_E);
    connect(m_sendText, &QLineEdit::returnPressed, &m_links, &LinkList::but_ENVOI_Click);
    // These join the frames in m_tabArea, so coverWith hides them along with the rest of the tab.
    m_tabArea << m_open << m_close << m_detectFtdi << reset << m_sendText << send;

    // The detection column, below the HID entry.
    const struct {
        const char *name;
        const char *caption;
        const char *tip;
        void (LinkList::*run)();
    } side[] = {
        {"TOUTES_DETECTIONS", "Affiche toutes les détections.", kSearchTip, &LinkList::TOUTES_DETECTIONS_Click},
        {"EFFACE_DETECTION", "Éfface détection.", kSearchTip, &LinkList::EFFACE_DETECTION_Click},
        {"RAF_DETECT", "Rafraîchir toutes les détections ", "Recherche des ports COMs et USB disponibles connectée.",
         &LinkList::RAF_DETECT_Click},
        {"DETECT_COM", "Détection port COM.", kSearchTip, &LinkList::DETECT_COM_Click},
        {"but_systeme", "SYSTEME", kSearchTip, nullptr},
        {"but_parefeu", "PARE-FEU", kSearchTip, nullptr},
    };
    // Buttons stack downward every 375 + 60 = 435 twips from 1680: the sixth starts at 3855 and
    // ends at 4230, above the lines frame at 4380.
    int top = 1680;
    for (const auto &s : side) {
        QPushButton *b = button(window, s.name, s.caption, s.tip);
        place(b, kSideLeft, top, kSideWidth, kButtonHeight);
        top += kButtonHeight + 60;
        if (s.run)
            connect(b, &QPushButton::clicked, &m_links, [this, run = s.run] { m_links.runAsked(run); });
    }
}

void LinkPanel::buildHidFrame(QWidget *window)
{
    // The HID entry and its detection button (built with the HID test area) move into the frame.
    QGroupBox *f = frame(window, "PORT_USB_HID", "PORT_USB_HID.", "Cadre utilisé pour les afficheurs type VELOR ou USB.");
    // The frame starts 45 twips left of the column and is 90 wider, so children placed at 45
    // inside it line up with the side buttons at kSideLeft.
    place(f, kSideLeft - 45, 0, kSideWidth + 90, 1560);
    // Lowered to the bottom of its siblings, so the window's other children in this area are drawn
    // above it.
    f->lower();
    // Both widgets are found by name among the window's children; a missing one is simply not
    // moved, and showHidColor skips a missing HID_CONEC.
    auto *detect = window->findChild<QWidget *>(QStringLiteral("DETECT_HID"));
    m_hidConec = window->findChild<QWidget *>(QStringLiteral("HID_CONEC"));
    if (detect) {
        detect->setParent(f);
        place(detect, 45, 270, kSideWidth, kButtonHeight);
        // Reparenting hides a widget, so each one is shown again.
        detect->show();
    }
    if (m_hidConec) {
        m_hidConec->setParent(f);
        place(m_hidConec, 45, 735, kSideWidth, 660);
        m_hidConec->show();
    }
}

void LinkPanel::buildLinkDetail(QWidget *window)
{
    // Below the detection column, where the wide window has room: the open link's lines, then
    // what the chosen entry is, in a list like the HID log.
    constexpr int kTop = 4380;
    // Without a LineControl, the lines frame, the lamps and m_linesState are never created;
    // showLines checks m_lines before touching them.
    if (m_lines) {
        QGroupBox *f = frame(window, "LIGNES_LIAISON", "Lignes de contrôle",
                             "RTS et DTR de la liaison ouverte, CTS, DSR, CD et RI lus en direct.");
        place(f, kSideLeft, kTop, kSideWidth, 1260);
        // (2400 − 90) / 6 = 385 twips per lamp; each lamp is 370 wide, leaving 15 between
        // neighbours, starting 45 in.
        constexpr int kLamp = (kSideWidth - 90) / 6;
        // Six names in the column's width: a point smaller than the window's text.
        QFont small = f->font();
        small.setPointSizeF(small.pointSizeF() - 1);
        // m_lamps has six slots and each one reads LineStates::kNames[i], so kNames needs at least
        // six entries.
        for (size_t i = 0; i < m_lamps.size(); ++i) {
            const QString name = QString::fromLatin1(LineStates::kNames[i]);
            m_lamps[i] = newLineLamp(f, name, QStringLiteral("LIGNES_LIAISON_") + name);
            m_lamps[i]->setFont(small);
            place(m_lamps[i], 45 + int(i) * kLamp, 270, kLamp - 15, 285);
        }
        m_linesState = new QLabel(f);
        m_linesState->setObjectName(QStringLiteral("LIGNES_LIAISON_ETAT"));
        m_linesState->setWordWrap(true);
        m_linesState->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(m_linesState, 45, 600, kSideWidth - 90, 630);
        connect(m_lines, &LineControl::changed, this, &LinkPanel::showLines);
        followLampsSight(f, *m_lines);
    }
    m_detail = new QListWidget(window);
    m_detail->setObjectName(QStringLiteral("DETAIL_LIAISON"));
    m_detail->setWordWrap(true);
    m_detail->setAccessibleName(QStringLiteral("Détail de la liaison choisie"));
    m_detail->setToolTip(QStringLiteral("Ce qui se trouve derrière la liaison choisie."));
    // The list starts 60 below the 1260-high lines frame, at 4380 + 1320 = 5700, and runs to 6870,
    // making it 1170 twips high; it takes this place whether or not the lines frame exists.
    place(m_detail, kSideLeft, kTop + 1320, kSideWidth, 6870 - kTop - 1320);
}

void LinkPanel::showLines()
{
    if (!m_lines)
        return;
    // Lamps and summary are both rebuilt from the same LineControl each time changed fires.
    const LineStates states = LineStates::of(*m_lines);
    for (size_t i = 0; i < m_lamps.size(); ++i)
        showLineLamp(m_lamps[i], QString::fromLatin1(LineStates::kNames[i]), states.states[i]);
    m_linesState->setText(LineStates::summary(*m_lines, true));
}

void LinkPanel::showDetail()
{
    // The list is cleared and refilled whole, so it never keeps entries from an earlier selection.
    m_detail->clear();
    m_detail->addItems(m_links.selectionDetail());
}

void LinkPanel::coverWith(QWidget *frame, const ConnexionView &view)
{
    // stackUnder acts only among siblings, so frame must share the window as parent with these
    // controls.
    for (QWidget *w : m_tabArea)
        w->stackUnder(frame);
    // Applies the current tab once now, then follows each tab change.
    showTabArea(view.tab() == ConnexionView::Tab::Connexion);
    connect(&view, &ConnexionView::tabChanged, this,
            [this](ConnexionView::Tab tab) { showTabArea(tab == ConnexionView::Tab::Connexion); });
}

void LinkPanel::showTabArea(bool shown)
{
    for (QWidget *w : m_tabArea)
        w->setVisible(shown);
}

void LinkPanel::connectLinks()
{
    connect(&m_links, &LinkList::comRowChanged, this, &LinkPanel::showComRow);
    connect(&m_links, &LinkList::ftdiRowChanged, this, &LinkPanel::showFtdiRow);
    connect(&m_links, &LinkList::tcpColorChanged, this, &LinkPanel::showTcp);
    // The signal carries no colour, so a text change repaints with the current TCP colour.
    connect(&m_links, &LinkList::tcpTextsChanged, this, [this] { showTcp(m_links.tcpColor()); });
    connect(&m_links, &LinkList::localChanged, this, &LinkPanel::showLocal);
    connect(&m_links, &LinkList::hidColorChanged, this, &LinkPanel::showHidColor);
    connect(&m_links, &LinkList::openFlagChanged, this, &LinkPanel::showOpenFlag);
    connect(&m_links, &LinkList::detectFtdiCaptionChanged, m_detectFtdi, &QPushButton::setText);
    // Any change of selection, TCP text or row refreshes the detail; Qt calls slots in connection
    // order, so the fields are rewritten before the detail.
    for (auto changed : {&LinkList::selectionChanged, &LinkList::tcpTextsChanged})
        connect(&m_links, changed, this, &LinkPanel::showDetail);
    for (auto changed : {&LinkList::comRowChanged, &LinkList::ftdiRowChanged})
        connect(&m_links, changed, this, &LinkPanel::showDetail);
}

void LinkPanel::showTcp(quint32 bgr)
{
    paintCell(m_ipDestina, bgr);
    paintCell(m_ipPortDestina, bgr);
    // The values are compared before setting because setText moves the cursor to the end and
    // clears undo, which would disturb a field the user is typing in if identical text were
    // written back.
    if (m_ipDestina->text() != m_links.ipDestina())
        m_ipDestina->setText(m_links.ipDestina());
    if (m_ipPortDestina->text() != m_links.ipPortDestina())
        m_ipPortDestina->setText(m_links.ipPortDestina());
}

void LinkPanel::showLocal()
{
    m_ipLocal->setText(m_links.ipLocal());
    m_ipPortLocal->setText(m_links.ipPortLocal());
    m_nameLocal->setText(m_links.nameLocal());
}

void LinkPanel::showHidColor(quint32 bgr)
{
    if (!m_hidConec)
        return;
    QPalette p = m_hidConec->palette();
    p.setColor(QPalette::Window, bgrColor(bgr));
    m_hidConec->setPalette(p);
    m_hidConec->setAutoFillBackground(true);
}

void LinkPanel::showComRow(int i)
{
    for (QLineEdit *box : {m_com[size_t(i)], m_dispo[size_t(i)]})
        paintCell(box, m_links.comColor(i));
    m_com[size_t(i)]->setText(m_links.comText(i));
    m_dispo[size_t(i)]->setText(m_links.dispoText(i));
    // A listed row also says what is behind it: the device, and a USB adapter's own strings.
    QStringList tipLines;
    // Row 13 with no path, for example, gets an empty tip, which clears the one it had before.
    if (i <= 6)
        tipLines << QString::fromUtf8(kComTip);
    if (!m_links.comPath(i).isEmpty())
        tipLines << m_links.comIdentity(i).lines();
    const QString tip = tipLines.join(QLatin1Char('\n'));
    m_com[size_t(i)]->setToolTip(tip);
    m_dispo[size_t(i)]->setToolTip(tip);
}

void LinkPanel::showFtdiRow(int i)
{
    m_numDevices[size_t(i)]->setText(m_links.numDevicesText(i));
    m_description[size_t(i)]->setText(m_links.descriptionText(i));
    m_numserie[size_t(i)]->setText(m_links.numserieText(i));
    QString tip = QString::fromUtf8(kFtdiTip);
    // An empty device number leaves only the base tip; otherwise the row's description and serial
    // number are added.
    if (!m_links.numDevicesText(i).isEmpty())
        tip += QStringLiteral("\nDescription : ") + m_links.descriptionText(i) + QStringLiteral("\nN° de série : ")
               + m_links.numserieText(i);
    for (QLineEdit *box : {m_numDevices[size_t(i)], m_description[size_t(i)], m_numserie[size_t(i)]}) {
        paintCell(box, m_links.ftdiColor(i));
        box->setToolTip(tip);
    }
}

void LinkPanel::showOpenFlag(quint32 bgr, const QString &caption)
{
    m_open->setText(caption);
    // bgrColor(bgr).name() gives the #rrggbb form that the style sheet takes.
    m_open->setStyleSheet(QStringLiteral("background-color: %1").arg(bgrColor(bgr).name()));
    // An open can wait with events running; show the state now.
    m_open->repaint();
}

} // namespace velor
