#include "app/ConsoleWindow.h"

#include "app/Accessibility.h"
#include "app/KeyActivation.h"
#include "app/Settings.h"
#include "app/ViewHelpers.h"
#include "console/ConsoleController.h"
#include "console/ConsoleLog.h"
#include "hid/HidChannel.h"
#include "platform/Colors.h"
#include "platform/QtColors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace velor {

namespace {

constexpr int kPicture = 26; // LED, buzzer and key pictures, square

QString tr8(const char *text) { return QString::fromUtf8(text); }

QFont fixedFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Courier"), QStringLiteral("Liberation Mono"),
                   QStringLiteral("DejaVu Sans Mono")});
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSizeF(9);
    return f;
}

QFont narrowFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                   QStringLiteral("DejaVu Sans Condensed")});
    f.setPointSizeF(9);
    return f;
}

void setBackground(QWidget *w, quint32 bgr)
{
    QPalette p = w->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(role, bgrColor(bgr));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void setSystemBackground(QWidget *w)
{
    w->setPalette(QPalette());
    w->setAutoFillBackground(false);
}

template <typename W>
W *make(QWidget *parent, const QString &name, const QRect &geometry, const QString &tip = QString())
{
    auto *w = new W(parent);
    w->setObjectName(name);
    w->setGeometry(geometry);
    if (!tip.isEmpty())
        w->setToolTip(tip);
    return w;
}

QGroupBox *group(QWidget *parent, const QString &name, const QString &title, const QRect &geometry,
                 const QString &tip = QString())
{
    auto *g = make<QGroupBox>(parent, name, geometry, tip);
    g->setTitle(title);
    return g;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry,
                    const QString &tip = QString())
{
    auto *b = make<QPushButton>(parent, name, geometry, tip);
    b->setText(caption);
    b->setAutoDefault(false);
    return b;
}

QLineEdit *box(QWidget *parent, const QString &name, const QRect &geometry, const QString &tip, bool readOnly,
               bool centred)
{
    auto *e = make<QLineEdit>(parent, name, geometry, tip);
    e->setReadOnly(readOnly);
    if (centred)
        e->setAlignment(Qt::AlignCenter);
    return e;
}

QLabel *picture(QWidget *parent, const QString &name, const QPoint &at, const QPixmap &pixmap, const QString &tip)
{
    auto *l = make<QLabel>(parent, name, QRect(at, QSize(kPicture, kPicture)), tip);
    l->setPixmap(pixmap);
    return l;
}

// ---- our own small pictures

QPixmap canvas()
{
    QPixmap p(kPicture, kPicture);
    p.fill(Qt::transparent);
    return p;
}

// A key seen from above: raised and light when released, sunk and green when pressed.
QPixmap keyPicture(bool pressed)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(90, 90, 90));
    p.drawRoundedRect(QRectF(1.5, 1.5, kPicture - 3, kPicture - 3), 4, 4);
    const QRectF cap = pressed ? QRectF(6, 6, kPicture - 11, kPicture - 11) : QRectF(4, 3, kPicture - 9, kPicture - 10);
    p.setBrush(pressed ? QColor(40, 170, 40) : QColor(225, 225, 225));
    p.drawEllipse(cap);
    return pm;
}

// index 0 on, 1 off, 2 blinking
QPixmap ledPicture(const QColor &colour, int index)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(5, 5, kPicture - 10, kPicture - 10);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(index == 1 ? colour.darker(300) : colour);
    p.drawEllipse(body);
    if (index == 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawEllipse(QRectF(9, 8, 5, 4));
    } else if (index == 2) {
        p.setPen(QPen(colour, 2));
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(kPicture / 2.0, kPicture / 2.0);
            p.rotate(45 * i);
            p.drawLine(QPointF(0, -kPicture / 2.0 + 0.5), QPointF(0, -kPicture / 2.0 + 3.5));
            p.restore();
        }
    }
    return pm;
}

// index 0 sounding, 1 silent, 2 intermittent
QPixmap buzzerPicture(int index)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(60, 60, 60));
    const QPointF cone[] = {{3, 10}, {8, 10}, {14, 4}, {14, 22}, {8, 16}, {3, 16}};
    p.drawPolygon(cone, 6);
    p.setBrush(Qt::NoBrush);
    if (index == 1) {
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(QPointF(17, 9), QPointF(24, 17));
        p.drawLine(QPointF(24, 9), QPointF(17, 17));
        return pm;
    }
    p.setPen(QPen(QColor(0, 120, 0), 1.6, index == 2 ? Qt::DashLine : Qt::SolidLine));
    p.drawArc(QRectF(10, 7, 8, 12), -60 * 16, 120 * 16);
    p.drawArc(QRectF(10, 3, 14, 20), -60 * 16, 120 * 16);
    return pm;
}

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

QString indexed(const char *name, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i); }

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
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("Frame_Console"));
    m_panel->setFixedSize(kPanelWidth, kPanelHeight);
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
    build();
    buildLower();
    m_split->addWidget(m_lower);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    connectController();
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

