/*
 * Places the HID test controls straight on the CONNEXION window at fixed twip positions, and keeps
 * them in step with a HidChannel. build creates the report boxes, the exchange, quit and detection
 * buttons, Label4, the HID_CONEC label and the lstResults list, and forwards edits and clicks to
 * the channel's handlers. connectChannel then mirrors the channel's cell, Label4, caption and log
 * signals back into those controls. The list reads the channel's own lines through HidLogModel,
 * which announces new rows only when scheduleLogFollow's deferred call runs. A burst of logged
 * lines therefore costs the view one sync, one selection and one scroll.
 */
#include "app/HidPanel.h"

#include "app/KeyActivation.h"
#include "app/ViewHelpers.h"

#include "hid/HidChannel.h"
#include "platform/QtColors.h"
#include "platform/Twips.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractListModel>
#include <QListView>
#include <QPushButton>
#include <QTimer>

namespace velor {

namespace {

// The test area sits right of the narrow window's edge (6705 twips); all in twips.
constexpr int kGridLeft = 6840;
constexpr int kGridTop = 120;
constexpr int kCellWidth = 600;
constexpr int kCellHeight = 300;
// Eight cells to a row gives a grid 8 × 600 = 4800 twips wide; every later width and position is
// measured from it.
constexpr int kGridWidth = 8 * kCellWidth;
constexpr int kButtonHeight = 375;
// The button row sits 90 twips below eight rows of cells: 120 + 8 × 300 + 90 = 2610 twips.
constexpr int kButtonRowTop = kGridTop + 8 * kCellHeight + 90;
constexpr int kButtonWidth = 1200;
// Each following row stacks on the one above with a gap: quit at 2610 + 375 + 90 = 3075, Label4 at
// 3075 + 375 + 60 = 3510, and the log at 3510 + 300 + 60 = 3870.
constexpr int kQuitTop = kButtonRowTop + kButtonHeight + 90;
constexpr int kLabel4Top = kQuitTop + kButtonHeight + 60;
constexpr int kLogTop = kLabel4Top + kCellHeight + 60;
constexpr int kLogHeight = 3000;
// Detection controls in a column right of the grid.
constexpr int kSideLeft = kGridLeft + kGridWidth + 180;
constexpr int kSideWidth = 2280;


QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QString &tip = QString())
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    return b;
}

void paintBackground(QWidget *w, quint32 bgr)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, bgrColor(bgr));
    w->setPalette(p);
    // Without auto-fill a label paints no background, so the palette's Window colour would not
    // show.
    w->setAutoFillBackground(true);
}

} // namespace

// The channel's log as the list's model: the lines live once, in the channel. The view learns of
// new lines in batches (sync), since each announcement costs it a pass over its rows.
class HidLogModel : public QAbstractListModel {
public:
    // m_lines refers to the channel's list. m_count is how many of those lines the view has been
    // told about, so lines appended between syncs stay unseen until sync runs.
    HidLogModel(const QStringList &lines, QObject *parent) : QAbstractListModel(parent), m_lines(lines)
    {
        m_count = int(lines.size());
    }
    // A flat list: only the invisible root has rows.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_count; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Both m_count and the list's real size are checked. A list that has shrunk before
        // cleared() runs can leave m_count larger than the number of lines that still exist.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_count || index.row() >= m_lines.size())
            return QVariant();
        return m_lines[index.row()];
    }
    // Announces growth only. All lines appended since the last call become rows m_count..total-1
    // in one insertion; for example, with 10 rows shown and 310 lines, rows 10..309 are inserted
    // at once.
    void sync()
    {
        const int total = int(m_lines.size());
        // Equal or fewer lines announce nothing; emptying is handled by cleared().
        if (total <= m_count)
            return;
        beginInsertRows(QModelIndex(), m_count, total - 1);
        m_count = total;
        endInsertRows();
    }
    // Drops every row with a reset. Lines logged afterwards come back through sync, counted from
    // zero.
    void cleared()
    {
        beginResetModel();
        m_count = 0;
        endResetModel();
    }

private:
    // A reference to the channel's list, so the channel must outlive this model, which is a child
    // of the list view.
    const QStringList &m_lines;
    int m_count = 0;
};

// Parented to the window, so the panel is deleted with it; the channel must outlive both.
HidPanel::HidPanel(QWidget *connexionWindow, HidChannel &channel)
    : QObject(connexionWindow)
    , m_channel(channel)
{
    setObjectName(QStringLiteral("HidPanel"));
    // build must come first, because connectChannel uses m_log, m_logModel and m_hidConec as
    // receivers and contexts.
    build(connexionWindow);
    connectChannel();
}

