/*
 * Builds the console panel's widgets at fixed pixel places, sends the user's edits and clicks to
 * the ConsoleController and mirrors its signals back. Every text the controller pushes goes
 * through showText. Between viewsHeld and viewsDue it waits in m_held. A traffic box that is out
 * of sight, while no assistive client is active, keeps its text in m_unseen until the box paints
 * or a screen reader starts. A ClickRouter handles clicks on the key pictures and quick-send
 * lines. The panel's own event filter adds green and white press feedback, Up and Down stepping in
 * the address and position boxes, and the catch-up on paint.
 */
#include "app/ConsolePanel.h"

#include "app/Accessibility.h"
#include "app/ClickRouter.h"
#include "app/ConsoleControls.h"
#include "app/ConsolePictures.h"
#include "console/ConsoleController.h"
#include "platform/Colors.h"
#include "platform/QtColors.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace velor {

using namespace console_controls;

namespace {

constexpr int kPicture = console_pictures::kSize;

// Makes a square picture label at a point. Device states and key states use it, with several
// pictures sharing one place and only one of them visible.
QLabel *picture(QWidget *parent, const QString &name, const QPoint &at, const QPixmap &pixmap, const QString &tip)
{
    auto *l = make<QLabel>(parent, name, QRect(at, QSize(kPicture, kPicture)), tip);
    l->setPixmap(pixmap);
    return l;
}

// One row of the LEDs-and-buzzer group: the base names of its three buttons and three pictures,
// the colour its LED pictures are drawn in, and a tooltip for each of the three buttons in order.
struct DeviceRow {
    const char *buttons;
    const char *pictures;
    QColor colour;
    const char *tips[3];
};

const DeviceRow kDevices[] = {
    {"BUT_R", "LED_R", QColor(230, 0, 0),
     {"Allumer la Led rouge.", "Éteindre  la Led rouge.", "Faire clignoter la led rouge."}},
    {"BUT_V", "LED_V", QColor(0, 200, 0),
     {"Allumer la Led verte.", "Éteindr la Led verte.", "Faire clignoter la led verte."}},
    {"BUT_B", "LED_B", QColor(30, 80, 255),
     {"Allumer la Led bleu.", "Éteindre la Led bleu.", "Faire clignoter la led bleu."}},
    {"BUT_Buz", "BUZ_R", QColor(),
     {"Allumer le buzeur.", "Arrêter le buzeur.", "Buzeur intermitent."}},
};

// Qt passes Unchecked 0, PartiallyChecked 1 and Checked 2. These map to 0, 2 and 1, so a partial
// tick never reads as ticked.
int checkValue(int state)
{
    // The logic counts a box as ticked only when its value is exactly 1.
    switch (Qt::CheckState(state)) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

} // namespace

ConsolePanel::ConsolePanel(ConsoleController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    // Installed before the press feedback, so the feedback sees the release that the router ends.
    , m_clicks(new ClickRouter(true, this))
{
    setObjectName(QStringLiteral("Frame_Console"));
    setFixedSize(kWidth, kHeight);
    // build must run before connectController: the controller's signal handlers write into the
    // widgets that build creates.
    build();
    connectController();
    // The observer is added for the panel's lifetime and removed in the destructor. It lets
    // accessibilityActiveChanged write deferred traffic text when a screen reader starts.
    QAccessible::installActivationObserver(this);
}

ConsolePanel::~ConsolePanel()
{
    QAccessible::removeActivationObserver(this);
}

// The controller is set first, then the box. setText does not emit textEdited, so the box's own
// connection does not send the text a second time.
void ConsolePanel::chooseAddress(const QString &text)
{
    m_controller.setAddressText(text);
    m_adr->setText(text);
}

void ConsolePanel::build()
{
    ConsoleController &c = m_controller;

    // ---- Édition
    auto *edit = group(this, QStringLiteral("Frame_Edition"), tr8("Édition"), QRect(8, 4, 368, 84));
    m_edition = box(edit, QStringLiteral("EDITION"), QRect(10, 22, 348, 24), tr8("Entrer ici le message à envoyer."),
                    false, false);
    m_edition->setFont(fixedFont());
    m_edition->setAccessibleName(tr8("Message à envoyer"));
    auto *check1 = make<QCheckBox>(edit, QStringLiteral("Check1"), QRect(10, 54, 90, 22),
                                   tr8("Envoyer la position avant le message."));
    check1->setText(QStringLiteral("Position"));
    check1->setChecked(true);
    auto *cli = make<QCheckBox>(edit, QStringLiteral("CHECK_CLI"), QRect(104, 54, 100, 22),
                                tr8("Option de clignotement du message."));
    cli->setText(QStringLiteral("Clignotant"));
    auto *envoi = button(edit, QStringLiteral("BUT_ENVOI_TD"), QStringLiteral("ENVOI"), QRect(258, 52, 100, 26),
                         tr8("Envoi le message edité vers l'unté sélectionnée."));
    connect(m_edition, &QLineEdit::textEdited, &c, &ConsoleController::setEditionText);
    connect(check1, &QCheckBox::stateChanged, &c, [&c](int s) { c.setPositionCheck(checkValue(s)); });
    connect(cli, &QCheckBox::stateChanged, &c, [&c](int s) { c.setBlinkCheck(checkValue(s)); });
    connect(envoi, &QPushButton::clicked, &c, &ConsoleController::BUT_ENVOI_TD_Click);
    giveShortcut(envoi, Qt::CTRL | Qt::Key_E);

    // ---- Unité and Position: the scrollers run from their maximum at the top to 0 at the bottom.
    auto selector = [this](const QString &groupName, const QString &title, const QString &groupTip,
                           const QString &boxName, const QString &boxTip, const QString &scrollName, int left,
                           int maximum, const QString &what, QLineEdit *&boxOut, QScrollBar *&scrollOut) {
        auto *g = group(this, groupName, title, QRect(left, 4, 84, 84), groupTip);
        boxOut = box(g, boxName, QRect(10, 34, 40, 24), boxTip, false, true);
        // Two characters at most, the width of the "01" form it starts with.
        boxOut->setMaxLength(2);
        boxOut->setText(QStringLiteral("01"));
        scrollOut = make<QScrollBar>(g, scrollName, QRect(56, 20, 18, 56));
        scrollOut->setOrientation(Qt::Vertical);
        // The value runs from 0 to maximum, but the controller receives maximum minus value, so
        // the top of the scroller means 0. With maximum M, a value of M-1 sends 1. The value is
        // set before the connections below, so no change reaches the controller while the panel is
        // built.
        scrollOut->setRange(0, maximum);
        scrollOut->setSingleStep(1);
        scrollOut->setPageStep(1);
        scrollOut->setValue(maximum); // value 0
        boxOut->setAccessibleName(what);
        scrollOut->setAccessibleName(tr8("Glissière : ") + what.toLower());
    };
    selector(QStringLiteral("Frame_Unite"), tr8("Unité"),
             tr8("Adresse de destination des trames. Utiliser les pointeur haut et bas ou la glissière verticale pour "
                 "modifier l'adresse."),
             QStringLiteral("ADR"), tr8("Adresse de destination des trames."), QStringLiteral("VScroll1"), 384,
             ConsoleController::kAddressMax, tr8("Adresse de l'unité"), m_adr, m_scrollAdr);
    selector(QStringLiteral("Frame_Position"), QStringLiteral("Position"),
             tr8("Positon du premier caractère à afficher.. Utiliser les pointeur haut et bas ou la glissière "
                 "verticale pour modifier la position."),
             QStringLiteral("POS"), QString(), QStringLiteral("VScroll2"), 476, ConsoleController::kPositionMax,
             tr8("Position du premier caractère"), m_pos, m_scrollPos);
    // Only typed text reaches the controller through these connections. The controller's own
    // changes come back through addressTextChanged and positionTextChanged in connectController.
    connect(m_adr, &QLineEdit::textEdited, &c, &ConsoleController::setAddressText);
    connect(m_pos, &QLineEdit::textEdited, &c, &ConsoleController::setPositionText);
    connect(m_scrollAdr, &QScrollBar::valueChanged, &c,
            [&c](int v) { c.VScroll1_Change(ConsoleController::kAddressMax - v); });
    connect(m_scrollPos, &QScrollBar::valueChanged, &c,
            [&c](int v) { c.VScroll2_Change(ConsoleController::kPositionMax - v); });

    // ---- Fonction
    auto *fnct = group(this, QStringLiteral("Frame_Fonction"), QStringLiteral("Fonction"), QRect(568, 4, 214, 84));
    const char *fnctCaptions[] = {" EFFACER", "Format 1", "Format 2", "Format 3", "Format 4"};
    const char *fnctTips[] = {"Trame d'effacement.", "Trame MODE 1 ( 4 x 20 )", "Trame MODE 1 ( 2 x 10 )",
                              "Trame MODE 1 ( 1 x 5 )", "Trame MODE 1 ( 2 x 20 )"};
    const QRect fnctRects[] = {QRect(8, 20, 66, 56), QRect(78, 20, 62, 26), QRect(144, 20, 62, 26),
                               QRect(78, 50, 62, 26), QRect(144, 50, 62, 26)};
    // Five buttons, but_envoi_fnct(0) to (4). Each lambda captures its own index by value, so each
    // click passes its own function number to the controller.
    for (int i = 0; i < 5; ++i) {
        auto *b = button(fnct, indexed("but_envoi_fnct", i), QString::fromLatin1(fnctCaptions[i]), fnctRects[i],
                         tr8(fnctTips[i]));
        b->installEventFilter(this); // press feedback
        connect(b, &QPushButton::clicked, &c, [&c, i] { c.but_envoi_fnct_Click(i); });
    }

    // ---- LEDs and buzzer: three buttons and three stacked pictures per row
    auto *leds = group(this, QStringLiteral("Frame_Diodes"),
                       QStringLiteral("       Diodes DELs           buzeur         "), QRect(8, 94, 250, 150));
    const char *letters[] = {"A", "E", "C"};
    // What the letters stand for, said in full to a screen reader.
    const char *verbs[] = {"Allumer", "Éteindre", "Faire clignoter"};
    const char *devices[] = {"la led rouge", "la led verte", "la led bleue", "le buzzer"};
    // Rows sit 31 pixels apart from y 22, so device 3 is at y 115. Buttons go at x 12, 46 and 80.
    // All three pictures of a row are stacked at x 130, and showDevice makes one of them visible.
    for (int d = 0; d < ConsoleController::kDeviceCount; ++d) {
        const DeviceRow &row = kDevices[d];
        const int top = 22 + d * 31;
        for (int i = 0; i < 3; ++i) {
            auto *b = button(leds, indexed(row.buttons, i), QString::fromLatin1(letters[i]),
                             QRect(12 + i * 34, top, 30, 26), tr8(row.tips[i]));
            b->setAccessibleName(tr8(verbs[i]) + QLatin1Char(' ') + tr8(devices[d]));
            connect(b, &QPushButton::clicked, &c, [&c, d, i] { c.deviceButtonClick(d, i); });
            // The last row is the buzzer and takes buzzer pictures. The other rows draw an LED in
            // the row's colour.
            const QPixmap pm = d == 3 ? console_pictures::buzzer(i) : console_pictures::led(row.colour, i);
            QLabel *pic = picture(leds, indexed(row.pictures, i), QPoint(130, top), pm, tr8(row.tips[i]));
            m_devicePictures[size_t(d)][size_t(i)] = pic;
        }
        // Shows the controller's current state at once instead of waiting for its first
        // devicePictureChanged.
        showDevice(d, c.devicePicture(d));
    }

    // ---- keys
    auto *keys = group(this, QStringLiteral("Frame_Touches"), QStringLiteral("Interroger SW1 SW2 SW3"),
                       QRect(266, 94, 200, 150));
    // Keys are numbered from 1, as the controller calls them, and the arrays are indexed by k-1.
    // Key 3 sits at x 140.
    for (int k = 1; k <= ConsoleController::kKeyCount; ++k) {
        const QString tip = QStringLiteral("Interroger SW%1 (voir buffer RX)").arg(k);
        const QPoint at(28 + (k - 1) * 56, 34);
        // The pressed and released pictures share one point. Both are registered with the click
        // router, so whichever one is visible passes the click on. showKey keeps only one of them
        // visible.
        auto *on = picture(keys, indexed("BP_ON", k), at, console_pictures::key(true), tip);
        auto *off = picture(keys, indexed("BP_OFF", k), at, console_pictures::key(false), tip);
        on->setAccessibleName(QStringLiteral("Interroger SW%1").arg(k));
        off->setAccessibleName(on->accessibleName());
        on->setAccessibleDescription(tr8("Touche enfoncée. ") + tip);
        off->setAccessibleDescription(tr8("Touche relâchée. ") + tip);
        m_clicks->add(on, [&c, k] { c.keyPictureClick(k); });
        m_clicks->add(off, [&c, k] { c.keyPictureClick(k); });
        m_keyOn[size_t(k - 1)] = on;
        m_keyOff[size_t(k - 1)] = off;
        auto *label = make<QLabel>(keys, QStringLiteral("LabelSW%1").arg(k), QRect(at.x(), 64, 40, 18));
        label->setText(QStringLiteral("SW%1").arg(k));
        showKey(k, c.keyPressed(k));
    }
    m_interro[0] = button(keys, indexed("INTERRO_KEY", 0), QStringLiteral("Marche"), QRect(14, 108, 82, 28),
                          tr8("Module d'Interrogation continu des touche SW1, 2, 3 MARCHE."));
    m_interro[1] = button(keys, indexed("INTERRO_KEY", 1), tr8("Arrêt"), QRect(104, 108, 82, 28),
                          tr8("Arrêt du MODULE."));
    m_interro[0]->setAccessibleName(tr8("Marche de l'interrogation des touches"));
    m_interro[1]->setAccessibleName(tr8("Arrêt de l'interrogation des touches"));
    giveShortcut(m_interro[0], Qt::CTRL | Qt::Key_K);
    giveShortcut(m_interro[1], Qt::CTRL | Qt::SHIFT | Qt::Key_K);
    // Index 0 is "Marche" and 1 is "Arrêt". Each is passed to INTERRO_KEY_Click and read back by
    // showInterroColours.
    for (int i = 0; i < 2; ++i)
        connect(m_interro[size_t(i)], &QPushButton::clicked, &c, [&c, i] { c.INTERRO_KEY_Click(i); });

    // ---- counters
    const char *counterGroups[] = {"Requète", "ACK", "NAK", "Nul"};
    const char *counterNames[] = {"NNBR_requete", "NNBR_ACK", "NNBR_NAK", "NNBR_sans_rep"};
    const char *counterTips[] = {"Nombre de trame envoyer.", "Nombre ACK reçu.", "Nombre de NAK reçu.",
                                 "Nombre de trame sans réponse."};
    const char *counterNamesSaid[] = {"Requêtes envoyées", "ACK reçus", "NAK reçus", "Requêtes sans réponse"};
    // The four counters form a two-by-two grid: i 0 at (474, 94), 1 at (628, 94), 2 at (474, 170)
    // and 3 at (628, 170). The read-only boxes are filled by countersShown in this same order.
    for (int i = 0; i < 4; ++i) {
        const QRect r(474 + (i % 2) * 154, 94 + (i / 2) * 76, 148, 70);
        auto *g = group(this, QStringLiteral("Frame_%1").arg(QLatin1String(counterNames[i])), tr8(counterGroups[i]),
                        r, tr8(counterTips[i]));
        m_counters[size_t(i)] = box(g, QString::fromLatin1(counterNames[i]), QRect(10, 28, 128, 26),
                                    tr8(counterTips[i]), true, true);
        m_counters[size_t(i)]->setAccessibleName(tr8(counterNamesSaid[i]));
    }

    // ---- quick-send buttons
    const QString rapideGroupCaption = tr8("Bouton envoi trame d'affichage");
    const QString rapideTip = tr8("Un clic pour ENVOYER. Un double clic pour éditer.");
    auto *rapide = group(this, QStringLiteral("Frame_Rapide"), rapideGroupCaption, QRect(8, 250, 640, 248), rapideTip);
    for (int i = 0; i < ConsoleController::kQuickSendCount; ++i) {
        auto *l = make<QLabel>(rapide, indexed("BUT_RAPIDE", i), QRect(10, 20 + i * 20, 620, 18), rapideTip);
        l->setText(c.quickSendCaption(i));
        l->setFont(i == 5 ? narrowFont() : fixedFont());
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Raised);
        l->setTextFormat(Qt::PlainText);
        // A single click sends the line; a double click asks the controller to edit it. The
        // QPointer covers the label being destroyed while that edit runs.
        m_clicks->add(l, [&c, i] { c.BUT_RAPIDE_Click(i); },
                      [&c, i, guard = QPointer<QLabel>(l)] {
                          c.BUT_RAPIDE_DblClick(i);
                          if (guard) // the prompt held the release: the line shows released
                              setBackground(guard, kBgrWhite);
                      });
        l->installEventFilter(this); // press feedback
        m_rapide[size_t(i)] = l;
        // Gives the label its spoken name from the caption just set.
        showRapideName(i);
    }
    auto *open = button(this, QStringLiteral("Command3"), QStringLiteral("Ouvrir"), QRect(656, 258, 126, 28),
                        QStringLiteral("Ouvre un fichier de \"") + rapideGroupCaption + QLatin1Char('"'));
    auto *save = button(this, QStringLiteral("Command4"), QStringLiteral("Enregistrer"), QRect(656, 290, 126, 28),
                        QStringLiteral("Enregistre les \"") + rapideGroupCaption + QLatin1Char('"'));
    open->setAccessibleName(tr8("Ouvrir un fichier de boutons"));
    save->setAccessibleName(tr8("Enregistrer les boutons dans un fichier"));
    giveShortcut(open, Qt::CTRL | Qt::Key_O);
    giveShortcut(save, Qt::CTRL | Qt::Key_S);
    connect(open, &QPushButton::clicked, &c, &ConsoleController::Command3_Click);
    connect(save, &QPushButton::clicked, &c, &ConsoleController::Command4_Click);

    // ---- single function buttons and repeat tests
    struct Single {
        const char *name;
        const char *caption;
        const char *tip;
        void (ConsoleController::*slot)();
    };
    const Single singles[] = {
        {"Command2", "Sauve",
         "Sauvegarde l'écran tel quel, son mode et les diodes pour être restitué à la mise sous tension.",
         &ConsoleController::Command2_Click},
        {"Command5", "Veille", "Trame de mise en veille de l'afficheur.", &ConsoleController::Command5_Click},
        {"Command6", "Fond BLEU", "Trame fond d'écran bleu.", &ConsoleController::Command6_Click},
        {"Command7", "Fond BLANC", "Trame fond d'écran blanc.", &ConsoleController::Command7_Click},
        {"TEST100", "TEST 100", "Envoi de 100 trames de test à la suite.", &ConsoleController::TEST100_Click},
        {"TEST200", "TEST 200", "Envoi de 200 trames de test à la suite.", &ConsoleController::TEST200_Click},
    };
    // Buttons stack 28 pixels apart from y 330. The shortcuts are matched by slot, not by
    // position, so reordering the table keeps them on the two test buttons.
    for (int i = 0; i < int(std::size(singles)); ++i) {
        auto *b = button(this, QString::fromLatin1(singles[i].name), QString::fromLatin1(singles[i].caption),
                         QRect(656, 330 + i * 28, 126, 26), tr8(singles[i].tip));
        connect(b, &QPushButton::clicked, &c, singles[i].slot);
        if (singles[i].slot == &ConsoleController::TEST100_Click)
            giveShortcut(b, Qt::CTRL | Qt::Key_T);
        else if (singles[i].slot == &ConsoleController::TEST200_Click)
            giveShortcut(b, Qt::CTRL | Qt::SHIFT | Qt::Key_T);
    }

    // ---- traffic views
    auto *tx = group(this, QStringLiteral("Frame_TX"), QStringLiteral("TX"), QRect(8, 504, 640, 76),
                     tr8("Buffer d'émission."));
    auto *asciiLabel = make<QLabel>(tx, QStringLiteral("Label_ASCII"), QRect(10, 22, 44, 22));
    asciiLabel->setText(QStringLiteral("ASCII"));
    auto *hexaLabel = make<QLabel>(tx, QStringLiteral("Label_HEXA"), QRect(10, 48, 44, 22));
    hexaLabel->setText(QStringLiteral("HEXA"));
    m_txAscii = box(tx, QStringLiteral("TX_ASCII"), QRect(56, 20, 574, 24), tr8("Buffer d'émission en ASCII"), true,
                    false);
    m_txHexa = box(tx, QStringLiteral("TX_HEXA"), QRect(56, 46, 574, 24), tr8("Buffer d'émission en HEXA"), true,
                   false);
    const QString rxTip = tr8("Buffer de réception en héxa. Dernier octet à droite.");
    auto *rx = group(this, QStringLiteral("Frame_RX"), QStringLiteral("RX (HEXA)"), QRect(8, 584, 640, 52), rxTip);
    m_rxHexa = box(rx, QStringLiteral("RX_HEXA"), QRect(56, 20, 574, 24), rxTip, true, false);
    // The filter lets each traffic box catch its own Paint and show text that was deferred while
    // it was out of sight.
    for (QLineEdit *e : trafficBoxes()) {
        e->setFont(fixedFont());
        e->installEventFilter(this);
    }
    m_txAscii->setAccessibleName(tr8("Émission en ASCII"));
    m_txHexa->setAccessibleName(tr8("Émission en hexadécimal"));
    m_rxHexa->setAccessibleName(tr8("Réception en hexadécimal"));
    asciiLabel->setBuddy(m_txAscii);
    hexaLabel->setBuddy(m_txHexa);
    auto *clear = button(this, QStringLiteral("Command1"), QStringLiteral("Efface traffic"), QRect(656, 540, 126, 40),
                         tr8("Éfface le buffer TX, RX et compteur."));
    // The clear button gets the same green and white press feedback as the sending controls.
    clear->installEventFilter(this);
    connect(clear, &QPushButton::clicked, &c, &ConsoleController::Command1_Click);
    // Beside the received bytes: counts that noise may have made.
    m_noise = make<QLabel>(this, QStringLiteral("LIGNE_BRUITEE"), QRect(656, 590, 126, 40));
    // Hidden until the controller reports a non-empty noise text.
    m_noise->setText(QStringLiteral("⚠ ligne bruitée"));
    m_noise->setAlignment(Qt::AlignCenter);
    QPalette red = m_noise->palette();
    red.setColor(QPalette::WindowText, bgrColor(kBgrRed));
    m_noise->setPalette(red);
    m_noise->hide();
    // The send button turns green while pressed, like the function buttons and quick-send lines.
    envoi->installEventFilter(this);

    // Keyboard: Enter in the text sends it; Up and Down in the address and position boxes step
    // like the upper and lower arrows of their scrollers.
    connect(m_edition, &QLineEdit::returnPressed, &c, &ConsoleController::BUT_ENVOI_TD_Click);
    m_adr->installEventFilter(this);
    m_pos->installEventFilter(this);
    // The scrollers step with Up and Down in their boxes: Tab passes them by.
    m_scrollAdr->setFocusPolicy(Qt::NoFocus);
    m_scrollPos->setFocusPolicy(Qt::NoFocus);

    // Tab goes from the message to what sends it, the file of quick-send lines and its lines,
    // then across the window as the eye reads it.
    QWidget *previous = envoi;
    // std::exchange returns the old previous and moves previous on. The chain runs envoi, open,
    // save, each quick-send line in turn and finally the address box.
    for (QWidget *next : std::initializer_list<QWidget *>{open, save})
        QWidget::setTabOrder(std::exchange(previous, next), next);
    for (QLabel *line : m_rapide)
        QWidget::setTabOrder(std::exchange(previous, line), line);
    QWidget::setTabOrder(previous, m_adr);
}

void ConsolePanel::connectController()
{
    ConsoleController &c = m_controller;
    // QLineEdit::setText clears the selection and undo history and moves the cursor to the end. It
    // is skipped when the box already holds the text, as right after the user typed it.
    auto setIfDifferent = [](QLineEdit *e, const QString &text) {
        if (e->text() != text)
            e->setText(text);
    };
    connect(&c, &ConsoleController::addressTextChanged, this, [=, this](const QString &t) { setIfDifferent(m_adr, t); });
    connect(&c, &ConsoleController::positionTextChanged, this, [=, this](const QString &t) { setIfDifferent(m_pos, t); });
    connect(&c, &ConsoleController::transmitViewsChanged, this, [this](const QString &hexa, const QString &ascii) {
        showText(m_txHexa, hexa);
        showText(m_txAscii, ascii);
    });
    connect(&c, &ConsoleController::rxHexaChanged, this, [this](const QString &text) { showText(m_rxHexa, text); });
    // value(i) gives an empty string for a missing entry, so a list shorter than four clears the
    // remaining counters.
    connect(&c, &ConsoleController::countersShown, this, [this](const QStringList &texts) {
        for (int i = 0; i < 4; ++i)
            showText(m_counters[size_t(i)], texts.value(i));
    });
    // From viewsHeld until viewsDue, every showText stores its text in m_held instead of
    // displaying it. A box written twice keeps only its latest text.
    connect(&c, &ConsoleController::viewsHeld, this, [this] { m_holding = true; });
    connect(&c, &ConsoleController::viewsDue, this, &ConsolePanel::showHeldTexts);
    // An empty text hides the warning. A non-empty one becomes the start of the tooltip, which
    // tells the period the warning covers.
    connect(&c, &ConsoleController::lineNoiseShown, this, [this](const QString &text) {
        m_noise->setToolTip(text + QStringLiteral(" depuis « Efface traffic » : des réponses comptées peuvent n'être que du bruit."));
        m_noise->setVisible(!text.isEmpty());
    });
    connect(&c, &ConsoleController::keyPictureChanged, this, &ConsolePanel::showKey);
    connect(&c, &ConsoleController::devicePictureChanged, this, &ConsolePanel::showDevice);
    connect(&c, &ConsoleController::interroKeyColoursChanged, this, &ConsolePanel::showInterroColours);
    connect(&c, &ConsoleController::quickSendCaptionChanged, this,
            [this](int i, const QString &caption) {
                m_rapide.at(size_t(i))->setText(caption);
                showRapideName(i);
            });
}

void ConsolePanel::showRapideName(int i)
{
    QLabel *l = m_rapide.at(size_t(i));
    const QString number = tr8("Envoi rapide %1").arg(i + 1);
    l->setAccessibleName(l->text().trimmed().isEmpty() ? number : number + QStringLiteral(" : ") + l->text());
}

// Every controller-driven text passes through here. It is held while the controller holds views.
// For a traffic box with nothing in view and no assistive client active, it is kept in m_unseen.
// Otherwise it is written, if it differs.
void ConsolePanel::showText(QLineEdit *box, const QString &text)
{
    if (m_holding) {
        m_held.insert(box, text);
        return;
    }
    if (isTrafficBox(box) && !QAccessible::isActive() && box->visibleRegion().isEmpty()) {
        m_unseen.insert(box, text);
        return;
    }
    // A stale entry in m_unseen would otherwise overwrite this newer text at the box's next paint.
    m_unseen.remove(box);
    if (box->text() != text)
        box->setText(text);
}

bool ConsolePanel::isTrafficBox(const QWidget *w) const
{
    const auto boxes = trafficBoxes();
    return std::find(boxes.cbegin(), boxes.cend(), w) != boxes.cend();
}

void ConsolePanel::showUnseenText(QLineEdit *box)
{
    const auto it = m_unseen.constFind(box);
    if (it == m_unseen.cend())
        return;
    // The text is copied out before the erase, which invalidates the iterator.
    const QString text = *it;
    m_unseen.erase(it);
    if (box->text() != text)
        box->setText(text);
}

// Only a change to active matters. Deferred traffic text is then written so the screen reader
// finds it, even in boxes out of sight.
void ConsolePanel::accessibilityActiveChanged(bool active)
{
    if (!active)
        return;
    // A screen reader reads boxes wherever they are.
    for (QLineEdit *box : trafficBoxes())
        showUnseenText(box);
}

// m_holding is cleared before the replay, so showText writes instead of storing again. m_held is
// swapped out empty first. A replayed traffic box that is out of sight can still land in m_unseen.
void ConsolePanel::showHeldTexts()
{
    m_holding = false;
    const QHash<QLineEdit *, QString> held = std::exchange(m_held, {});
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        showText(it.key(), it.value());
}

void ConsolePanel::showInterroColours()
{
    // For index 0 "Marche" and 1 "Arrêt", a colour becomes the background and no colour returns
    // the button to the system look. The stored optional skips repaints when nothing changed.
    for (int i = 0; i < 2; ++i) {
        const std::optional<quint32> colour = m_controller.interroKeyColour(i);
        if (colour == m_interroShown[size_t(i)])
            continue; // a second "Marche" restarts the poll and repaints nothing
        m_interroShown[size_t(i)] = colour;
        if (colour)
            setBackground(m_interro[size_t(i)], *colour);
        else
            setSystemBackground(m_interro[size_t(i)]);
    }
}

// Exactly the picture at index is shown. An index outside 0 to 2 hides all three.
void ConsolePanel::showDevice(int device, int index)
{
    for (int i = 0; i < 3; ++i)
        m_devicePictures.at(size_t(device))[size_t(i)]->setVisible(i == index);
}

void ConsolePanel::showKey(int key, bool pressed)
{
    QLabel *on = m_keyOn.at(size_t(key - 1));
    QLabel *off = m_keyOff.at(size_t(key - 1));
    // The pictures are already right when on is visible exactly when pressed and off exactly when
    // not.
    if (on->isHidden() != pressed && off->isHidden() == pressed)
        return; // shown already: the poll reports every key it asks for
    // The two pictures share one place: the keyboard focus stays on the key.
    const bool hadFocus = on->hasFocus() || off->hasFocus();
    on->setVisible(pressed);
    off->setVisible(!pressed);
    if (hadFocus)
        (pressed ? on : off)->setFocus();
}

// Every branch returns the base result except Up and Down in the address and position boxes, which
// are consumed. The watched widgets still get their paints, presses and clicks.
bool ConsolePanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (isTrafficBox(w)) {
        // Painted means in sight again: the text it missed, before the paint shows it.
        if (type == QEvent::Paint)
            showUnseenText(static_cast<QLineEdit *>(w));
        return QWidget::eventFilter(watched, event);
    }
    if (w == m_adr || w == m_pos) {
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Up triggers SliderSingleStepSub, which lowers the value. Since the controller reads
            // maximum minus value, Up raises the address or position by one.
            QScrollBar *scroller = w == m_adr ? m_scrollAdr : m_scrollPos;
            // The scrollers run from their maximum at the top: the upper arrow lowers the value.
            if (key == Qt::Key_Up) {
                scroller->triggerAction(QAbstractSlider::SliderSingleStepSub);
                return true;
            }
            if (key == Qt::Key_Down) {
                scroller->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    // Press feedback of the sending buttons and lines: green while held, white once released.
    // What a click does is the button's own signal or the click router's.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        setBackground(w, kBgrGreen);
    else if (type == QEvent::MouseButtonRelease)
        setBackground(w, kBgrWhite);
    // The event still goes on, so the button's clicked signal and the click router see it. A
    // double click paints green as well, because Qt delivers its second press as
    // MouseButtonDblClick.
    return QWidget::eventFilter(watched, event);
}

} // namespace velor