void ConsoleWindow::build()
{
    ConsoleController &c = *m_controller;

    // ---- Édition
    auto *edit = group(m_panel, QStringLiteral("Frame_Edition"), tr8("Édition"), QRect(8, 4, 368, 84));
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
        auto *g = group(m_panel, groupName, title, QRect(left, 4, 84, 84), groupTip);
        boxOut = box(g, boxName, QRect(10, 34, 40, 24), boxTip, false, true);
        boxOut->setMaxLength(2);
        boxOut->setText(QStringLiteral("01"));
        scrollOut = make<QScrollBar>(g, scrollName, QRect(56, 20, 18, 56));
        scrollOut->setOrientation(Qt::Vertical);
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
    connect(m_adr, &QLineEdit::textEdited, &c, &ConsoleController::setAddressText);
    connect(m_pos, &QLineEdit::textEdited, &c, &ConsoleController::setPositionText);
    connect(m_scrollAdr, &QScrollBar::valueChanged, &c,
            [&c](int v) { c.VScroll1_Change(ConsoleController::kAddressMax - v); });
    connect(m_scrollPos, &QScrollBar::valueChanged, &c,
            [&c](int v) { c.VScroll2_Change(ConsoleController::kPositionMax - v); });

    // ---- Fonction
    auto *fnct = group(m_panel, QStringLiteral("Frame_Fonction"), QStringLiteral("Fonction"), QRect(568, 4, 214, 84));
    const char *fnctCaptions[] = {" EFFACER", "Format 1", "Format 2", "Format 3", "Format 4"};
    const char *fnctTips[] = {"Trame d'effacement.", "Trame MODE 1 ( 4 x 20 )", "Trame MODE 1 ( 2 x 10 )",
                              "Trame MODE 1 ( 1 x 5 )", "Trame MODE 1 ( 2 x 20 )"};
    const QRect fnctRects[] = {QRect(8, 20, 66, 56), QRect(78, 20, 62, 26), QRect(144, 20, 62, 26),
                               QRect(78, 50, 62, 26), QRect(144, 50, 62, 26)};
    for (int i = 0; i < 5; ++i) {
        auto *b = button(fnct, indexed("but_envoi_fnct", i), QString::fromLatin1(fnctCaptions[i]), fnctRects[i],
                         tr8(fnctTips[i]));
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, &c, [&c, i] { c.but_envoi_fnct_Click(i); });
    }

    // ---- LEDs and buzzer: three buttons and three stacked pictures per row
    auto *leds = group(m_panel, QStringLiteral("Frame_Diodes"),
                       QStringLiteral("       Diodes DELs           buzeur         "), QRect(8, 94, 250, 150));
    const char *letters[] = {"A", "E", "C"};
    // What the letters stand for, said in full to a screen reader.
    const char *verbs[] = {"Allumer", "Éteindre", "Faire clignoter"};
    const char *devices[] = {"la led rouge", "la led verte", "la led bleue", "le buzzer"};
    for (int d = 0; d < ConsoleController::kDeviceCount; ++d) {
        const DeviceRow &row = kDevices[d];
        const int top = 22 + d * 31;
        for (int i = 0; i < 3; ++i) {
            auto *b = button(leds, indexed(row.buttons, i), QString::fromLatin1(letters[i]),
                             QRect(12 + i * 34, top, 30, 26), tr8(row.tips[i]));
            b->setAccessibleName(tr8(verbs[i]) + QLatin1Char(' ') + tr8(devices[d]));
            connect(b, &QPushButton::clicked, &c, [&c, d, i] { c.deviceButtonClick(d, i); });
            const QPixmap pm = d == 3 ? buzzerPicture(i) : ledPicture(row.colour, i);
            QLabel *pic = picture(leds, indexed(row.pictures, i), QPoint(130, top), pm, tr8(row.tips[i]));
            m_devicePictures[size_t(d)][size_t(i)] = pic;
        }
        showDevice(d, c.devicePicture(d));
    }

    // Pictures and quick-send lines act as buttons: the keyboard reaches them too.
    auto *keyboard = new KeyActivation(this);

    // ---- keys
    auto *keys = group(m_panel, QStringLiteral("Frame_Touches"), QStringLiteral("Interroger SW1 SW2 SW3"),
                       QRect(266, 94, 200, 150));
    for (int k = 1; k <= ConsoleController::kKeyCount; ++k) {
        const QString tip = QStringLiteral("Interroger SW%1 (voir buffer RX)").arg(k);
        const QPoint at(28 + (k - 1) * 56, 34);
        auto *on = picture(keys, indexed("BP_ON", k), at, keyPicture(true), tip);
        auto *off = picture(keys, indexed("BP_OFF", k), at, keyPicture(false), tip);
        on->setProperty("key", k);
        off->setProperty("key", k);
        on->setAccessibleName(QStringLiteral("Interroger SW%1").arg(k));
        off->setAccessibleName(on->accessibleName());
        on->setAccessibleDescription(tr8("Touche enfoncée. ") + tip);
        off->setAccessibleDescription(tr8("Touche relâchée. ") + tip);
        on->installEventFilter(this);
        off->installEventFilter(this);
        keyboard->add(on, [&c, k] { c.keyPictureClick(k); });
        keyboard->add(off, [&c, k] { c.keyPictureClick(k); });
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
    for (int i = 0; i < 2; ++i)
        connect(m_interro[size_t(i)], &QPushButton::clicked, &c, [&c, i] { c.INTERRO_KEY_Click(i); });

    // ---- counters
    const char *counterGroups[] = {"Requète", "ACK", "NAK", "Nul"};
    const char *counterNames[] = {"NNBR_requete", "NNBR_ACK", "NNBR_NAK", "NNBR_sans_rep"};
    const char *counterTips[] = {"Nombre de trame envoyer.", "Nombre ACK reçu.", "Nombre de NAK reçu.",
                                 "Nombre de trame sans réponse."};
    const char *counterNamesSaid[] = {"Requêtes envoyées", "ACK reçus", "NAK reçus", "Requêtes sans réponse"};
    for (int i = 0; i < 4; ++i) {
        const QRect r(474 + (i % 2) * 154, 94 + (i / 2) * 76, 148, 70);
        auto *g = group(m_panel, QStringLiteral("Frame_%1").arg(QLatin1String(counterNames[i])), tr8(counterGroups[i]),
                        r, tr8(counterTips[i]));
        m_counters[size_t(i)] = box(g, QString::fromLatin1(counterNames[i]), QRect(10, 28, 128, 26),
                                    tr8(counterTips[i]), true, true);
        m_counters[size_t(i)]->setAccessibleName(tr8(counterNamesSaid[i]));
    }

    // ---- quick-send buttons
    const QString rapideGroupCaption = tr8("Bouton envoi trame d'affichage");
    const QString rapideTip = tr8("Un clic pour ENVOYER. Un double clic pour éditer.");
    auto *rapide = group(m_panel, QStringLiteral("Frame_Rapide"), rapideGroupCaption, QRect(8, 250, 640, 248), rapideTip);
    for (int i = 0; i < ConsoleController::kQuickSendCount; ++i) {
        auto *l = make<QLabel>(rapide, indexed("BUT_RAPIDE", i), QRect(10, 20 + i * 20, 620, 18), rapideTip);
        l->setText(c.quickSendCaption(i));
        l->setFont(i == 5 ? narrowFont() : fixedFont());
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Raised);
        l->setTextFormat(Qt::PlainText);
        l->setProperty("rapide", i);
        l->installEventFilter(this);
        keyboard->add(l, [&c, i] { c.BUT_RAPIDE_Click(i); });
        m_rapide[size_t(i)] = l;
        showRapideName(i);
    }
    auto *open = button(m_panel, QStringLiteral("Command3"), QStringLiteral("Ouvrir"), QRect(656, 258, 126, 28),
                        QStringLiteral("Ouvre un fichier de \"") + rapideGroupCaption + QLatin1Char('"'));
    auto *save = button(m_panel, QStringLiteral("Command4"), QStringLiteral("Enregistrer"), QRect(656, 290, 126, 28),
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
    for (int i = 0; i < int(std::size(singles)); ++i) {
        auto *b = button(m_panel, QString::fromLatin1(singles[i].name), QString::fromLatin1(singles[i].caption),
                         QRect(656, 330 + i * 28, 126, 26), tr8(singles[i].tip));
        connect(b, &QPushButton::clicked, &c, singles[i].slot);
        if (singles[i].slot == &ConsoleController::TEST100_Click)
            giveShortcut(b, Qt::CTRL | Qt::Key_T);
        else if (singles[i].slot == &ConsoleController::TEST200_Click)
            giveShortcut(b, Qt::CTRL | Qt::SHIFT | Qt::Key_T);
    }

    // ---- traffic views
    auto *tx = group(m_panel, QStringLiteral("Frame_TX"), QStringLiteral("TX"), QRect(8, 504, 640, 76),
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
    auto *rx = group(m_panel, QStringLiteral("Frame_RX"), QStringLiteral("RX (HEXA)"), QRect(8, 584, 640, 52), rxTip);
    m_rxHexa = box(rx, QStringLiteral("RX_HEXA"), QRect(56, 20, 574, 24), rxTip, true, false);
    for (QLineEdit *e : {m_txAscii, m_txHexa, m_rxHexa})
        e->setFont(fixedFont());
    m_txAscii->setAccessibleName(tr8("Émission en ASCII"));
    m_txHexa->setAccessibleName(tr8("Émission en hexadécimal"));
    m_rxHexa->setAccessibleName(tr8("Réception en hexadécimal"));
    asciiLabel->setBuddy(m_txAscii);
    hexaLabel->setBuddy(m_txHexa);
    auto *clear = button(m_panel, QStringLiteral("Command1"), QStringLiteral("Efface traffic"), QRect(656, 540, 126, 40),
                         tr8("Éfface le buffer TX, RX et compteur."));
    clear->installEventFilter(this);
    connect(clear, &QPushButton::clicked, &c, &ConsoleController::Command1_Click);
    // Beside the received bytes: counts that noise may have made.
    m_noise = make<QLabel>(m_panel, QStringLiteral("LIGNE_BRUITEE"), QRect(656, 590, 126, 40));
    m_noise->setText(QStringLiteral("⚠ ligne bruitée"));
    m_noise->setAlignment(Qt::AlignCenter);
    QPalette red = m_noise->palette();
    red.setColor(QPalette::WindowText, bgrColor(kBgrRed));
    m_noise->setPalette(red);
    m_noise->hide();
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
    for (QWidget *next : std::initializer_list<QWidget *>{open, save})
        QWidget::setTabOrder(std::exchange(previous, next), next);
    for (QLabel *line : m_rapide)
        QWidget::setTabOrder(std::exchange(previous, line), line);
    QWidget::setTabOrder(previous, m_adr);
}

void ConsoleWindow::buildLower()
{
    ConsoleController &c = *m_controller;
    m_lower = new QWidget;
    m_lower->setObjectName(QStringLiteral("Frame_Bas"));
    auto *lower = new QVBoxLayout(m_lower);
    lower->setContentsMargins(8, 0, 8, 6);

    // ---- repeat of the last frame sent
    auto *repeat = new QGroupBox(tr8("Répétition de la dernière trame"), m_lower);
    repeat->setObjectName(QStringLiteral("Frame_Repetition"));
    auto *rl = new QHBoxLayout(repeat);
    m_repeatFrame = new QLineEdit(repeat);
    m_repeatFrame->setObjectName(QStringLiteral("REPETE_TRAME"));
    m_repeatFrame->setReadOnly(true);
    m_repeatFrame->setFont(fixedFont());
    m_repeatFrame->setToolTip(tr8("La trame répétée : la dernière envoyée par un bouton de la console."));
    m_repeatCount = new QSpinBox(repeat);
    m_repeatCount->setObjectName(QStringLiteral("REPETE_NOMBRE"));
    m_repeatCount->setRange(1, 1000000);
    m_repeatCount->setValue(10);
    m_repeatCount->setPrefix(QStringLiteral("x "));
    m_repeatCount->setToolTip(tr8("Nombre de trames à envoyer."));
    m_repeatInterval = new QSpinBox(repeat);
    m_repeatInterval->setObjectName(QStringLiteral("REPETE_INTERVALLE"));
    m_repeatInterval->setRange(0, 3600000);
    m_repeatInterval->setValue(200);
    m_repeatInterval->setSuffix(QStringLiteral(" ms"));
    m_repeatInterval->setToolTip(tr8("Intervalle entre deux trames."));
    m_repeatStart = button(repeat, QStringLiteral("REPETE_MARCHE"), tr8("Répéter"), QRect(),
                           tr8("Envoie la trame le nombre de fois choisi."));
    m_repeatStop = button(repeat, QStringLiteral("REPETE_ARRET"), tr8("Arrêter"), QRect(),
                          tr8("Arrête la répétition."));
    m_repeatFrame->setAccessibleName(tr8("Trame répétée"));
    m_repeatCount->setAccessibleName(tr8("Nombre de trames à envoyer"));
    m_repeatInterval->setAccessibleName(tr8("Intervalle entre deux trames"));
    m_repeatStop->setAccessibleName(tr8("Arrêter la répétition"));
    m_repeatProgress = new QProgressBar(repeat);
    m_repeatProgress->setObjectName(QStringLiteral("REPETE_PROGRES"));
    m_repeatProgress->setFormat(QString()); // no count before a repeat has one
    m_repeatProgress->setRange(0, 1);
    m_repeatProgress->setValue(0);
    rl->addWidget(m_repeatFrame, 3);
    rl->addWidget(m_repeatCount);
    rl->addWidget(m_repeatInterval);
    rl->addWidget(m_repeatStart);
    rl->addWidget(m_repeatStop);
    rl->addWidget(m_repeatProgress, 2);
    lower->addWidget(repeat);
    connect(m_repeatStart, &QPushButton::clicked, &c,
            [this] { m_controller->startRepeat(m_repeatCount->value(), m_repeatInterval->value()); });
    connect(m_repeatStop, &QPushButton::clicked, &c, &ConsoleController::stopRepeat);
    showRepeatFrame(c.repeatFrame());
    showRepeatState(false);

    // ---- traffic log
    ConsoleLog &log = c.log();
    auto *journal = new QGroupBox(QStringLiteral("Journal"), m_lower);
    journal->setObjectName(QStringLiteral("Frame_Journal"));
    auto *jl = new QVBoxLayout(journal);
    auto *bar = new QHBoxLayout;
    auto *filterLabel = new QLabel(QStringLiteral("Adresse :"), journal);
    m_logFilter = new QComboBox(journal);
    m_logFilter->setObjectName(QStringLiteral("JOURNAL_FILTRE"));
    m_logFilter->setToolTip(tr8("N'afficher que les trames d'une adresse."));
    m_logFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *timeoutLabel = new QLabel(tr8("Sans réponse après :"), journal);
    auto *timeout = new QSpinBox(journal);
    timeout->setObjectName(QStringLiteral("JOURNAL_DELAI"));
    timeout->setRange(1, ConsoleLog::kMaxTimeoutMs);
    timeout->setValue(log.timeoutMs());
    timeout->setSuffix(QStringLiteral(" ms"));
    timeout->setToolTip(tr8("Une requête sans réponse dans ce délai compte « Sans réponse »."));
    auto *exportButton = button(journal, QStringLiteral("JOURNAL_EXPORT"), tr8("Exporter…"), QRect(),
                                tr8("Enregistre le journal affiché dans un fichier CSV."));
    auto *clearButton = button(journal, QStringLiteral("JOURNAL_EFFACE"), tr8("Effacer le journal"), QRect(),
                               tr8("Efface le journal et son résumé."));
    filterLabel->setBuddy(m_logFilter);
    timeoutLabel->setBuddy(timeout);
    timeout->setAccessibleName(tr8("Sans réponse après"));
    bar->addWidget(filterLabel);
    bar->addWidget(m_logFilter);
    bar->addSpacing(12);
    bar->addWidget(timeoutLabel);
    bar->addWidget(timeout);
    bar->addStretch(1);
    bar->addWidget(exportButton);
    bar->addWidget(clearButton);
    jl->addLayout(bar);
    // Says what the bounded journal let go, so a flood is never silently shortened.
    auto *losses = new QLabel(journal);
    losses->setObjectName(QStringLiteral("JOURNAL_PERTES"));
    losses->setWordWrap(true);
    jl->addWidget(losses);
    auto showLosses = [losses, &log] {
        losses->setVisible(log.droppedRows() > 0 || log.cutBytes() > 0);
        losses->setText(tr8("Lignes anciennes retirées : %1 ; octets non gardés : %2 (le journal garde au plus "
                            "%3 lignes de %4 octets et %5 Ko)")
                            .arg(log.droppedRows())
                            .arg(log.cutBytes())
                            .arg(log.limit())
                            .arg(ConsoleLog::kRowBytes)
                            .arg(log.byteLimit() / 1024));
    };
    showLosses();
    connect(&log, &ConsoleLog::droppedChanged, losses, showLosses);

    m_logModel = new ConsoleLogModel(log, this);
    m_logView = new QTableView(journal);
    m_logView->setObjectName(QStringLiteral("JOURNAL"));
    m_logView->setModel(m_logModel);
    m_logView->setAccessibleName(tr8("Journal des trames"));
    m_logView->setTabKeyNavigation(false); // arrows move in the table, Tab leaves it
    m_logView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_logView->setWordWrap(false);
    m_logView->verticalHeader()->hide();
    m_logView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_logView->verticalHeader()->setDefaultSectionSize(m_logView->fontMetrics().height() + 4);
    m_logView->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {92, 34, 100, 56, 150, 130, 90, 60};
    for (int i = 0; i < ConsoleLog::ColumnCount; ++i)
        m_logView->setColumnWidth(i, widths[i]);
    jl->addWidget(m_logView, 3);

    m_summary = new QTableWidget(0, 9, journal);
    m_summary->setObjectName(QStringLiteral("JOURNAL_RESUME"));
    m_summary->setToolTip(tr8("Résumé par adresse des requêtes et de leurs réponses."));
    m_summary->setAccessibleName(tr8("Résumé par adresse"));
    m_summary->setTabKeyNavigation(false);
    // Named as the counters: ACK + NAK + the two "Nul" columns (+ what still waits) = Requêtes.
    m_summary->setHorizontalHeaderLabels({QStringLiteral("Adresse"), tr8("Requêtes"), QStringLiteral("ACK"),
                                          QStringLiteral("NAK"), tr8("Nul : autre code"), tr8("Nul : sans réponse"),
                                          QStringLiteral("Min (ms)"), QStringLiteral("Moy (ms)"),
                                          QStringLiteral("Max (ms)")});
    m_summary->horizontalHeaderItem(2)->setToolTip(tr8("Codes comptés ACK par les compteurs (06 et les autres codes "
                                                       "de contrôle sauf 07, 0E, 11 à 15)."));
    m_summary->horizontalHeaderItem(4)->setToolTip(tr8("Réponses d'un code compté ni ACK ni NAK : dans « Nul » aux "
                                                       "compteurs."));
    m_summary->horizontalHeaderItem(5)->setToolTip(tr8("Requêtes restées sans réponse : dans « Nul » aux compteurs."));
    m_summary->verticalHeader()->hide();
    m_summary->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_summary->verticalHeader()->setDefaultSectionSize(m_summary->fontMetrics().height() + 4);
    m_summary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_summary->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Room for three addresses; more scroll.
    m_summary->setFixedHeight(m_summary->horizontalHeader()->sizeHint().height()
                              + 3 * m_summary->verticalHeader()->defaultSectionSize() + 4);
    jl->addWidget(m_summary);

    // The journal and the bus scan share the room below; the journal shows the scan's traffic too.
    m_lowerTabs = new QTabWidget(m_lower);
    m_lowerTabs->setObjectName(QStringLiteral("ONGLETS_BAS"));
    m_lowerTabs->addTab(journal, QStringLiteral("Journal"));
    m_lowerTabs->addTab(buildScan(m_lowerTabs), QStringLiteral("Balayage du bus"));
    lower->addWidget(m_lowerTabs, 1);

    m_summaryRefresh = new QTimer(this);
    m_summaryRefresh->setSingleShot(true);
    m_summaryRefresh->setInterval(200); // a fast stream of replies repaints it five times a second
    connect(m_summaryRefresh, &QTimer::timeout, this, &ConsoleWindow::showSummary);
    connect(&log, &ConsoleLog::summaryChanged, this, [this] {
        if (!m_summaryRefresh->isActive())
            m_summaryRefresh->start();
    });
    connect(&log, &ConsoleLog::addressesChanged, this, &ConsoleWindow::fillAddressFilter);
    connect(m_logFilter, &QComboBox::currentIndexChanged, this, &ConsoleWindow::applyAddressFilter);
    connect(timeout, &QSpinBox::valueChanged, &log, &ConsoleLog::setTimeoutMs);
    connect(exportButton, &QPushButton::clicked, this,
            [this] { m_controller->exportLog(m_logModel->address()); });
    connect(clearButton, &QPushButton::clicked, &log, &ConsoleLog::clear);
    // New rows scroll into view unless the user has scrolled up to read.
    connect(m_logModel, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        QScrollBar *bar = m_logView->verticalScrollBar();
        m_logFollow = bar->value() >= bar->maximum();
    });
    connect(m_logModel, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_logFollow)
            m_logView->scrollToBottom();
    });
    fillAddressFilter();
    showSummary();
}