void HidPanel::build(QWidget *window)
{
    for (int i = 0; i < HidChannel::kCellCount; ++i) {
        auto *box = new QLineEdit(window);
        box->setObjectName(QStringLiteral("Text1(%1)").arg(i));
        box->setMaxLength(2);
        box->setAlignment(Qt::AlignCenter);
        // Each box starts from the channel's current text, so a panel built on a channel already
        // in use shows its state.
        box->setText(m_channel.cellText(i));
        // Only data cells go in the grid, at column i % 8 and row i / 8; for example, cell 19
        // lands at column 3, row 2. The fill cell is placed later, among the buttons.
        if (i < HidChannel::kDataCells)
            place(box, kGridLeft + (i % 8) * kCellWidth, kGridTop + (i / 8) * kCellHeight, kCellWidth, kCellHeight);
        m_cells[size_t(i)] = box;
        box->setAccessibleName(i < HidChannel::kDataCells ? QStringLiteral("Octet %1 du rapport").arg(i)
                                                          : QStringLiteral("Valeur de remplissage"));
        // textEdited fires only for user edits, not for setText. Mirroring the channel into a box
        // therefore does not echo back into editCell.
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString &text) { m_channel.editCell(i, text); });
    }

    // Below the grid: read, clear, the fill value, write.
    m_read = button(window, "but_RD_HID", QStringLiteral("Lire "), QStringLiteral("Lecture EEPROM du panneau."));
    m_clear = button(window, "but_CLEAR_HID", QStringLiteral("efface"));
    m_write = button(window, "but_WR_HID", QStringLiteral("Envoi"),
                     QStringLiteral("Envoi des paramètres couleur au panneau."));
    // Spreads read, clear, the fill cell and write across the grid's width: (4800 − 3 × 1200 −
    // 600) / 3 = 200 twips between neighbours.
    const int gap = (kGridWidth - 3 * kButtonWidth - kCellWidth) / 3;
    place(m_read, kGridLeft, kButtonRowTop, kButtonWidth, kButtonHeight);
    place(m_clear, kGridLeft + kButtonWidth + gap, kButtonRowTop, kButtonWidth, kButtonHeight);
    // Centred vertically on the button row, (375 − 300) / 2 = 37 twips below its top.
    place(m_cells[HidChannel::kFillCell], kGridLeft + 2 * (kButtonWidth + gap), kButtonRowTop + (kButtonHeight - kCellHeight) / 2,
          kCellWidth, kCellHeight);
    place(m_write, kGridLeft + kGridWidth - kButtonWidth, kButtonRowTop, kButtonWidth, kButtonHeight);

    // Beside "Lire" of the configuration: each says what it reads, clears or sends.
    m_read->setAccessibleName(QStringLiteral("Lire le rapport HID"));
    m_clear->setAccessibleName(QStringLiteral("Effacer le rapport HID"));
    m_write->setAccessibleName(QStringLiteral("Envoyer le rapport HID"));

    m_quit = button(window, "Command1", QStringLiteral("Quitter"));
    place(m_quit, kGridLeft, kQuitTop, kGridWidth, kButtonHeight);

    m_label4 = new QLabel(window);
    m_label4->setObjectName(QStringLiteral("Label4"));
    m_label4->setAlignment(Qt::AlignCenter);
    place(m_label4, kGridLeft, kLabel4Top, kGridWidth, kCellHeight);
    showLabel4(m_channel.label4Caption(), m_channel.label4Color());

    m_log = new QListView(window);
    m_log->setObjectName(QStringLiteral("lstResults"));
    m_log->setUniformItemSizes(true);
    m_log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model is a child of the list view and reads the channel's list directly, without copying
    // the lines.
    m_logModel = new HidLogModel(m_channel.lstResults(), m_log);
    m_log->setModel(m_logModel);
    m_log->setAccessibleName(QStringLiteral("Journal de la liaison USB HID"));
    // Watching the list's Show event lets lines logged while it was hidden be synced and scrolled
    // to when it appears.
    m_log->installEventFilter(this);
    place(m_log, kGridLeft, kLogTop, kGridWidth, kLogHeight);

    m_detect = button(window, "DETECT_HID", QStringLiteral("Détection HID"),
                      QStringLiteral("Recherche des ports COMs disponibles et d'une horloge connectée."));
    place(m_detect, kSideLeft, kGridTop, kSideWidth, kButtonHeight);

    m_hidConec = new QLabel(m_channel.hidConecCaption(), window);
    m_hidConec->setObjectName(QStringLiteral("HID_CONEC"));
    m_hidConec->setToolTip(QStringLiteral("Indique si un velor est connecté. (utiliser le bouton \"rafraîchir\")"));
    m_hidConec->setWordWrap(true);
    m_hidConec->setAlignment(Qt::AlignCenter);
    m_hidConec->setFrameShape(QFrame::Box);
    paintBackground(m_hidConec, kBgrWhite); // link cells start white; the link list colours it
    // A QLabel has no clicked signal: the filter turns a mouse release on it into hidConecClicked.
    m_hidConec->installEventFilter(this);
    // Selects the HID link, as a click does.
    m_hidConec->setAccessibleName(QStringLiteral("Liaison USB HID"));
    (new KeyActivation(this))->add(m_hidConec, [this] { emit hidConecClicked(); });
    place(m_hidConec, kSideLeft, kGridTop + kButtonHeight + 120, kSideWidth, 2 * kCellHeight + 60);

    connect(m_read, &QPushButton::clicked, &m_channel, &HidChannel::but_RD_HID_Click);
    connect(m_clear, &QPushButton::clicked, &m_channel, &HidChannel::but_CLEAR_HID_Click);
    connect(m_write, &QPushButton::clicked, &m_channel, &HidChannel::but_WR_HID_Click);
    connect(m_quit, &QPushButton::clicked, &m_channel, &HidChannel::Command1_Click);
    connect(m_detect, &QPushButton::clicked, &m_channel, &HidChannel::DETECT_HID_Click);
}

