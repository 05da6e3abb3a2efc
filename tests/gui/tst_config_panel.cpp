// The "Afficheur" tab, driven by objectName.
#include "platform/Colors.h"
#include "app/ConfigPanel.h"
#include "app/ViewHelpers.h"
#include "support/FakeDialogs.h"
#include "platform/QtColors.h"
#include "support/ScriptedHidExchange.h"
#include "platform/Twips.h"

#include <QAbstractItemView>

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;

namespace {

// Builds the Afficheur panel on a scripted HID exchange and fake dialogs, so each test drives the
// real controller and panel with no device attached. Members are constructed in declaration order
// and destroyed in reverse. That order puts hid and dialogs before the controller that takes them,
// and puts window before the panel built on it.
struct Window {
    test::ScriptedHidExchange hid;
    test::FakeDialogs dialogs;
    // Must stay below hid and dialogs: moving it above them would hand the controller objects that
    // are not yet constructed.
    ConfigController controller{hid, dialogs};
    QWidget window;
    // Built on window, so every control is reached through window.findChild by objectName. As the
    // last member, it is destroyed before window.
    ConfigPanel panel{&window, controller};

    Window()
    {
        // Pauses return at once, so reads and programming run without waiting.
        // listsArePaintedWhileTheReadBlocks swaps in a pause that takes a snapshot instead.
        controller.setPauseFunction([](std::chrono::microseconds) {});
        // Starts at the narrow design size, converted from twips to pixels. widthToggle and the
        // extension-arrow test take this narrow width as their starting point.
        window.resize(twipsToPixels(ConfigPanel::kNarrowWidthTwips), twipsToPixels(ConfigPanel::kWindowHeightTwips));
        // Shown so that isVisible reflects the panel's own show and hide logic. Under a hidden
        // top-level window, every child reports itself invisible.
        window.show();
    }

    // Looks a control up by objectName anywhere under window, cast to T by findChild. T defaults
    // to QWidget, so a name alone is enough.
    template <typename T = QWidget>
    T *find(const QString &name)
    {
        T *w = window.findChild<T *>(name);
        // A missing name, or a control of another type, gives null. The warning names it, so a
        // crash in a caller that dereferences at once can be traced back to the name.
        if (!w)
            qWarning("no control %s", qPrintable(name));
        return w;
    }
    // How the tests read which entry of a list is selected: the combo box's current text.
    QString listText(const QString &name) { return find<QComboBox>(name)->currentText(); }
    // Sends a real left click at the widget's centre, so labels that act as buttons get mouse
    // events rather than direct slot calls.
    void click(const QString &name) { QTest::mouseClick(find(name), Qt::LeftButton); }
    // Triggers the first Frame7 action whose text matches exactly. The panel's menu is the list of
    // actions on Frame7, as menuAndHiddenButtons checks.
    void menu(const QString &text)
    {
        for (QAction *a : find<QGroupBox>(QStringLiteral("Frame7"))->actions())
            if (a->text() == text)
                return a->trigger();
        // Reached only when no action matched. QFAIL returns from menu itself, so the calling test
        // goes on after the failure is recorded.
        QFAIL(qPrintable(QStringLiteral("no menu item ") + text));
    }
};

// Calls back on every paint of the widgets it watches.
class PaintSpy : public QObject {
public:
    // Holds the callback. The spy is installed as an event filter on each widget to watch, and one
    // spy can serve several widgets.
    explicit PaintSpy(std::function<void(QObject *)> onPaint) : m_onPaint(std::move(onPaint)) {}
    // Sees every event sent to a watched object. Only Paint events call back, and they pass the
    // object so the callback knows which widget painted.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_onPaint(watched);
        // Returning false lets the event go on, so the widget still paints. The spy only observes,
        // and the text it records is what was drawn.
        return false;
    }

private:
    std::function<void(QObject *)> m_onPaint;
};

// Both helpers read the Active colour group, whatever the test window's focus state. Tests compare
// the result with bgrColor of the panel's colour constants.
QColor background(QWidget *w) { return w->palette().color(QPalette::Active, QPalette::Window); }
QColor foreground(QWidget *w) { return w->palette().color(QPalette::Active, QPalette::WindowText); }

} // namespace

// Each slot builds its own Window, so no controller or widget state carries from one test to the
// next.
class TstConfigPanel : public QObject {
    Q_OBJECT
private slots:
    // One row per control. Each row gives the parent's objectName (empty means the top-level
    // window), caption, tool tip, design rectangle in twips and enabled state.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QRect>("twips"); // left, top, width, height
        QTest::addColumn<bool>("enabled");