void ConsoleWindow::addLowerTab(QWidget *page, const QString &title)
{
    m_lowerTabs->addTab(page, title);
}

QWidget *ConsoleWindow::buildScan(QWidget *parent)
{
    auto *page = new QGroupBox(tr8("Balayage du bus"), parent);
    page->setObjectName(QStringLiteral("Frame_Balayage"));
    page->setToolTip(tr8("Interroge chaque adresse sur la liaison ouverte (touche SW1) et liste celles qui répondent."));
    auto *pl = new QVBoxLayout(page);

    auto spin = [page](const QString &name, int minimum, int maximum, int value, const QString &suffix,
                       const QString &tip) {
        auto *sb = new QSpinBox(page);
        sb->setObjectName(name);
        sb->setRange(minimum, maximum);
        sb->setValue(value);
        sb->setSuffix(suffix);
        sb->setToolTip(tip);
        return sb;
    };
    const Settings *settings = m_platform.settings;
    const ScanSettings defaults;
    m_scanFirst = spin(QStringLiteral("BALAYAGE_DE"), 1, 99, defaults.first, QString(), tr8("Première adresse interrogée."));
    m_scanLast = spin(QStringLiteral("BALAYAGE_A"), 1, 99, defaults.last, QString(), tr8("Dernière adresse interrogée."));
    for (QSpinBox *a : {m_scanFirst, m_scanLast})
        a->setMinimumWidth(52);
    m_scanPause = spin(QStringLiteral("BALAYAGE_PAUSE"), 0, BusScan::kMaxPauseMs,
                       settings && settings->scanPauseMs() ? *settings->scanPauseMs() : defaults.pauseMs,
                       QStringLiteral(" ms"), tr8("Pause entre la fin d'une adresse et l'interrogation suivante."));
    m_scanTimeout = spin(QStringLiteral("BALAYAGE_DELAI"), 1, BusScan::kMaxTimeoutMs,
                         settings && settings->scanTimeoutMs() ? *settings->scanTimeoutMs() : defaults.timeoutMs,
                         QStringLiteral(" ms"),
                         tr8("Attente d'une réponse, en plus du temps de la trame et de la réponse sur la ligne."));
    m_scanAllSpeeds = new QCheckBox(tr8("Toutes les vitesses"), page);
    m_scanAllSpeeds->setObjectName(QStringLiteral("BALAYAGE_VITESSES"));
    m_scanAllSpeeds->setToolTip(tr8("Recommence à chaque vitesse de 1200 à 115200 bauds jusqu'à ce que des adresses "
                                    "répondent (liaisons COM et FTDI)."));
    // The labels between them are too short to name them: each says what it holds.
    m_scanFirst->setAccessibleName(tr8("Première adresse"));
    m_scanLast->setAccessibleName(tr8("Dernière adresse"));
    m_scanPause->setAccessibleName(tr8("Pause entre deux adresses"));
    m_scanTimeout->setAccessibleName(tr8("Délai de réponse"));
    auto *row = new QHBoxLayout;
    auto *fromLabel = new QLabel(tr8("Adresses de"), page);
    auto *toLabel = new QLabel(tr8("à"), page);
    auto *pauseLabel = new QLabel(tr8("Pause :"), page);
    auto *timeoutLabel = new QLabel(tr8("Délai de réponse :"), page);
    fromLabel->setBuddy(m_scanFirst);
    toLabel->setBuddy(m_scanLast);
    pauseLabel->setBuddy(m_scanPause);
    timeoutLabel->setBuddy(m_scanTimeout);
    row->addWidget(fromLabel);
    row->addWidget(m_scanFirst);
    row->addWidget(toLabel);
    row->addWidget(m_scanLast);
    row->addSpacing(12);
    row->addWidget(pauseLabel);
    row->addWidget(m_scanPause);
    row->addWidget(timeoutLabel);
    row->addWidget(m_scanTimeout);
    row->addSpacing(12);
    row->addWidget(m_scanAllSpeeds);
    row->addStretch(1);
    pl->addLayout(row);

    m_scanStart = button(page, QStringLiteral("BALAYAGE_MARCHE"), tr8("Balayer"), QRect(),
                         tr8("Interroge les adresses choisies sur la liaison ouverte."));
    m_scanStop = button(page, QStringLiteral("BALAYAGE_ARRET"), tr8("Arrêter"), QRect(), tr8("Arrête le balayage."));
    m_scanStop->setAccessibleName(tr8("Arrêter le balayage"));
    // The scan's keys work from anywhere in the console: the tab comes forward with them.
    giveShortcut(m_scanStart, Qt::CTRL | Qt::Key_B, [this] {
        m_lowerTabs->setCurrentIndex(m_lowerTabs->indexOf(m_scanStart->parentWidget()));
        m_scanStart->click();
    }, this);
    giveShortcut(m_scanStop, Qt::CTRL | Qt::SHIFT | Qt::Key_B, [this] { m_scanStop->click(); }, this);
    m_scanProgress = new QProgressBar(page);
    m_scanProgress->setObjectName(QStringLiteral("BALAYAGE_PROGRES"));
    m_scanProgress->setFormat(QString()); // no count before a scan has one
    m_scanProgress->setRange(0, 1);
    m_scanProgress->setValue(0);
    m_scanState = new QLabel(page);
    m_scanState->setObjectName(QStringLiteral("BALAYAGE_ETAT"));
    m_scanState->setWordWrap(true); // a result with its notes on noise and late replies is long
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_scanStart);
    actions->addWidget(m_scanStop);
    actions->addWidget(m_scanProgress, 1);
    pl->addLayout(actions);
    pl->addWidget(m_scanState);

    m_scanResults = new QTableWidget(0, 4, page);
    m_scanResults->setObjectName(QStringLiteral("BALAYAGE_RESULTATS"));
    m_scanResults->setToolTip(tr8("Les adresses qui ont répondu. Double-cliquez une adresse pour l'envoyer dans « Unité »."));
    m_scanResults->setAccessibleName(tr8("Adresses qui ont répondu"));
    m_scanResults->setTabKeyNavigation(false);
    m_scanResults->setHorizontalHeaderLabels({QStringLiteral("Adresse"), tr8("Réponse"), QStringLiteral("Temps (ms)"),
                                              QStringLiteral("Vitesse (bauds)")});
    m_scanResults->verticalHeader()->hide();
    m_scanResults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_scanResults->verticalHeader()->setDefaultSectionSize(m_scanResults->fontMetrics().height() + 4);
    m_scanResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_scanResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_scanResults->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    pl->addWidget(m_scanResults, 1);

    BusScan &scan = m_controller->scan();
    connect(m_scanStart, &QPushButton::clicked, this, &ConsoleWindow::startScan);
    connect(m_scanStop, &QPushButton::clicked, &scan, &BusScan::cancel);
    connect(&scan, &BusScan::progress, this, [this](int done, int total) {
        m_scanProgress->setFormat(QStringLiteral("%v / %m"));
        m_scanProgress->setRange(0, total);
        m_scanProgress->setValue(done);
    });
    connect(&scan, &BusScan::speedChanged, this, [this](qint32 speed) {
        m_scanState->setText(tr8("Balayage en cours à %1…").arg(BusScan::speedText(speed)));
    });
    connect(&scan, &BusScan::hitFound, this, [this](const ScanHit &hit) {
        const int r = m_scanResults->rowCount();
        m_scanResults->insertRow(r);
        const QStringList cells{ConsoleController::scrollerText(hit.address),
                                ConsoleLog::codeWithHex(hit.code),
                                QString::number(hit.replyMs),
                                hit.speed > 0 ? QString::number(hit.speed) : tr8("passerelle")};
        for (int c = 0; c < cells.size(); ++c)
            m_scanResults->setItem(r, c, new QTableWidgetItem(cells[c]));
    });
    connect(&scan, &BusScan::finished, this, [this](BusScan::Outcome, const QString &message) {
        m_scanState->setText(message);
        showScanRunning(false);
    });
    connect(m_scanResults, &QTableWidget::cellDoubleClicked, this, [this](int r) {
        if (QTableWidgetItem *item = m_scanResults->item(r, 0)) {
            m_controller->setAddressText(item->text());
            m_adr->setText(item->text());
        }
    });
    if (Settings *s = m_platform.settings) {
        connect(m_scanPause, &QSpinBox::valueChanged, this, [s](int ms) { s->setScanPauseMs(ms); });
        connect(m_scanTimeout, &QSpinBox::valueChanged, this, [s](int ms) { s->setScanTimeoutMs(ms); });
    }
    showScanRunning(false);
    return page;
}