void HidPanel::connectChannel()
{
    connect(&m_channel, &HidChannel::cellChanged, this, [this](int index, const QString &text) {
        // The comparison keeps setText from running when the box already holds the text. A channel
        // echoing back the box being typed in would otherwise reset it.
        QLineEdit *box = m_cells.at(size_t(index));
        if (box->text() != text)
            box->setText(text);
    });
    connect(&m_channel, &HidChannel::label4Changed, this, &HidPanel::showLabel4);
    // Each appended line only schedules a catch-up; the view learns of a whole burst of lines
    // together.
    connect(&m_channel, &HidChannel::logLineAppended, m_log, [this] { scheduleLogFollow(); });
    connect(&m_channel, &HidChannel::logCleared, m_log, [this] {
        m_logModel->cleared();
        // A pending selection pointed into the cleared log. Dropping it keeps that stale row from
        // being selected once new lines arrive.
        m_pendingRow = -1;
    });
    connect(&m_channel, &HidChannel::logSelectionChanged, m_log, [this](int row) {
        // Stored rather than applied, since the row may not be announced to the view yet; it is
        // selected after the next sync.
        m_pendingRow = row;
        scheduleLogFollow();
    });
    connect(&m_channel, &HidChannel::hidConecCaptionChanged, m_hidConec, &QLabel::setText);
}

void HidPanel::scheduleLogFollow()
{
    // Showing new lines, selecting and scrolling each cost the view a pass over the whole list:
    // do them once per burst of lines (a discovery logs hundreds), when the event loop runs.
    if (m_followPending)
        return;
    // The flag allows one queued call per burst. The zero-delay timer runs it once control returns
    // to the event loop, and m_log as its context drops the call if the list is gone.
    m_followPending = true;
    QTimer::singleShot(0, m_log, [this] {
        m_followPending = false;
        m_logModel->sync();
        // A row the model does not show yet is skipped, leaving the current selection unchanged.
        if (m_pendingRow >= 0 && m_pendingRow < m_logModel->rowCount())
            m_log->setCurrentIndex(m_logModel->index(m_pendingRow));
        // Scrolling lays out every row; a hidden list scrolls when it is shown.
        if (m_log->isVisible())
            m_log->scrollToBottom();
    });
}

void HidPanel::showLabel4(const QString &caption, quint32 bgr)
{
    m_label4->setText(caption);
    paintBackground(m_label4, bgr);
    // The exchange blocks the event loop: show the state now, not after it.
    m_label4->repaint();
}

bool HidPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Reacts to the release, as a button clicks; the event is still passed on below.
    if (watched == m_hidConec && event->type() == QEvent::MouseButtonRelease)
        emit hidConecClicked();
    if (watched == m_log && event->type() == QEvent::Show)
        scheduleLogFollow();
    // Returns the base result, so the filter never swallows an event and the widgets still handle
    // it.
    return QObject::eventFilter(watched, event);
}

} // namespace velor
