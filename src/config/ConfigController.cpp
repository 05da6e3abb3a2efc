/*
 * Holds the display tab's configuration state and turns every change into a signal through a few
 * private setters, each of which also refreshes any comparison in progress. Read, program and
 * reset run synchronously: beginOperation marks the controller busy, the HidExchange report cells
 * are filled and exchanged, then endOperation plays the progress animation or endWrite reports the
 * failure. Every question and warning goes through Dialogs, so a caller such as the command line
 * can answer them silently. Configuration files are read into a ConfigState and either applied to
 * the tab or compared with m_lastRead, the tab as the last valid read left it.
 */
#include "config/ConfigController.h"

#include "hid/HidExchange.h"
#include "platform/Colors.h"
#include "platform/Dialogs.h"
#include "platform/Hex.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QDir>

namespace velor {

namespace {

// Used as both the text and the title of the invalid-record box.
const QString kInvalidRecordText = QStringLiteral("Paramètres EEPROM non valide ! ");
const QString kRejectedTitle = QStringLiteral("Paramètres EEPROM hors limites");
const QString kFailedProgress = QStringLiteral("Échec");

// The order in which a preset's lists are set; each setList emits, so the view gets the changes in
// this order, and kPresetTailOrder's lists follow after the sleep screens and the scroll value.
constexpr ConfigList kPresetOrder[] = {
    ConfigList::Proto, ConfigList::Adr, ConfigList::Rep,  ConfigList::Inter, ConfigList::Vitesse,
    ConfigList::NbrBit, ConfigList::Parite, ConfigList::Stop, ConfigList::F1, ConfigList::F2,
    ConfigList::F3,    ConfigList::F4,
};
constexpr ConfigList kPresetTailOrder[] = {ConfigList::Conf, ConfigList::Sauve, ConfigList::Presen,
                                           ConfigList::Timeout, ConfigList::TimeVeille};
constexpr ConfigList kFormats[] = {ConfigList::F1, ConfigList::F2, ConfigList::F3, ConfigList::F4};

// Visits lists by index from Proto to Timeout, so it relies on those lists being consecutive in
// configListAt's order.
void forEachRecordList(auto &&f)
{
    // Protocol .. timeout: the record's byte order.
    for (int i = configListIndex(ConfigList::Proto); i <= configListIndex(ConfigList::Timeout); ++i)
        f(configListAt(i));
}

} // namespace

ConfigController::ConfigController(HidExchange &hid, Dialogs &dialogs, QObject *parent)
    : QObject(parent), m_hid(hid), m_dialogs(dialogs), m_pause(blockingPause)
    // Configuration files start in the documents folder, as the button files do.
    , m_fileDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
{
    // All three action labels start blue; beginOperation turns the running one green.
    m_actionColour.fill(kBgrBlue);
}

void ConfigController::setPauseFunction(PauseFunction pause)
{
    // A null function would leave the animation nothing to call, so it falls back to the real
    // blocking pause.
    m_pause = pause ? std::move(pause) : PauseFunction(blockingPause);
}

bool ConfigController::sleepScreen(int i) const
{
    // Indexes out of range read as unticked rather than reading past the array.
    return i >= 0 && i < kSleepScreenCount && m_state.sleepScreen[std::size_t(i)];
}

quint32 ConfigController::actionColour(ConfigAction action) const
{
    // No range check: action must be one of the three ConfigAction values the array is sized for.
    return m_actionColour[std::size_t(action)];
}

// --- the visible changes --------------------------------------------------------------------

void ConfigController::setList(ConfigList list, int index)
{
    // The private setters do not validate; the public edit methods check ranges before calling
    // them.
    m_state[list] = index;
    emit listIndexChanged(list, index);
    // Every change recomputes the comparison, so the differences shown follow the tab as it is
    // edited.
    refreshComparison();
}

void ConfigController::setCharMode(CharMode mode)
{
    m_state.charMode = mode;
    emit charModeChanged(mode);
    refreshComparison();
}

void ConfigController::setSleep(int i, bool ticked)
{
    m_state.sleepScreen[std::size_t(i)] = ticked;
    emit sleepScreenChanged(i, ticked);
    refreshComparison();
}

void ConfigController::setScroll(int value)
{
    m_state.scroll = value;
    emit scrollValueChanged(value);
    refreshComparison();
    // The caption says what the bar holds, whoever moved it.
    setLabel6(correctionCaption(value));
}

void ConfigController::setLabel6(const QString &text)
{
    // Unchanged text emits nothing.
    if (m_label6 == text)
        return;
    m_label6 = text;
    emit label6Changed(m_label6);
}

void ConfigController::setActionColour(ConfigAction action, quint32 bgr)
{
    m_actionColour[std::size_t(action)] = bgr;
    emit actionColourChanged(action, bgr);
}

void ConfigController::setQuitVisible(bool visible)
{
    m_quitVisible = visible;
    emit quitButtonVisibleChanged(visible);
}

void ConfigController::setProgress(int value)
{
    m_progress = value;
    emit progressChanged(value);
}

void ConfigController::setText100(const QString &text)
{
    m_text100 = text;
    emit text100Changed(text);
}

// --- edits by the user ----------------------------------------------------------------------

void ConfigController::setListIndex(ConfigList list, int index)
{
    // Indexes outside the list's entries are dropped without a signal.
    if (index >= 0 && index < configListEntries(list).size())
        setList(list, index);
}

void ConfigController::setLineFormat(const LineFormat &format)
{
    // Works on a copy so only the lists whose index actually changes emit; a format that differs
    // only in speed emits one signal.
    ConfigState chosen = m_state;
    chosen.setLineFormat(format);
    for (ConfigList list : {ConfigList::Vitesse, ConfigList::Parite, ConfigList::NbrBit, ConfigList::Stop})
        if (chosen[list] != m_state[list])
            setList(list, chosen[list]);
}

void ConfigController::setSleepScreen(int i, bool ticked)
{
    if (i >= 0 && i < kSleepScreenCount)
        setSleep(i, ticked);
}

void ConfigController::setScrollValue(int value)
{
    if (value >= kScrollMin && value <= kScrollMax)
        setScroll(value);
}

void ConfigController::But_ALPHA_NUM_Click(int index)
{
    // Index 0 chooses numeric and 1 alphanumeric; any other index is ignored.
    if (index == 0)
        setCharMode(CharMode::Numeric);
    else if (index == 1)
        setCharMode(CharMode::Alphanumeric);
}

// --- clear and presets ----------------------------------------------------------------------

void ConfigController::RAZ_CONF_Click()
{
    // The comparison ends first, so the setters below do not recompute it field by field.
    endComparison();
    const ConfigState c = ConfigState::cleared();
    forEachRecordList([&](ConfigList l) { setList(l, c[l]); });
    setCharMode(CharMode::Neither);
    for (ConfigList f : kFormats)
        setList(f, c[f]);
    // Clearing unticks every sleep screen; applyDecoded relies on this, since it only ticks the
    // set bits.
    for (int i = 0; i < kSleepScreenCount; ++i)
        setSleep(i, false);
    setScroll(c.scroll);
    setList(ConfigList::TimeVeille, c[ConfigList::TimeVeille]);
    // Asks the view to repaint now, because a read calls this clear just before blocking on the
    // exchange.
    emit changesToShow();
}

void ConfigController::applyPreset(const ConfigState &p)
{
    endComparison();
    for (ConfigList l : kPresetOrder)
        setList(l, p[l]);
    for (int i = 0; i < kSleepScreenCount; ++i)
        setSleep(i, p.sleepScreen[std::size_t(i)]);
    setScroll(p.scroll);
    for (ConfigList l : kPresetTailOrder)
        setList(l, p[l]);
}

void ConfigController::INIT_CONF1_Click()
{
    // The preset starts from the current state, so fields applyPreset1 leaves alone are set back
    // to their present values.
    ConfigState p = m_state;
    applyPreset1(p);
    applyPreset(p);
}

void ConfigController::INIT_CONF2_Click()
{
    ConfigState p = m_state;
    applyPreset2(p);
    applyPreset(p);
}

// --- read, program, reset -------------------------------------------------------------------

void ConfigController::beginOperation(ConfigAction action)
{
    // m_busy stays true until endOperation or endWrite clears it; the click handlers return early
    // meanwhile.
    m_busy = true;
    setActionColour(action, kBgrGreen);
    setQuitVisible(false);
    setProgress(1);
}

void ConfigController::endOperation(ConfigAction action)
{
    // The animation runs before the label turns blue again, so the green lasts as long as the
    // progress bar runs.
    ANIME_Click();
    setActionColour(action, kBgrBlue);
    m_busy = false;
}

void ConfigController::endWrite(ConfigAction action, const QString &title, const QString &failed,
                                const QString &done, bool offerReadBack)
{
    // The exchange just made by but_WR_HID_Click decides between the animation and the warning.
    const ExchangeResult result = m_hid.lastExchange();
    if (result.reachedDisplay()) {
        endOperation(action);
        emit statusMessage(done);
        return;
    }
    // No display took the report: the bar does not run to "100 %".
    setProgress(0);
    setText100(kFailedProgress);
    setQuitVisible(true);
    // Only a program passes offerReadBack; a reset always gets the plain warning.
    if (offerReadBack && result.outcomeUnknown()) {
        // The record left: the display may hold it, whole or in part, though it did not answer.
        const Dialogs::Answer answer = m_dialogs.messageBox(
            failed + QLatin1Char('\n') + result.reason
                + QStringLiteral("\nÉtat de l'afficheur inconnu : il a pu garder tout ou partie de la nouvelle "
                                 "configuration.\nRelire sa configuration maintenant (Lire) ?"),
            title, Dialogs::Icon::Question, Dialogs::Buttons::YesNo);
        setActionColour(action, kBgrBlue);
        // Busy is cleared before the offered read, otherwise But_LIRE_Click would refuse it
        // through its own guard.
        m_busy = false;
        if (answer == Dialogs::Answer::Yes) {
            m_hid.rediscover();
            But_LIRE_Click();
        }
        return;
    }
    m_dialogs.messageBox(failed + QLatin1Char('\n') + result.reason, title, Dialogs::Icon::Warning,
                         Dialogs::Buttons::Ok);
    setActionColour(action, kBgrBlue);
    m_busy = false;
}

void ConfigController::applyDecoded(const ConfigState &d)
{
    forEachRecordList([&](ConfigList l) { setList(l, d[l]); });
    setCharMode(d.charMode);
    for (ConfigList f : kFormats)
        setList(f, d[f]);
    // Only set bits tick a box; the others stay as the clear left them.
    for (int i = 0; i < kSleepScreenCount; ++i)
        if (d.sleepScreen[std::size_t(i)])
            setSleep(i, true);
    setScroll(d.scroll);
    setList(ConfigList::TimeVeille, d[ConfigList::TimeVeille]);
}

void ConfigController::But_LIRE_Click()
{
    // The exchange and the animation block; a second operation must not start inside them.
    if (m_busy)
        return;
    beginOperation(ConfigAction::Lire);
    // The tab is cleared first, so an invalid read leaves cleared fields, and the sleep bits left
    // unset by applyDecoded stay unticked.
    RAZ_CONF_Click();
    m_hid.setByte(0, ConfigCommand::kRead);
    m_hid.but_RD_HID_Click();

    // The record is copied out of the HID cells from index 0, kRecordLength bytes in all.
    QByteArray bytes(kRecordLength, '\0');
    for (int i = 0; i < kRecordLength; ++i)
        bytes[i] = char(m_hid.byte(i));
    const DecodedRecord record = decodeRecord(bytes);
    // The last read is dropped before decoding, so an invalid record leaves nothing to compare
    // files against.
    m_lastRead.reset();
    if (record.valid) {
        applyDecoded(record.state);
        // m_lastRead is the tab as the setters left it after applying the record, not the decoded
        // state itself.
        m_lastRead = m_state;
        // Fields out of range still give a valid read; they are only listed in a warning.
        if (!record.rejected.isEmpty())
            m_dialogs.messageBox(rejectedFieldsMessage(record.rejected), kRejectedTitle,
                                 Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
    } else {
        m_dialogs.messageBox(kInvalidRecordText, kInvalidRecordText, Dialogs::Icon::Critical,
                             Dialogs::Buttons::Ok);
    }
    endOperation(ConfigAction::Lire);
}

void ConfigController::But_PROG_Click()
{
    if (m_busy)
        return;
    beginOperation(ConfigAction::Prog);

    const QByteArray record = recordToWrite(m_state);
    // put writes record byte k into cell kWriteCellOffset + k, as two hex digits where
    // recordByteHasTwoDigits says so; bytes 0 to 20 go first, the correction word and the last
    // byte after the labels are updated.
    constexpr int kCorrectionHigh = 21; // record bytes 21, 22: the correction word
    auto put = [this, &record](int k) {
        m_hid.setByte(kWriteCellOffset + k, quint8(record[k]),
                      recordByteHasTwoDigits(k) ? CellForm::TwoDigits : CellForm::Bare);
    };
    for (int k = 0; k < kCorrectionHigh; ++k)
        put(k);

    setLabel6(correctionCaption(m_state.scroll));
    // Labels 9 and 10 show the high and low correction bytes as two hex digits each.
    const TemperatureBytes t = temperatureBytes(m_state.scroll);
    m_label9 = hex::twoDigits(t.high);
    emit label9Changed(m_label9);
    m_label10 = hex::twoDigits(t.low);
    emit label10Changed(m_label10);
    put(kCorrectionHigh);
    put(kCorrectionHigh + 1);
    // The record's last byte is placed after the correction word.
    put(kRecordLength - 1);

    // The command byte goes into cell 0 only after all the data cells are filled.
    m_hid.setByte(0, ConfigCommand::kWrite);
    m_hid.but_WR_HID_Click();
    endWrite(ConfigAction::Prog, QStringLiteral("Programmer la configuration du VELOR"),
             QStringLiteral("La programmation de la configuration a échoué."),
             QStringLiteral("Configuration programmée : l'afficheur a répondu."), true);
}

void ConfigController::But_RESET_Click()
{
    if (m_busy)
        return;
    beginOperation(ConfigAction::Reset);
    // A reset sends only the command byte; the data cells keep whatever they held.
    m_hid.setByte(0, ConfigCommand::kReset);
    m_hid.but_WR_HID_Click();
    endWrite(ConfigAction::Reset, QStringLiteral("Reset"), QStringLiteral("Le reset de l'afficheur a échoué."),
             QStringLiteral("Reset envoyé : l'afficheur a répondu."));
}

// --- configuration files ---------------------------------------------------------------------

void ConfigController::applyWhole(const ConfigState &s)
{
    // Each field of the file is applied through the setter of its kind, in ConfigField::all()'s
    // order.
    for (const ConfigField &f : ConfigField::all()) {
        switch (f.kind) {
        case ConfigField::Kind::List: setList(f.list, s[f.list]); break;
        case ConfigField::Kind::CharMode: setCharMode(s.charMode); break;
        case ConfigField::Kind::SleepScreen: setSleep(f.sleepScreen, s.sleepScreen[std::size_t(f.sleepScreen)]); break;
        case ConfigField::Kind::Scroll: setScroll(s.scroll); break;
        }
    }
}

void ConfigController::chooseDirectory(const QString &path)
{
    // Keeps only the folder of the chosen file, where the next dialog opens.
    m_fileDir = QFileInfo(path).absolutePath();
}

bool ConfigController::saveConfigFile(const QString &path)
{
    const SafeFile::Result r = ConfigFile::write(path, m_state);
    if (!r) {
        // r.reason goes as the box's last argument, a detail beside the main message.
        m_dialogs.messageBox(QStringLiteral("La configuration n'a pas été enregistrée dans %1.").arg(QDir::toNativeSeparators(path)),
                             QStringLiteral("Enregistrer la configuration"), Dialogs::Icon::Warning,
                             Dialogs::Buttons::Ok, r.reason);
        return false;
    }
    emit statusMessage(QStringLiteral("Configuration enregistrée dans %1.").arg(QFileInfo(path).fileName()));
    return true;
}

std::optional<ConfigState> ConfigController::readFileOrSay(const QString &path, const QString &title)
{
    const ConfigFile::ReadResult r = ConfigFile::read(path);
    // A file that cannot be read changes nothing; the box names the file and the reader's message.
    if (!r.ok()) {
        m_dialogs.messageBox(QStringLiteral("%1 n'est pas une configuration lisible : rien n'a changé.\n%2")
                                 .arg(QFileInfo(path).fileName(), r.message),
                             title, Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        return std::nullopt;
    }
    return r.state;
}

bool ConfigController::loadConfigFile(const QString &path)
{
    // Loading is refused during an operation; comparing has no such guard.
    if (m_busy)
        return false;
    const std::optional<ConfigState> file = readFileOrSay(path, QStringLiteral("Charger une configuration"));
    if (!file)
        return false;
    // The old comparison ends before applying, so the setters do not recompute it field by field.
    endComparison();
    applyWhole(*file);
    emit statusMessage(QStringLiteral("Configuration chargée de %1 : elle n'est pas programmée.")
                           .arg(QFileInfo(path).fileName()));
    // With a display read, the loaded tab is compared with it; nullopt means the tab itself is
    // compared.
    if (m_lastRead) {
        startComparison(std::nullopt);
        m_dialogs.messageBox(differencesMessage(m_differences), QStringLiteral("Charger une configuration"),
                             Dialogs::Icon::Information, Dialogs::Buttons::Ok);
    }
    return true;
}

bool ConfigController::compareConfigFile(const QString &path)
{
    const QString title = QStringLiteral("Comparer avec un fichier");
    // Without a valid read there is nothing to compare with, so the file is not even opened.
    if (!m_lastRead) {
        m_dialogs.messageBox(QStringLiteral("Aucune configuration lue à comparer : lisez d'abord l'afficheur (Lire)."),
                             title, Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        return false;
    }
    const std::optional<ConfigState> file = readFileOrSay(path, title);
    if (!file)
        return false;
    startComparison(file);
    m_dialogs.messageBox(differencesMessage(m_differences), title, Dialogs::Icon::Information, Dialogs::Buttons::Ok);
    return true;
}

void ConfigController::saveConfigFileAsk()
{
    const QString path = m_dialogs.saveFileName(QStringLiteral("Enregistrer la configuration"), ConfigFile::filter(),
                                                m_fileDir, ConfigFile::suffix());
    // An empty path is a cancelled dialog: nothing is saved and the folder stays as it was.
    if (path.isEmpty())
        return;
    chooseDirectory(path);
    saveConfigFile(path);
}

QString ConfigController::askFileToOpen(const QString &title)
{
    const QString path = m_dialogs.openFileName(title, ConfigFile::filter(), m_fileDir);
    if (!path.isEmpty())
        chooseDirectory(path);
    return path;
}

void ConfigController::loadConfigFileAsk()
{
    if (const QString path = askFileToOpen(QStringLiteral("Charger une configuration")); !path.isEmpty())
        loadConfigFile(path);
}

void ConfigController::compareConfigFileAsk()
{
    if (const QString path = askFileToOpen(QStringLiteral("Comparer avec un fichier")); !path.isEmpty())
        compareConfigFile(path);
}

void ConfigController::startComparison(std::optional<ConfigState> file)
{
    m_comparing = true;
    m_compareFile = std::move(file);
    // value_or(m_state): with no file the tab's current state is compared with the last read;
    // callers must have checked m_lastRead, which is dereferenced here.
    m_differences = compareConfigs(m_compareFile.value_or(m_state), *m_lastRead);
    emit differencesChanged(m_differences);
}

void ConfigController::refreshComparison()
{
    // The m_lastRead check guards the dereference below.
    if (!m_comparing || !m_lastRead)
        return;
    QList<ConfigDifference> now = compareConfigs(m_compareFile.value_or(m_state), *m_lastRead);
    // Identical differences emit nothing, so an edit that leaves the comparison unchanged does not
    // repaint it.
    if (now == m_differences)
        return;
    m_differences = std::move(now);
    emit differencesChanged(m_differences);
}

void ConfigController::endComparison()
{
    // Ending when no comparison is shown emits nothing.
    if (!m_comparing)
        return;
    m_comparing = false;
    m_compareFile.reset();
    m_differences.clear();
    emit differencesChanged(m_differences);
}

void ConfigController::ANIME_Click()
{
    // Counts 1 to kAnimationSteps; with 64 steps the text reads 1%, 3%, ... 100% (2 * 100 / 64 = 3
    // in integer division), and 64 pauses of 1.9 ms take about 122 ms before the half-second final
    // pause.
    m_animationCounter = 1;
    while (m_animationCounter <= kAnimationSteps) {
        setProgress(m_animationCounter);
        setText100(QString::number(m_animationCounter * 100 / kAnimationSteps) + QLatin1Char('%'));
        m_pause(kStepPause);
        ++m_animationCounter;
    }
    m_pause(kFinalPause);
    // The last text has a space before the percent sign, unlike the step texts.
    setText100(QStringLiteral("100 %"));
    setQuitVisible(true);
}

} // namespace velor