void ConsoleWindow::startScan()
{
    ScanSettings s;
    s.first = m_scanFirst->value();
    s.last = m_scanLast->value();
    s.pauseMs = m_scanPause->value();
    s.timeoutMs = m_scanTimeout->value();
    s.allSpeeds = m_scanAllSpeeds->isChecked();
    m_scanResults->setRowCount(0);
    m_scanProgress->setValue(0);
    if (!m_controller->startScan(s)) {
        m_scanState->setText(tr8("Balayage impossible."));
        return;
    }
    showScanRunning(true);
    if (Settings *settings = m_platform.settings)
        settings->sync(); // the pause and time-out just used
}

void ConsoleWindow::showScanRunning(bool running)
{
    m_scanStart->setEnabled(!running);
    m_scanStop->setEnabled(running);
    for (QWidget *w : std::initializer_list<QWidget *>{m_scanFirst, m_scanLast, m_scanPause, m_scanTimeout, m_scanAllSpeeds})
        w->setEnabled(!running);
}

void ConsoleWindow::showRepeatFrame(const QByteArray &frame)
{
    m_repeatFrame->setText(ConsoleLog::namedText(frame));
    m_repeatStart->setEnabled(!frame.isEmpty() && !m_controller->repeatRunning());
}

void ConsoleWindow::showRepeatState(bool running)
{
    m_repeatStart->setEnabled(!running && !m_controller->repeatFrame().isEmpty());
    m_repeatStop->setEnabled(running);
    m_repeatCount->setEnabled(!running);
    m_repeatInterval->setEnabled(!running);
}

