/*
 * Builds the control-lines row (RTS and DTR boxes, input lamps, break length and button, flow
 * control, RS 485) above a status label, and keeps it in step with LineControl. Each user action
 * calls a LineControl setter and passes the failure text it returns to said(). show() reads
 * everything back from LineControl, so it runs once at construction and again on each changed
 * signal.
 */
#include "app/LinesPanel.h"

#include "app/LineIndicators.h"

#include "links/ComLink.h"
#include "links/LineControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velor {

namespace {
// The order matches the four input lamps and slots 2 to 5 of LineStates::states.
const char *const kInputNames[] = {"CTS", "DSR", "CD", "RI"};
}

LinesPanel::LinesPanel(LineControl &lines, QWidget *parent)
    : QWidget(parent)
    , m_lines(lines)
{
    setObjectName(QStringLiteral("Frame_Lignes"));
    m_rts = new QCheckBox(QStringLiteral("RTS"), this);
    m_rts->setObjectName(QStringLiteral("LIGNE_RTS"));
    m_rts->setToolTip(QStringLiteral("Demande d'émission, active à l'ouverture."));
    m_dtr = new QCheckBox(QStringLiteral("DTR"), this);
    m_dtr->setObjectName(QStringLiteral("LIGNE_DTR"));
    m_dtr->setToolTip(QStringLiteral("Terminal prêt, active à l'ouverture."));
    auto *row = new QHBoxLayout;
    row->addWidget(m_rts);
    row->addWidget(m_dtr);
    row->addSpacing(16);
    for (size_t i = 0; i < m_inputs.size(); ++i) {
        const QString name = QString::fromLatin1(kInputNames[i]);
        QLabel *l = newLineLamp(this, name, QStringLiteral("LIGNE_") + name);
        l->setMinimumWidth(40);
        row->addWidget(l);
        m_inputs[i] = l;
    }
    row->addSpacing(16);
    m_breakMs = new QSpinBox(this);
    m_breakMs->setObjectName(QStringLiteral("LIGNE_BREAK_MS"));
    m_breakMs->setRange(1, ComLink::kMaxBreakMs);
    m_breakMs->setValue(LineControl::kDefaultBreakMs);
    m_breakMs->setSuffix(QStringLiteral(" ms"));
    m_breakMs->setAccessibleName(QStringLiteral("Durée du break"));
    m_break = new QPushButton(QStringLiteral("Envoyer un break"), this);
    m_break->setObjectName(QStringLiteral("LIGNE_BREAK"));
    row->addWidget(m_breakMs);
    row->addWidget(m_break);
    row->addSpacing(16);
    m_flow = new QComboBox(this);
    m_flow->setObjectName(QStringLiteral("LIGNE_FLUX"));
    // Each entry carries its enum value as item data, so show() can find it again with findData().
    for (Link::FlowControl f : {Link::FlowControl::None, Link::FlowControl::RtsCts, Link::FlowControl::XonXoff})
        m_flow->addItem(LineControl::flowText(f), int(f));
    m_flow->setToolTip(QStringLiteral("Contrôle de flux des liaisons COM, gardé pour les suivantes."));
    auto *flowLabel = new QLabel(QStringLiteral("Flux :"), this);
    flowLabel->setBuddy(m_flow);
    row->addWidget(flowLabel);
    row->addWidget(m_flow);
    m_rs485 = new QCheckBox(QStringLiteral("RS 485"), this);
    m_rs485->setObjectName(QStringLiteral("LIGNE_RS485"));
    m_rs485->setToolTip(QStringLiteral("Mode RS 485 du pilote : RTS actif pendant l'émission seulement (ports COM "
                                       "sous Linux), gardé pour les liaisons suivantes."));
    row->addWidget(m_rs485);
    row->addStretch(1);
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("LIGNE_ETAT"));
    m_state->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_state);
    layout->addStretch(1);

    // clicked fires only on user action, not when show() calls setChecked, so the panel's own
    // refresh never calls a setter back.
    connect(m_rts, &QCheckBox::clicked, this, [this](bool on) { said(m_lines.setRts(on)); });
    connect(m_dtr, &QCheckBox::clicked, this, [this](bool on) { said(m_lines.setDtr(on)); });
    connect(m_break, &QPushButton::clicked, this, [this] { said(m_lines.sendBreak(m_breakMs->value())); });
    // activated rather than currentIndexChanged, for the same reason: show()'s setCurrentIndex
    // must not call setFlowControl.
    connect(m_flow, &QComboBox::activated, this,
            [this](int i) { said(m_lines.setFlowControl(Link::FlowControl(m_flow->itemData(i).toInt()))); });
    connect(m_rs485, &QCheckBox::clicked, this, [this](bool on) { said(m_lines.setRs485(on)); });
    connect(&m_lines, &LineControl::changed, this, &LinesPanel::show);
    show();
    // The panel itself is the watched view, so the lines are read only while it can be seen.
    followLampsSight(this, m_lines);
}

void LinesPanel::said(const QString &failure)
{
    // Redraw first: show() rewrites the status label, so a failure set after it stays visible.
    show();
    if (!failure.isEmpty())
        m_state->setText(failure);
}

void LinesPanel::show()
{
    // With no link, the RTS and DTR boxes still show LineControl's values but are disabled, and
    // flow and RS 485 show the preferences kept for the next link.
    const bool open = m_lines.link() != nullptr;
    m_rts->setChecked(m_lines.rts());
    m_dtr->setChecked(m_lines.dtr());
    m_rts->setEnabled(open);
    m_dtr->setEnabled(open);
    m_break->setEnabled(open && !m_lines.breakActive());
    const Link::FlowControl flow = open ? m_lines.flowControl() : m_lines.flowPreference();
    m_flow->setCurrentIndex(m_flow->findData(int(flow)));
    m_rs485->setChecked(open ? m_lines.rs485() : m_lines.rs485Preference());
    const LineStates states = LineStates::of(m_lines);
    for (size_t i = 0; i < m_inputs.size(); ++i)
        showLineLamp(m_inputs[i], QString::fromLatin1(kInputNames[i]), states.states[i + 2]);
    // One status shows at a time: a flow-control failure first, then an RS 485 failure, else the
    // normal summary.
    if (!m_lines.flowFailure().isEmpty())
        m_state->setText(m_lines.flowFailure());
    else if (!m_lines.rs485Failure().isEmpty())
        m_state->setText(m_lines.rs485Failure());
    else
        m_state->setText(LineStates::summary(m_lines));
}

} // namespace velor