        // Shared tool tips: address goes on Label19 and SEL_ADR, and confScreen on SEL_PRESEN,
        // Label17 and SEL_CONF.
        const QString address = QStringLiteral("L'afficheur VELOR SÉRIE répondra à cette adresse.");
        const QString confScreen = QStringLiteral("Afficher l'écran de configuration à la mise sous tension.");
        QTest::newRow("Frame7") << "Frame7" << "" << "Paramètres de l'afficheur:" << "" << QRect(180, 1620, 6255, 5355) << true;
        QTest::newRow("label_Protocole") << "label_Protocole" << "Frame7" << " Protocole" << "" << QRect(120, 360, 1215, 330) << true;
        QTest::newRow("SEL_PROTO") << "SEL_PROTO" << "Frame7" << "" << "" << QRect(1320, 360, 1815, 330) << true;
        QTest::newRow("Label19") << "Label19" << "Frame7" << "Adresse" << address << QRect(120, 660, 1215, 330) << true;
        QTest::newRow("SEL_ADR") << "SEL_ADR" << "Frame7" << "" << address << QRect(1320, 660, 1815, 330) << true;
        QTest::newRow("Label18") << "Label18" << "Frame7" << " Réponse"
                                 << "Les réponses  peuvent être autorisées ou interdites." << QRect(120, 960, 1215, 330) << true;
        QTest::newRow("SEL_REP") << "SEL_REP" << "Frame7" << ""
                                 << "Les trames d' ACK, NAK peuvent être autorisées ou interdites." << QRect(1320, 960, 1815, 330) << true;
        QTest::newRow("SEL_INTER") << "SEL_INTER" << "Frame7" << "" << "" << QRect(1320, 1260, 1815, 330) << true;
        QTest::newRow("Label11") << "Label11" << "Frame7" << "Présentation"
                                 << "Afficher l'écran de présentation à la mise sous tension." << QRect(120, 1560, 1215, 330) << false;
        QTest::newRow("SEL_PRESEN") << "SEL_PRESEN" << "Frame7" << "" << confScreen << QRect(1320, 1560, 1815, 330) << false;
        QTest::newRow("Label17") << "Label17" << "Frame7" << "Configuration" << confScreen << QRect(120, 1860, 1215, 330) << false;
        QTest::newRow("SEL_CONF") << "SEL_CONF" << "Frame7" << "" << confScreen << QRect(1320, 1860, 1815, 330) << false;
        QTest::newRow("SEL_SAUVE") << "SEL_SAUVE" << "Frame7" << "" << "" << QRect(1320, 2160, 1815, 330) << false;
        QTest::newRow("Label15") << "Label15" << "Frame7" << "Format 4" << "" << QRect(120, 3660, 1215, 330) << true;
        QTest::newRow("SEL_F4") << "SEL_F4" << "Frame7" << "" << "" << QRect(1320, 3660, 1815, 330) << true;
        QTest::newRow("SEL_TIMEOUT") << "SEL_TIMEOUT" << "Frame7" << ""
                                     << "L'affichage se place en mode veille si on ne lui adresse plus de trame durant:"
                                     << QRect(4320, 360, 1815, 330) << true;
        // An empty QRect skips the geometry check for the Frame8 rows. Their placement is checked
        // by frame8ShowsEveryControlWithoutOverlap and frame8ShowsAllItHolds instead.
        QTest::newRow("Frame8") << "Frame8" << "Frame7" << "Mode veille (timeout)" << "" << QRect() << true;
        QTest::newRow("Check1(0)") << "Check1(0)" << "Frame8" << "Éfface l'écran" << "" << QRect() << true;
        QTest::newRow("Check1(4)") << "Check1(4)" << "Frame8" << "JJ/MM/AA  bleu sur fond blanc" << "" << QRect() << true;
        QTest::newRow("Check1(5)") << "Check1(5)" << "Frame8" << "Température blanc sur fond bleu" << "" << QRect() << false;
        QTest::newRow("Check1(6)") << "Check1(6)" << "Frame8" << "Température bleu sur fond blanc" << "" << QRect() << false;
        QTest::newRow("Label2") << "Label2" << "Frame8" << "Décalage" << "" << QRect() << false;
        QTest::newRow("Label6") << "Label6" << "Frame8" << "0°C"
                                << "Utilisez la glissière horizontale pour ajouter ou retranche une correction de la température capteur."
                                << QRect() << false;
        QTest::newRow("HScroll2") << "HScroll2" << "Frame8" << "" << "" << QRect() << true;
        QTest::newRow("Label3") << "Label3" << "Frame8" << "Alternance" << "Temps d'alternance entre deux écrans en mode veille." << QRect() << true;
        QTest::newRow("SEL_TIMEVEILLE") << "SEL_TIMEVEILLE" << "Frame8" << "" << "Temps d'alternance entre deux écrans en mode veille." << QRect() << true;
        QTest::newRow("But_ALPHA_NUM(0)") << "But_ALPHA_NUM(0)" << "Frame7" << "Numérique" << "" << QRect(3300, 0, 1155, 315) << true;
        QTest::newRow("But_ALPHA_NUM(1)") << "But_ALPHA_NUM(1)" << "Frame7" << "Alphanumérique" << "" << QRect(4500, 0, 1695, 315) << true;
        QTest::newRow("But_PROG") << "But_PROG" << "Frame7" << "Programmer la configuration du VELOR" << "" << QRect(120, 4140, 3015, 615) << true;
        QTest::newRow("But_LIRE") << "But_LIRE" << "Frame7" << "Lire" << "" << QRect(3180, 4140, 2955, 315) << true;
        QTest::newRow("But_RESET") << "But_RESET" << "Frame7" << "Reset" << "" << QRect(3180, 4500, 2955, 255) << true;
        QTest::newRow("ProgressBar1") << "ProgressBar1" << "Frame7" << "" << "" << QRect(120, 4980, 5295, 285) << true;
        QTest::newRow("Text100") << "Text100" << "Frame7" << "..." << "" << QRect(5400, 4920, 780, 315) << true;
        QTest::newRow("Label7") << "Label7" << "" << "Afficheur" << "Un clic pour configurer l'afficheur." << QRect(60, 60, 3195, 435) << true;
        QTest::newRow("Label8") << "Label8" << "" << "Connexion" << "Un clic pour configurer la connexion série du PC." << QRect(3300, 60, 3195, 435) << true;
        QTest::newRow("But_EXTENSION") << "But_EXTENSION" << "" << "" << "Module extension non documenté." << QRect(6435, 540, 150, 7995) << true;
        // A null QString skips the tool-tip check for the line-format lists. The empty strings in
        // other rows still require the tool tip to be empty.
        QTest::newRow("SEL_VITESSE") << "SEL_VITESSE" << "" << "" << QString() << QRect() << true;
        QTest::newRow("SEL_PARITE") << "SEL_PARITE" << "" << "" << QString() << QRect() << true;
        QTest::newRow("SEL_NBRBIT") << "SEL_NBRBIT" << "" << "" << QString() << QRect() << true;
        QTest::newRow("SEL_STOP") << "SEL_STOP" << "" << "" << QString() << QRect() << true;
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);
        QFETCH(QRect, twips);
        QFETCH(bool, enabled);
        Window w;
        QWidget *control = w.find(name);
        QVERIFY(control);
        // The parent's objectName must match. Top-level controls have an unnamed parent, and the
        // next check pins that parent to the window itself.
        QCOMPARE(control->parentWidget()->objectName(), parent.isEmpty() ? QString() : parent);
        if (parent.isEmpty())
            QCOMPARE(control->parentWidget(), &w.window);
        // The caption is read according to the widget type. Combo boxes, push buttons, scroll bars
        // and progress bars match none of these branches, so their caption column goes unchecked.
        if (auto *label = qobject_cast<QLabel *>(control))
            QCOMPARE(label->text(), caption);
        else if (auto *box = qobject_cast<QGroupBox *>(control))
            QCOMPARE(box->title(), caption);
        else if (auto *check = qobject_cast<QCheckBox *>(control))
            QCOMPARE(check->text(), caption);
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            QCOMPARE(edit->text(), caption);
        // isNull rather than isEmpty, so an empty tool tip in the table must match an empty one.
        if (!toolTip.isNull())
            QCOMPARE(control->toolTip(), toolTip);
        // twipsRect converts the design rectangle to pixels. For example, SEL_PROTO must sit at
        // the pixel equivalent of (1320, 360) with size 1815 × 330 twips inside Frame7.
        if (!twips.isNull())
            QCOMPARE(control->geometry(), twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
        // Checked for every row, including rows with no caption, tool tip or geometry.
        QCOMPARE(control->isEnabled(), enabled);
    }

    // The windows' fonts ask the database for one family it holds, chosen once, and look as the
    // design family with its look-alikes did.
    void designFontsNameOneHeldFamily_data()
    {
        // Rows cover design families that may or may not be installed, the first family the
        // database holds and a name no system holds. Together they exercise both branches below.
        QTest::addColumn<QByteArray>("family");
        QTest::newRow("MS Sans Serif") << QByteArray("MS Sans Serif");
        QTest::newRow("Arial") << QByteArray("Arial");
        QTest::newRow("held") << QFontDatabase::families().value(0).toLatin1();
        QTest::newRow("none") << QByteArray("No Such Family Anywhere");
    }
    void designFontsNameOneHeldFamily()
    {
        QFETCH(QByteArray, family);
        // The requested family comes first, then the look-alikes in order. This is the reference
        // list Qt's own matching resolves.
        const QStringList lookAlikes{QString::fromLatin1(family), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                     QStringLiteral("DejaVu Sans Condensed")};
        QFont asDesigned;
        asDesigned.setFamilies(lookAlikes);
        asDesigned.setPointSizeF(9);
        const QFont chosen = designFont(family.constData(), 9);
        // Whatever designFont chooses must resolve to the same real family as Qt's matching over
        // the whole list.
        QCOMPARE(QFontInfo(chosen).family(), QFontInfo(asDesigned).family());
        const QStringList held = QFontDatabase::families();
        const bool anyHeld = std::any_of(lookAlikes.cbegin(), lookAlikes.cend(),
                                         [&](const QString &f) { return held.contains(f, Qt::CaseInsensitive); });
        // When any name in the list is installed, designFont narrows to that single held family.
        // When none is installed, it keeps the whole list for Qt to fall back through.
        if (anyHeld) {
            QCOMPARE(chosen.families().size(), 1);
            QVERIFY(held.contains(chosen.families().constFirst(), Qt::CaseInsensitive));
        } else {
            QCOMPARE(chosen.families(), lookAlikes);
        }
        // designFamilies must return the same names the chosen font carries.
        QCOMPARE(designFamilies(family.constData()), chosen.families());
    }

    // The lists' popups are made when first opened, and look as a plain list's would: its font,
    // the popup's palette, every entry.
    void listPopupsAreMadeWhenOpened()
    {
        Window w;
        const QList<QComboBox *> lists = w.window.findChildren<QComboBox *>();
        // Seventeen combo boxes live under the window, so adding or removing a list changes this
        // count.
        QCOMPARE(lists.size(), 17);
        // Before any popup opens, no item view is found under any list.
        for (QComboBox *list : lists)
            QVERIFY2(!list->findChild<QAbstractItemView *>(), qPrintable(list->objectName()));
        for (const QString &name : {QStringLiteral("SEL_VITESSE"), QStringLiteral("SEL_INTER")}) {
            auto *list = w.find<QComboBox>(name);
            // A plain combo box with the same font, palette, entries and geometry is the reference
            // for how the popup should look.
            QComboBox plain(&w.window);
            plain.setFont(list->font());
            plain.setPalette(list->palette());
            for (int i = 0; i < list->count(); ++i)
                plain.addItem(list->itemText(i));
            plain.setGeometry(list->geometry());
            plain.show();
            // Both popups are shown so that both views exist and are laid out before comparing.
            list->showPopup();
            plain.showPopup();
            QAbstractItemView *view = list->view();
            // QTRY_VERIFY spins the event loop, since a popup may become visible only after
            // showPopup returns.
            QTRY_VERIFY(view->isVisible());
            QCOMPARE(view->font(), plain.view()->font());
            QCOMPARE(view->font().family(), list->font().family());
            QCOMPARE(view->window()->palette(), plain.view()->window()->palette());
            QCOMPARE(view->model()->rowCount(), list->count());
            // Equal row heights show the entries are sized as on the plain list.
            QCOMPARE(view->sizeHintForRow(0), plain.view()->sizeHintForRow(0));
            list->hidePopup();
            plain.hidePopup();
            // A font set after the popup exists reaches it, as on a plain list.
            QFont bigger = list->font();
            bigger.setPointSizeF(bigger.pointSizeF() + 4);
            list->setFont(bigger);
            // Read on the popup's window after hidePopup. The new font must reach the popup that
            // already exists, not only one made later.
            QCOMPARE(view->window()->font().pointSizeF(), bigger.pointSizeF());
        }
    }

    void frame8ShowsEveryControlWithoutOverlap()
    {
        Window w;
        auto *frame8 = w.find<QGroupBox>("Frame8");
        QList<QWidget *> controls;
        // Check1(0) to Check1(6) plus Label2, HScroll2 and SEL_TIMEVEILLE. Each control must lie
        // inside Frame8, and no pair may intersect.
        for (int i = 0; i < 7; ++i)
            controls << w.find(QStringLiteral("Check1(%1)").arg(i));
        for (const char *name : {"Label2", "HScroll2", "SEL_TIMEVEILLE"})
            controls << w.find(QString::fromLatin1(name));
        // Only pairs with j > i are tested, so each pair is checked once: ten controls give 45
        // comparisons.
        for (int i = 0; i < controls.size(); ++i) {
            QVERIFY2(frame8->rect().contains(controls[i]->geometry()), qPrintable(controls[i]->objectName()));
            for (int j = i + 1; j < controls.size(); ++j)
                QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
                         qPrintable(controls[i]->objectName() + " / " + controls[j]->objectName()));
        }
        // Frame8 itself stays inside Frame7.
        QVERIFY(w.find<QGroupBox>("Frame7")->rect().contains(frame8->geometry()));
    }

    void atLoad()
    {
        Window w;
        // Each configuration list's combo box, found by configListName, holds exactly that list's
        // entries, starts unselected and is not editable.
        for (int i = 0; i < kConfigListCount; ++i) {
            auto *list = w.find<QComboBox>(configListName(configListAt(i)));
            QCOMPARE(list->count(), configListEntries(configListAt(i)).size());
            QCOMPARE(list->currentIndex(), -1); // loading selects nothing
            QVERIFY(!list->isEditable());
        }
        // The correction bar spans 50 to 60 and starts at 55. The value minus 55 is shown in
        // Label6, so 54 reads -1 °C and 52 reads -3 °C.
        QCOMPARE(w.find<QScrollBar>("HScroll2")->minimum(), 50);
        QCOMPARE(w.find<QScrollBar>("HScroll2")->maximum(), 60);
        QCOMPARE(w.find<QScrollBar>("HScroll2")->value(), 55);
        // The progress bar ends at 64, which the tests see as 100 % in Text100.
        QCOMPARE(w.find<QProgressBar>("ProgressBar1")->maximum(), 64);
        QCOMPARE(w.find<QLabel>("Label9")->text(), QStringLiteral("00"));
        QCOMPARE(w.find<QLabel>("Label10")->text(), QStringLiteral("00"));
        // At load Numérique is selected, with blue behind it and white behind Alphanumérique.
        QCOMPARE(background(w.find("But_ALPHA_NUM(0)")), bgrColor(kBgrBlue));
        QCOMPARE(background(w.find("But_ALPHA_NUM(1)")), bgrColor(kBgrWhite));
        QCOMPARE(background(w.find("But_LIRE")), bgrColor(kBgrBlue));
        QCOMPARE(foreground(w.find("But_LIRE")), bgrColor(kBgrWhite));
        // Label7 is the active tab, green with blue text; Label8 has another background.
        // tabSwitchingKeepsControls checks that the two swap.
        QCOMPARE(background(w.find("Label7")), bgrColor(kBgrGreen));
        QCOMPARE(foreground(w.find("Label7")), bgrColor(kBgrBlue));
        QCOMPARE(background(w.find("Label8")), bgrColor(0xC0FFC0));
        QCOMPARE(background(w.find("Label14")), bgrColor(0xFF0000));
        QCOMPARE(foreground(w.find("Label14")), bgrColor(kBgrWhite));
        QCOMPARE(foreground(w.find("Frame7")), bgrColor(0x800000));
        QCOMPARE(background(w.find("Check1(1)")), bgrColor(kBgrBlue));
        QVERIFY(w.find("Frame7")->isVisible());
    }

    void clearShowsSerialDefaults()
    {
        Window w;
        // Preset 2 is applied first, so the clear has values to reset and the checks tell the
        // clear's defaults from the load state.
        w.menu(QStringLiteral("Préréglage 2"));
        w.menu(QStringLiteral("Effacer"));
        // After Effacer the line-format lists show their defaults, while the display lists fall
        // back to their blank entries.
        QCOMPARE(w.listText("SEL_VITESSE"), QStringLiteral("1200 bauds"));
        QCOMPARE(w.listText("SEL_NBRBIT"), QStringLiteral("7, bits"));
        QCOMPARE(w.listText("SEL_PARITE"), QStringLiteral("N, Sans parité  "));
        QCOMPARE(w.listText("SEL_STOP"), QStringLiteral("1, bit de stop"));
        QCOMPARE(w.listText("SEL_PROTO"), QStringLiteral("       "));
        QCOMPARE(w.listText("SEL_F4"), QStringLiteral("               "));
        // The clear also brings the correction bar back to 55, a 0 °C offset.
        QCOMPARE(w.find<QScrollBar>("HScroll2")->value(), 55);
        QVERIFY(!w.find<QCheckBox>("Check1(2)")->isChecked());
        // After a clear neither mode is selected: both buttons are white and Numérique's text is
        // grey.
        QCOMPARE(background(w.find("But_ALPHA_NUM(0)")), bgrColor(kBgrWhite));
        QCOMPARE(foreground(w.find("But_ALPHA_NUM(0)")), bgrColor(kBgrGrey));
        QCOMPARE(background(w.find("But_ALPHA_NUM(1)")), bgrColor(kBgrWhite));
    }

    void menuAndHiddenButtons()
    {
        Window w;
        QStringList items;
        for (QAction *a : w.find<QGroupBox>("Frame7")->actions())
            items << a->text();
        // The entry with empty text sits between the presets and the file commands.
        QCOMPARE(items, (QStringList{"Effacer", "Préréglage 1", "Préréglage 2", "", "Enregistrer la configuration…",
                                     "Charger une configuration…", "Comparer avec un fichier…"}));
        // With ActionsContextMenu, Frame7's actions make up its right-click menu.
        QCOMPARE(w.find("Frame7")->contextMenuPolicy(), Qt::ActionsContextMenu);

        // These buttons stay hidden, so the test calls click() on them directly, since no mouse
        // click can reach them.
        for (const char *name : {"RAZ_CONF", "INIT_CONF1", "INIT_CONF2", "ANIME"})
            QVERIFY(!w.find<QPushButton>(name)->isVisible());
        // INIT_CONF1 applies preset 1: protocol, format 4, correction 52 and sleep screens 1 and
        // 3.
        w.find<QPushButton>("INIT_CONF1")->click();
        QCOMPARE(w.listText("SEL_PROTO"), QStringLiteral("TANDRIS"));
        QCOMPARE(w.listText("SEL_F4"), QStringLiteral("2x20 h=14,80 mm"));
        QCOMPARE(w.find<QScrollBar>("HScroll2")->value(), 52);
        QVERIFY(w.find<QCheckBox>("Check1(1)")->isChecked());
        QVERIFY(w.find<QCheckBox>("Check1(3)")->isChecked());
        // INIT_CONF2 then applies preset 2, which changes the timeout and clears sleep screen 1.
        w.find<QPushButton>("INIT_CONF2")->click();
        QCOMPARE(w.listText("SEL_TIMEOUT"), QStringLiteral("1 minute   "));
        QVERIFY(!w.find<QCheckBox>("Check1(1)")->isChecked());
        // ANIME runs the progress to its end: 64 on the bar and 100 % in Text100.
        w.find<QPushButton>("ANIME")->click();
        QCOMPARE(w.find<QLineEdit>("Text100")->text(), QStringLiteral("100 %"));
        QCOMPARE(w.find<QProgressBar>("ProgressBar1")->value(), 64);
    }

    void tabSwitchingKeepsControls()
    {
        Window w;
        w.menu(QStringLiteral("Préréglage 1"));
        // Alphanumeric is chosen after the preset, so the expected state below is preset 1 plus
        // that mode.
        w.click("But_ALPHA_NUM(1)");
        QWidget *frame7 = w.find("Frame7");

        // The Connexion tab hides Frame7 and swaps the two tabs' colours.
        w.click("Label8");
        QVERIFY(!frame7->isVisible());
        QCOMPARE(background(w.find("Label8")), bgrColor(kBgrGreen));
        QCOMPARE(foreground(w.find("Label8")), bgrColor(kBgrBlue));
        QCOMPARE(background(w.find("Label7")), bgrColor(0xC0FFC0));
        QCOMPARE(foreground(w.find("Label7")), bgrColor(0xFFC0C0));
        QVERIFY(w.find("SEL_VITESSE")->isVisible()); // the line format shows on both tabs

        w.click("Label7");
        QVERIFY(frame7->isVisible());
        QCOMPARE(background(w.find("Label7")), bgrColor(kBgrGreen));
        QCOMPARE(w.listText("SEL_PROTO"), QStringLiteral("TANDRIS"));
        QCOMPARE(w.listText("SEL_VITESSE"), QStringLiteral("19200 bauds"));
        QCOMPARE(w.listText("SEL_TIMEVEILLE"), QStringLiteral("2  Secondes "));
        QCOMPARE(w.find<QScrollBar>("HScroll2")->value(), 52);
        QCOMPARE(background(w.find("But_ALPHA_NUM(1)")), bgrColor(kBgrBlue));
        // The controller state must equal the load state with preset 1 and the alphanumeric mode,
        // so switching tabs lost nothing.
        ConfigState expected = ConfigState::atLoad();
        applyPreset1(expected);
        expected.charMode = CharMode::Alphanumeric;
        QCOMPARE(w.controller.state(), expected);
    }

    void widthToggle()
    {
        Window w;
        // Sizes are read back in twips, so the expectations use the design values whatever the
        // screen's pixels per twip.
        auto twipsSize = [&] { return QSize(pixelsToTwips(w.window.width()), pixelsToTwips(w.window.height())); };
        w.click("But_EXTENSION");
        // The first click widens the window to 14370 × 7500 twips, and the second returns it to
        // 6705 wide. The height is 7500 both times.
        QCOMPARE(twipsSize(), QSize(14370, 7500));
        w.click("But_EXTENSION");
        QCOMPARE(twipsSize(), QSize(6705, 7500));

        w.window.resize(twipsToPixels(9000), twipsToPixels(6000)); // any other width narrows
        w.click("But_EXTENSION");
        // From a hand-set size the click also restores the design height of 7500.
        QCOMPARE(twipsSize(), QSize(6705, 7500));
    }

    void widthToggleResizesTheMdiSubWindow()
    {
        Window w;
        QMdiArea area;
        area.resize(1200, 800);
        QMdiSubWindow *sub = area.addSubWindow(&w.window);
        sub->resize(twipsToPixels(6705), twipsToPixels(7000));
        area.show();
        w.click("But_EXTENSION");
        // In an MDI area it is the sub-window that takes the wide size, then the narrow one.
        QCOMPARE(sub->size(), QSize(twipsToPixels(14370), twipsToPixels(7500)));
        w.click("But_EXTENSION");
        QCOMPARE(sub->size(), QSize(twipsToPixels(6705), twipsToPixels(7500)));
        sub->setWidget(nullptr); // the window belongs to the fixture
        // Detaches the window, so area, which is destroyed before w, does not take the fixture's
        // widget with it.
        w.window.setParent(nullptr);
    }

    void resizeTargetIsTheGivenWindow()
    {
        Window w;
        QWidget outer;
        outer.resize(twipsToPixels(6705), twipsToPixels(7000));
        // The resize target receives the toggle's new size, while the panel's own window keeps the
        // size it had.
        w.panel.setResizeTarget(&outer);
        const QSize before = w.window.size();
        // The slot is called directly, so the target is resized without any mouse event.
        w.panel.But_EXTENSION_Click();
        QCOMPARE(outer.size(), QSize(twipsToPixels(14370), twipsToPixels(7500)));
        QCOMPARE(w.window.size(), before);
    }

    void frame8ShowsAllItHolds()
    {
        Window w;
        QWidget *frame8 = w.find("Frame8");
        // Frame8 lies inside Frame7, and each of Frame8's direct children lies inside Frame8.
        QVERIFY(w.find("Frame7")->rect().contains(frame8->geometry()));
        for (QWidget *child : frame8->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(frame8->rect().contains(child->geometry()), qPrintable(child->objectName()));
        QVERIFY(w.find("SEL_TIMEVEILLE")->isVisible());
        QVERIFY(w.find("Check1(6)")->isVisible());
        // And it does not run into the operation labels below it.
        QVERIFY(frame8->geometry().bottom() < w.find("But_LIRE")->geometry().top());
    }

    void userEditsReachTheController()
    {
        Window w;
        w.menu(QStringLiteral("Effacer"));
        auto *speed = w.find<QComboBox>("SEL_VITESSE");
        // setCurrentIndex alone does not emit activated. The panel's update comes through
        // activated, so the test emits it as a user's pick would.
        speed->setCurrentIndex(8);
        emit speed->activated(8); // what a choice in the drop-down list does
        QCOMPARE(w.controller.listIndex(ConfigList::Vitesse), 8);
        auto *f2 = w.find<QComboBox>("SEL_F2");
        f2->setCurrentIndex(2);
        emit f2->activated(2); // a separator row is stored like any other
        QCOMPARE(w.controller.listIndex(ConfigList::F2), 2);

        // A real click on Check1(4) turns on sleep screen 4 in the controller.
        QTest::mouseClick(w.find("Check1(4)"), Qt::LeftButton);
        QVERIFY(w.controller.sleepScreen(4));
        QTest::mouseClick(w.find("Check1(5)"), Qt::LeftButton); // disabled
        QVERIFY(!w.controller.sleepScreen(5));

        // One single step down moves the bar from 55 to 54, shown as -1 °C.
        w.find<QScrollBar>("HScroll2")->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(w.controller.scrollValue(), 54);
        QCOMPARE(w.find<QLabel>("Label6")->text(), QStringLiteral("-1 °C")); // the caption follows the bar

        // A click on Numérique selects that mode: its button turns blue with white text, and
        // Alphanumérique's text turns grey.
        w.click("But_ALPHA_NUM(0)");
        QCOMPARE(w.controller.charMode(), CharMode::Numeric);
        QCOMPARE(background(w.find("But_ALPHA_NUM(0)")), bgrColor(kBgrBlue));
        QCOMPARE(foreground(w.find("But_ALPHA_NUM(0)")), bgrColor(kBgrWhite));
        QCOMPARE(foreground(w.find("But_ALPHA_NUM(1)")), bgrColor(kBgrGrey));
    }

    void readWithNoDisplay()
    {
        Window w;
        // With the display absent, the read fails with the EEPROM message.
        w.hid.display = test::ScriptedHidExchange::Display::Absent;
        w.menu(QStringLiteral("Préréglage 1"));
        QColor duringExchange;
        // Captures But_LIRE's colour during the exchange: green while the read runs, blue again
        // once it ends.
        w.hid.onExchange = [&](test::ScriptedHidExchange::Kind) { duringExchange = background(w.find("But_LIRE")); };
        w.click("But_LIRE");

        QCOMPARE(duringExchange, bgrColor(kBgrGreen));
        QCOMPARE(w.dialogs.messages.size(), 1);
        QCOMPARE(w.dialogs.messages[0].text, QStringLiteral("Paramètres EEPROM non valide ! "));
        QCOMPARE(background(w.find("But_LIRE")), bgrColor(kBgrBlue));
        // Although preset 1 was applied, the failed read leaves the lists cleared: a blank
        // protocol and the default 1200 bauds.
        QCOMPARE(w.listText("SEL_PROTO"), QStringLiteral("       "));
        QCOMPARE(w.listText("SEL_VITESSE"), QStringLiteral("1200 bauds"));
        // Even a failed read takes the progress to 100 % and 64.
        QCOMPARE(w.find<QLineEdit>("Text100")->text(), QStringLiteral("100 %"));
        QCOMPARE(w.find<QProgressBar>("ProgressBar1")->value(), 64);
    }

    // The read blocks the event loop; what the user must see meanwhile is painted all the same:
    // the cleared lists while the display is asked, the values read at the first animation step.
    void listsArePaintedWhileTheReadBlocks()
    {
        Window w;
        w.menu(QStringLiteral("Préréglage 1"));
        // Lets the paints of the preset's values happen before the spy is installed.
        QTest::qWait(20);
        QHash<QObject *, QString> painted; // each list's text at its last paint
        // The static_cast holds because the spy is installed only on the three combo boxes named
        // below.
        PaintSpy spy([&](QObject *o) { painted[o] = static_cast<QComboBox *>(o)->currentText(); });
        const QStringList names{"SEL_PROTO", "SEL_VITESSE", "SEL_TIMEVEILLE"};
        for (const QString &name : names)
            w.find(name)->installEventFilter(&spy);
        // At each moment, each list as last painted and as it stands.
        QHash<QString, QPair<QString, QString>> atExchange, atFirstStep;
        // For each list, records the text it had at its last paint (or "(not painted)") beside its
        // current text. An equal pair means the screen showed the current value.
        auto snapshot = [&](QHash<QString, QPair<QString, QString>> &into) {
            for (const QString &name : names)
                into[name] = {painted.value(w.find(name), QStringLiteral("(not painted)")), w.listText(name)};
        };
        // The canned reply the other read tests use as well.
        w.hid.reply = QByteArray::fromHex("5A 4F 52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01");
        w.hid.onExchange = [&](test::ScriptedHidExchange::Kind) { snapshot(atExchange); };
        // Only the first pause of the read takes a snapshot; later pauses do nothing.
        w.controller.setPauseFunction([&](std::chrono::microseconds) {
            if (atFirstStep.isEmpty())
                snapshot(atFirstStep);
        });
        // Kept to prove the protocol list really changed before the exchange.
        const QString presetProtocol = w.listText(QStringLiteral("SEL_PROTO"));
        w.click("But_LIRE");
        // The protocol list is blank during the exchange, so the tab was cleared before the
        // display was asked.
        QCOMPARE(atExchange.value(QStringLiteral("SEL_PROTO")).second, QStringLiteral("       "));
        QVERIFY(presetProtocol != QStringLiteral("       "));
        for (const QString &name : names) {
            // Painted text equals current text at both moments, so repaints ran while the loop was
            // blocked. At the first step the values already equal the final ones.
            QCOMPARE(atExchange.value(name).first, atExchange.value(name).second);
            QCOMPARE(atFirstStep.value(name).first, atFirstStep.value(name).second);
            QCOMPARE(atFirstStep.value(name).second, w.listText(name));
        }
    }

    void readShowsTheCorrection()
    {
        Window w;
        w.hid.reply = QByteArray::fromHex("5A 4F 52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01");
        w.click("But_LIRE");
        // The read sets the bar to 52, shown as -3 °C. Preset 2 then gives 3 °C, written without a
        // plus sign.
        QCOMPARE(w.find<QScrollBar>("HScroll2")->value(), 52);
        QCOMPARE(w.find<QLabel>("Label6")->text(), QStringLiteral("-3 °C"));
        w.menu(QStringLiteral("Préréglage 2"));
        QCOMPARE(w.find<QLabel>("Label6")->text(), QStringLiteral("3 °C"));
    }

    void programWithNoDisplayShowsTheFailure()
    {
        Window w;
        w.hid.display = test::ScriptedHidExchange::Display::Absent;
        // Programming with the display absent gives one message, Échec in Text100 and an empty
        // bar, and But_PROG turns blue again.
        w.click("But_PROG");
        QCOMPARE(w.dialogs.messages.size(), 1);
        QCOMPARE(w.find<QLineEdit>("Text100")->text(), QStringLiteral("Échec"));
        QCOMPARE(w.find<QProgressBar>("ProgressBar1")->value(), 0);
        QCOMPARE(background(w.find("But_PROG")), bgrColor(kBgrBlue));
    }

    void checkBoxesOnBlueRowsShowTheirSquare()
    {
        Window w;
        // Rows 0, 1 and 3 are checked. Only the odd rows get the blue checks, and Check1(1) is
        // blue at load.
        for (int i : {0, 1, 3}) {
            auto *check = w.find<QCheckBox>(QStringLiteral("Check1(%1)").arg(i));
            QStyleOptionButton option;
            option.initFrom(check);
            // The indicator rectangle comes from the style, so the sampled pixel is the middle of
            // the tick box whatever style is in use.
            const QRect box = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
            const QImage picture = check->grab().toImage();
            // The middle of an unticked box is the system's light square, not the row's colour.
            const QColor middle = picture.pixelColor(box.center());
            // A lightness above 200 tells the light box apart from the blue row behind it.
            QVERIFY2(middle.lightness() > 200, qPrintable(check->objectName() + " " + middle.name()));
            if (i % 2 == 1) {
                // A pixel near the right edge, clear of the box, shows the row's own blue
                // background.
                QCOMPARE(picture.pixelColor(check->width() - 2, check->height() / 2), bgrColor(kBgrBlue));
                QCOMPARE(foreground(check), bgrColor(kBgrWhite));
            }
        }
    }

    void tabReachesLireAndSpaceReads()
    {
        Window w;
        w.hid.reply = QByteArray::fromHex("5A 4F 52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01");
        // The window must be active for Tab key presses to move the focus between its controls.
        QApplication::setActiveWindow(&w.window);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.find("SEL_PROTO")->setFocus();
        QStringList reached;
        // Presses Tab at most 80 times, stopping once But_LIRE has the focus. The bound ends the
        // loop if the chain never reaches it.
        for (int n = 0; n < 80 && QApplication::focusWidget()->objectName() != QLatin1String("But_LIRE"); ++n) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(QApplication::focusWidget(), w.find("But_LIRE"));
        // On its way the focus met the other labels that act as buttons.
        for (const char *name : {"But_ALPHA_NUM(0)", "But_ALPHA_NUM(1)", "But_PROG"})
            QVERIFY2(reached.contains(QLatin1String(name)), name);
        QCOMPARE(w.find<QLabel>("But_LIRE")->frameShape(), QFrame::Box); // it shows that it has the focus

        // Space on the focused label starts one Read exchange, and the read values land in the
        // lists.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(w.hid.exchanges.size(), 1);
        QCOMPARE(w.hid.exchanges[0].kind, test::ScriptedHidExchange::Kind::Read);
        QCOMPARE(w.listText("SEL_PROTO"), QStringLiteral("TANDRIS"));
    }

    void keysActLikeAClick_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::newRow("Connexion tab, Space") << "Label8" << int(Qt::Key_Space);
        QTest::newRow("Afficheur tab, Enter") << "Label7" << int(Qt::Key_Return);
        // Keypad Enter arrives as Key_Enter with KeypadModifier, and it is sent that way below.
        QTest::newRow("Alphanumérique, keypad Enter") << "But_ALPHA_NUM(1)" << int(Qt::Key_Enter);
        QTest::newRow("Numérique, Space") << "But_ALPHA_NUM(0)" << int(Qt::Key_Space);
        QTest::newRow("Programmer, Enter") << "But_PROG" << int(Qt::Key_Return);
        QTest::newRow("Reset, Space") << "But_RESET" << int(Qt::Key_Space);
    }
    void keysActLikeAClick()
    {
        QFETCH(QString, name);
        QFETCH(int, key);
        Window w;
        // Selects the other mode first, so the key's effect shows as a change: Numérique starts
        // from button 1 and every other row from button 0.
        w.controller.But_ALPHA_NUM_Click(name == QLatin1String("But_ALPHA_NUM(0)") ? 1 : 0);
        // Label7 can only be tested from the Connexion tab, so that tab is opened first.
        if (name == QLatin1String("Label7"))
            w.click("Label8");
        QWidget *control = w.find(name);
        QCOMPARE(control->focusPolicy(), Qt::StrongFocus);
        // Key_Enter is sent with KeypadModifier, as a real keypad sends it.
        QTest::keyClick(control, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        if (name == QLatin1String("Label8"))
            QVERIFY(!w.find("Frame7")->isVisible());
        else if (name == QLatin1String("Label7"))
            QVERIFY(w.find("Frame7")->isVisible());
        else if (name == QLatin1String("But_ALPHA_NUM(1)"))
            QCOMPARE(w.controller.charMode(), CharMode::Alphanumeric);
        else if (name == QLatin1String("But_ALPHA_NUM(0)"))
            QCOMPARE(w.controller.charMode(), CharMode::Numeric);
        else
            QCOMPARE(w.hid.exchanges.size(), 1);
        // A key with a modifier is not a click.
        QTest::keyClick(control, Qt::Key_Space, Qt::ControlModifier);
        // For But_PROG and But_RESET the exchange count stays at 1 after Ctrl+Space.
        if (name.startsWith(QLatin1String("But_P")) || name.startsWith(QLatin1String("But_R")))
            QCOMPARE(w.hid.exchanges.size(), 1);
    }

    void extensionArrowPointsTheWayTheWindowWillGo()
    {
        Window w;
        auto *strip = w.find<QPushButton>("But_EXTENSION");
        QVERIFY(strip->isVisible());
        // As wide as it is inside the narrow window's client area, clear of Frame7 and the tabs.
        QVERIFY(strip->geometry().right() < twipsToPixels(6585));
        QVERIFY(!strip->geometry().intersects(w.find("Frame7")->geometry()));
        QVERIFY(!strip->geometry().intersects(w.find("Label8")->geometry()));
        // In the narrow window the arrow points toward widening.
        QVERIFY(w.panel.extensionGrowsRight());
        const QImage narrow = strip->grab().toImage();
        w.click("But_EXTENSION");
        QVERIFY(!w.panel.extensionGrowsRight());
        // The images differ once the window is wide, because the arrow is drawn the other way.
        QVERIFY(strip->grab().toImage() != narrow); // the arrow turned round
        w.click("But_EXTENSION");
        QVERIFY(w.panel.extensionGrowsRight());
        // Widening by hand turns the arrow too, so the direction follows the width rather than the
        // number of clicks.
        w.window.resize(twipsToPixels(14370), twipsToPixels(7500)); // widened by hand
        QVERIFY(!w.panel.extensionGrowsRight());
    }

    void programShowsTheCorrection()
    {
        Window w;
        w.menu(QStringLiteral("Préréglage 1"));
        w.click("But_PROG");
        // Preset 1's correction of 52 shows as -3 °C after programming.
        QCOMPARE(w.find<QLabel>("Label6")->text(), QStringLiteral("-3 °C"));
        // After programming, Label9 and Label10 show two hex values; both read 00 at load.
        QCOMPARE(w.find<QLabel>("Label9")->text(), QStringLiteral("FF"));
        QCOMPARE(w.find<QLabel>("Label10")->text(), QStringLiteral("D0"));
        QCOMPARE(w.hid.exchanges.size(), 1);
        // Each exchange records the texts it showed. Programming and reset start with different
        // first fields.
        QCOMPARE(w.hid.exchanges[0].shown[0], QStringLiteral("10"));
        QCOMPARE(background(w.find("But_PROG")), bgrColor(kBgrBlue));

        w.click("But_RESET");
        QCOMPARE(w.hid.exchanges.size(), 2);
        QCOMPARE(w.hid.exchanges[1].shown[0], QStringLiteral("45"));
    }

    void programWithoutAnswerReadsWhenAsked()
    {
        // The record left and no answer came: "Oui" reads the display, and the tab shows it.
        Window w;
        w.hid.reply = QByteArray::fromHex("5A 4F 52 01 11 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01");
        // Writes meet a silent display and reads a present one, so programming gets no answer and
        // the follow-up read succeeds.
        w.hid.onExchange = [&w](test::ScriptedHidExchange::Kind kind) {
            w.hid.display = kind == test::ScriptedHidExchange::Kind::Write ? test::ScriptedHidExchange::Display::Silent
                                                                            : test::ScriptedHidExchange::Display::Present;
        };
        // The one scripted answer is Yes to the question about reading the configuration again.
        w.dialogs.scriptedAnswers = {Dialogs::Answer::Yes};
        w.menu(QStringLiteral("Préréglage 2"));
        w.click("But_PROG");
        QCOMPARE(w.dialogs.messages.size(), 1);
        QVERIFY(w.dialogs.messages[0].text.contains(QStringLiteral("Relire sa configuration maintenant (Lire) ?")));
        // Two exchanges happen: the write, then the read that the Yes started.
        QCOMPARE(w.hid.exchanges.size(), 2);
        QCOMPARE(w.listText("SEL_ADR").trimmed(), QStringLiteral("17"));
        QCOMPARE(background(w.find("But_PROG")), bgrColor(kBgrBlue));
        QCOMPARE(background(w.find("But_LIRE")), bgrColor(kBgrBlue));
        QCOMPARE(w.find<QLineEdit>("Text100")->text(), QStringLiteral("100 %"));
    }

    void configurationFilesFromTheMenu()
    {
        Window w;
        QTemporaryDir dir;
        const QString path = dir.filePath("quai2.cfg");
        // The display read: ZOR then preset 1's bytes.
        w.hid.reply = QByteArray::fromHex("5A4F5201010101040101010101010500151C1F230AFFD001");
        w.click("But_LIRE");
        QCOMPARE(w.listText("SEL_VITESSE"), QStringLiteral("19200 bauds"));

        // The fake dialogs hand this path to the next file dialog.
        w.dialogs.scriptedFiles = {path};
        w.menu(QStringLiteral("Enregistrer la configuration…"));
        // The fake records each dialog's kind and title. The save dialog must ask for the cfg
        // suffix.
        QCOMPARE(w.dialogs.fileDialogs.last(), QStringLiteral("save:Enregistrer la configuration"));
        QCOMPARE(w.dialogs.saveSuffixes.last(), QStringLiteral("cfg"));
        ConfigFile::ReadResult saved = ConfigFile::read(path);
        QVERIFY2(saved.ok(), qPrintable(saved.message));
        // The file read back must equal the controller's state, so saving loses nothing.
        QCOMPARE(*saved.state, w.controller.state());

        ConfigState other = *saved.state;
        // Two changes, speed index 3 and sleep screen 0, account for the 2 differences reported
        // after loading.
        other[ConfigList::Vitesse] = 3;
        other.sleepScreen[0] = true;
        QVERIFY(ConfigFile::write(path, other));
        // Kept to show that loading the file starts no exchange.
        const qsizetype exchanges = w.hid.exchanges.size();
        w.dialogs.scriptedFiles = {path};
        w.menu(QStringLiteral("Charger une configuration…"));
        QCOMPARE(w.listText("SEL_VITESSE"), QStringLiteral("9600 bauds"));
        QVERIFY(w.find<QCheckBox>("Check1(0)")->isChecked());
        QCOMPARE(w.hid.exchanges.size(), exchanges); // loading programs nothing
        // The controls that differ from the display are framed; the others are not.
        QVERIFY(w.panel.differenceMark("SEL_VITESSE")->isVisible());
        QVERIFY(w.panel.differenceMark("Check1(0)")->isVisible());
        // Marks are named DIFF_ plus the control's name. A control that never differed has no
        // mark, so differenceMark returns null for it.
        QCOMPARE(w.panel.differenceMark("SEL_VITESSE")->objectName(), QStringLiteral("DIFF_SEL_VITESSE"));
        QVERIFY(!w.panel.differenceMark("SEL_PROTO"));
        QVERIFY(w.dialogs.messages.last().text.startsWith(QStringLiteral("2 différences")));

        // Choosing the display's speed again takes its frame away; a clear ends the comparison.
        auto *speed = w.find<QComboBox>("SEL_VITESSE");
        // Index 4 is the display's 19200 bauds. Picking it again hides that mark but keeps it.
        speed->setCurrentIndex(4);
        emit speed->activated(4);
        QVERIFY(!w.panel.differenceMark("SEL_VITESSE")->isVisible());
        QVERIFY(w.panel.differenceMark("Check1(0)")->isVisible());
        // Effacer ends the comparison and hides the mark that remained.
        w.menu(QStringLiteral("Effacer"));
        QVERIFY(!w.panel.differenceMark("Check1(0)")->isVisible());

        // Comparing frames what the file would change and leaves the tab as the display is.
        w.click("But_LIRE");
        w.dialogs.scriptedFiles = {path};
        // Comparing marks what the file would change without loading it, so the speed list still
        // shows the display's value.
        w.menu(QStringLiteral("Comparer avec un fichier…"));
        QCOMPARE(w.listText("SEL_VITESSE"), QStringLiteral("19200 bauds"));
        QVERIFY(w.panel.differenceMark("SEL_VITESSE")->isVisible());
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test, with
// each _data slot feeding the slot of the same name.
QTEST_MAIN(TstConfigPanel)
#include "tst_config_panel.moc"