void ConsoleWindow::fillAddressFilter()
{
    const QString current = m_logModel->address();
    const QSignalBlocker block(m_logFilter);
    m_logFilter->clear();
    m_logFilter->addItem(QStringLiteral("Toutes"), QString());
    for (const QString &a : m_controller->log().addresses())
        m_logFilter->addItem(a, a);
    const int at = m_logFilter->findData(current);
    m_logFilter->setCurrentIndex(qMax(0, at));
    if (at < 0 && !current.isEmpty())
        applyAddressFilter(); // the address went with a clear
}

void ConsoleWindow::applyAddressFilter()
{
    m_logModel->setAddress(m_logFilter->currentData().toString());
    m_logView->scrollToBottom();
}

void ConsoleWindow::showSummary()
{
    const QList<ConsoleLog::AddressSummary> rows = m_controller->log().summary();
    m_summary->setRowCount(int(rows.size()));
    auto ms = [](qint64 v) { return v < 0 ? QString() : QString::number(v); };
    for (int i = 0; i < rows.size(); ++i) {
        const ConsoleLog::AddressSummary &s = rows[i];
        const double avg = s.averageMs();
        const QStringList cells = {s.address,
                                   QString::number(s.requests),
                                   QString::number(s.acks),
                                   QString::number(s.naks),
                                   QString::number(s.others),
                                   QString::number(s.noReply),
                                   ms(s.minMs),
                                   avg < 0 ? QString() : QLocale(QLocale::French).toString(avg, 'f', 1),
                                   ms(s.maxMs)};
        for (int col = 0; col < cells.size(); ++col) {
            QTableWidgetItem *item = m_summary->item(i, col);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(col == 0 ? Qt::Alignment(Qt::AlignCenter) : (Qt::AlignRight | Qt::AlignVCenter));
                m_summary->setItem(i, col, item);
            }
            item->setText(cells[col]);
        }
    }
}

