/*
 * Builds the control-line lamps and their texts, and ties line polling to what is on screen.
 * LampsSight is parented to the watched view, so it goes away with it, and passes each Show and
 * Hide on to LineControl::setViewShown. LineStates::of reads the current states into six optional
 * slots. summary() picks the status sentence, with no link and a running break checked first.
 */
#include "app/LineIndicators.h"

#include "links/LineControl.h"

#include <QEvent>
#include <QLabel>

namespace velor {

namespace {

class LampsSight : public QObject {
public:
    LampsSight(QWidget *view, LineControl &lines)
        : QObject(view)
        , m_lines(lines)
    {
        view->installEventFilter(this);
        // The current visibility is reported at once, because a view that is already shown sends
        // no later Show event.
        lines.setViewShown(view, view->isVisible());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            m_lines.setViewShown(watched, event->type() == QEvent::Show);
        // Returning false lets the view still get its own Show and Hide.
        return false;
    }

private:
    LineControl &m_lines;
};

} // namespace

void followLampsSight(QWidget *view, LineControl &lines)
{
    new LampsSight(view, lines);
}

QLabel *newLineLamp(QWidget *parent, const QString &line, const QString &objectName)
{
    auto *l = new QLabel(line, parent);
    l->setObjectName(objectName);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setAutoFillBackground(true);
    showLineLamp(l, line, std::nullopt);
    return l;
}

void showLineLamp(QLabel *lamp, const QString &line, std::optional<bool> state)
{
    QPalette p = lamp->palette();
    p.setColor(QPalette::Window, !state ? QColor(0xC0, 0xC0, 0xC0) : *state ? QColor(0x00, 0xC0, 0x00) : QColor(0xFF, 0xFF, 0xFF));
    lamp->setPalette(p);
    lamp->setToolTip(!state ? QStringLiteral("non disponible") : *state ? QStringLiteral("active") : QStringLiteral("inactive"));
    // The accessible name joins the line and the tooltip, e.g. "CTS active", so a screen reader
    // hears the state.
    lamp->setAccessibleName(line + QLatin1Char(' ') + lamp->toolTip());
}

LineStates LineStates::of(const LineControl &lines)
{
    LineStates s;
    Link *link = lines.link();
    // Outputs are known where the link has lines to drive: the same links whose inputs are read.
    if (link && lines.inputsAvailable()) {
        s.states[0] = lines.rts();
        s.states[1] = lines.dtr();
    }
    if (lines.inputsAvailable()) {
        const Link::ModemInputs in = lines.inputs();
        s.states[2] = in.cts;
        s.states[3] = in.dsr;
        s.states[4] = in.cd;
        s.states[5] = in.ri;
    }
    return s;
}

QString LineStates::summary(const LineControl &lines, bool brief)
{
    if (!lines.link())
        return QStringLiteral("Aucune liaison ouverte.");
    if (lines.breakActive())
        return QStringLiteral("Break en cours…");
    if (!lines.inputsAvailable()) {
        if (!brief)
            return QStringLiteral("Lignes d'entrée non disponibles : ") + lines.inputsReason() + QLatin1Char('.');
        // The brief form shortens only the stock "not available" reason; any other reason is
        // quoted in full.
        return lines.inputsReason() == Link::linesNotAvailableText() ? QStringLiteral("Non disponibles sur cette liaison.")
                                                                     : QStringLiteral("Non disponibles : ") + lines.inputsReason() + QLatin1Char('.');
    }
    return (brief ? QStringLiteral("Lues toutes les %1 ms.") : QStringLiteral("Lignes lues toutes les %1 ms."))
        .arg(LineControl::kPollMs);
}

} // namespace velor