void ConsoleWindow::connectController()
{
    ConsoleController &c = *m_controller;
    auto setIfDifferent = [](QLineEdit *e, const QString &text) {
        if (e->text() != text)
            e->setText(text);
    };
    connect(&c, &ConsoleController::addressTextChanged, this, [=, this](const QString &t) { setIfDifferent(m_adr, t); });
    connect(&c, &ConsoleController::positionTextChanged, this, [=, this](const QString &t) { setIfDifferent(m_pos, t); });
    connect(&c, &ConsoleController::transmitViewsChanged, this, [this](const QString &hexa, const QString &ascii) {
        m_txHexa->setText(hexa);
        m_txAscii->setText(ascii);
    });
    connect(&c, &ConsoleController::rxHexaChanged, m_rxHexa, &QLineEdit::setText);
    connect(&c, &ConsoleController::countersShown, this, [this](const QStringList &texts) {
        for (int i = 0; i < 4; ++i)
            m_counters[size_t(i)]->setText(texts.value(i));
    });
    connect(&c, &ConsoleController::lineNoiseShown, this, [this](const QString &text) {
        m_noise->setToolTip(text + QStringLiteral(" depuis « Efface traffic » : des réponses comptées peuvent n'être que du bruit."));
        m_noise->setVisible(!text.isEmpty());
    });
    connect(&c, &ConsoleController::keyPictureChanged, this, &ConsoleWindow::showKey);
    connect(&c, &ConsoleController::devicePictureChanged, this, &ConsoleWindow::showDevice);
    connect(&c, &ConsoleController::interroKeyColoursChanged, this, &ConsoleWindow::showInterroColours);
    connect(&c, &ConsoleController::quickSendCaptionChanged, this,
            [this](int i, const QString &caption) {
                m_rapide.at(size_t(i))->setText(caption);
                showRapideName(i);
            });
    connect(&c, &ConsoleController::repeatFrameChanged, this, &ConsoleWindow::showRepeatFrame);
    connect(&c, &ConsoleController::repeatRunningChanged, this, &ConsoleWindow::showRepeatState);
    connect(&c, &ConsoleController::repeatProgress, this, [this](int done, int total) {
        m_repeatProgress->setFormat(QStringLiteral("%v / %m"));
        m_repeatProgress->setRange(0, qMax(1, total));
        m_repeatProgress->setValue(done);
    });
}

void ConsoleWindow::showRapideName(int i)
{
    QLabel *l = m_rapide.at(size_t(i));
    const QString number = tr8("Envoi rapide %1").arg(i + 1);
    l->setAccessibleName(l->text().trimmed().isEmpty() ? number : number + QStringLiteral(" : ") + l->text());
}

void ConsoleWindow::showInterroColours()
{
    for (int i = 0; i < 2; ++i) {
        const std::optional<quint32> colour = m_controller->interroKeyColour(i);
        if (colour)
            setBackground(m_interro[size_t(i)], *colour);
        else
            setSystemBackground(m_interro[size_t(i)]);
    }
}

void ConsoleWindow::showDevice(int device, int index)
{
    for (int i = 0; i < 3; ++i)
        m_devicePictures.at(size_t(device))[size_t(i)]->setVisible(i == index);
}

void ConsoleWindow::showKey(int key, bool pressed)
{
    QLabel *on = m_keyOn.at(size_t(key - 1));
    QLabel *off = m_keyOff.at(size_t(key - 1));
    // The two pictures share one place: the keyboard focus stays on the key.
    const bool hadFocus = on->hasFocus() || off->hasFocus();
    on->setVisible(pressed);
    off->setVisible(!pressed);
    if (hadFocus)
        (pressed ? on : off)->setFocus();
}

bool ConsoleWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (w == m_adr || w == m_pos) {
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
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
    const bool press = type == QEvent::MouseButtonPress;
    const bool release = type == QEvent::MouseButtonRelease;
    const bool dbl = type == QEvent::MouseButtonDblClick;

    const QVariant key = w->property("key");
    if (key.isValid()) {
        if (release && w->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
            m_controller->keyPictureClick(key.toInt());
        return QWidget::eventFilter(watched, event);
    }

    // Press feedback of the sending buttons: green while held, white once released.
    if (press || dbl)
        setBackground(w, kBgrGreen);
    else if (release)
        setBackground(w, kBgrWhite);

    const QVariant rapide = w->property("rapide");
    if (rapide.isValid()) {
        const int i = rapide.toInt();
        if (press) {
            m_ignoreRelease = false;
        } else if (dbl) {
            m_ignoreRelease = true;
            QPointer<QWidget> guard(w);
            m_controller->BUT_RAPIDE_DblClick(i);
            if (guard)
                setBackground(w, kBgrWhite);
            return true;
        } else if (release) {
            const bool inside = w->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint());
            if (!m_ignoreRelease && inside)
                m_controller->BUT_RAPIDE_Click(i);
            m_ignoreRelease = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velor
