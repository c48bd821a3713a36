/*
 * Pairs two auto-repeating arrow buttons with a number field, whose text holds the position. A
 * press records when the hold began. Each click, auto-repeats included, steps the position by an
 * amount chosen from how long the hold has lasted. Stepping reads back any number the user typed
 * first.
 */
#include "ui/controls/spin_buttons.h"

#include <algorithm>

#include <QEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/clock.h"

namespace {

// The table below lists the longest hold first, because StepForHeldTime returns the first entry
// whose afterMs has been reached.
struct Acceleration {
    std::uint64_t afterMs;
    int step;
};
// Held longer than afterMs: steps of step.
constexpr Acceleration kAccelerations[] = {{2000, 256}, {1000, 16}, {0, 1}};

constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 80;

}  // namespace

CSpinButtons::CSpinButtons(QWidget* parent)
    : QWidget(parent), m_Layout(this), m_Up(this), m_Down(this) {
    m_Layout.setContentsMargins(0, 0, 0, 0);
    m_Layout.setSpacing(0);
    m_Up.setArrowType(Qt::UpArrow);
    m_Down.setArrowType(Qt::DownArrow);
    m_Up.setAccessibleName(QStringLiteral("Increase"));
    m_Down.setAccessibleName(QStringLiteral("Decrease"));
    for (QToolButton* button : {&m_Up, &m_Down}) {
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(kRepeatDelayMs);
        button->setAutoRepeatInterval(kRepeatIntervalMs);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->setFixedWidth(18);
        m_Layout.addWidget(button);
    }
    connect(&m_Up, &QToolButton::pressed, this, [this] { OnPressed(+1); });
    connect(&m_Down, &QToolButton::pressed, this, [this] { OnPressed(-1); });
    connect(&m_Up, &QToolButton::clicked, this, [this] { OnClicked(+1); });
    connect(&m_Down, &QToolButton::clicked, this, [this] { OnClicked(-1); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void CSpinButtons::SetBuddy(QLineEdit* buddy) {
    m_pBuddy = buddy;
    // The arrows stand as high as the field they step.
    if (buddy != nullptr)
        setFixedHeight(buddy->sizeHint().height());
    SetPos(m_nPos);
}

void CSpinButtons::SetRange(int lower, int upper) {
    m_nLower = std::min(lower, upper);
    m_nUpper = std::max(lower, upper);
    // Narrowing the range clamps the stored position but leaves the buddy's text as it was.
    m_nPos = std::clamp(m_nPos, m_nLower, m_nUpper);
}

void CSpinButtons::SetPos(int pos) {
    m_nPos = std::clamp(pos, m_nLower, m_nUpper);
    if (m_pBuddy != nullptr)
        m_pBuddy->setText(QString::number(m_nPos));
}

int CSpinButtons::GetTypedNumber() const {
    if (m_pBuddy == nullptr)
        return -1;
    bool ok = false;
    const int typed = m_pBuddy->text().toInt(&ok);
    return ok ? typed : -1;
}

int CSpinButtons::GetPos() {
    // A number typed beyond the range reads as the nearest end of it; no number, as the last one.
    const int typed = GetTypedNumber();
    if (typed >= 0)
        m_nPos = std::clamp(typed, m_nLower, m_nUpper);
    return m_nPos;
}

int CSpinButtons::StepForHeldTime(std::uint64_t heldMs) {
    // The entry with afterMs 0 is skipped, so shorter holds fall through to a step of 1. For
    // example, 1500 ms misses 2000 and returns 16.
    for (const Acceleration& acceleration : kAccelerations)
        if (heldMs >= acceleration.afterMs && acceleration.afterMs > 0)
            return acceleration.step;
    return 1;
}

void CSpinButtons::Step(int direction, std::uint64_t heldSinceMs) {
    const std::uint64_t now = CurrentClock().NowMs();
    // A clock reading earlier than heldSinceMs counts as no hold time instead of wrapping the
    // unsigned subtraction.
    const int step = StepForHeldTime(now >= heldSinceMs ? now - heldSinceMs : 0);
    // GetPos first takes in a typed number. With typed 40, range 0..100 and a 1.2 s hold, Up gives
    // 56.
    SetPos(GetPos() + direction * step);
}

void CSpinButtons::OnPressed(int) {
    // An auto-repeating arrow signals pressed again at every repeat; the hold began at the first.
    if (m_bHolding)
        return;
    m_bHolding = true;
    m_nPressedAtMs = CurrentClock().NowMs();
}

void CSpinButtons::OnClicked(int direction) {
    Step(direction, m_nPressedAtMs);
    // The hold ends only when neither arrow is still down, so the next press restarts the timing.
    if (!m_Up.isDown() && !m_Down.isDown())
        m_bHolding = false;
}

void CSpinButtons::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && m_pBuddy != nullptr)
        m_pBuddy->setEnabled(isEnabled());
    QWidget::changeEvent(event);
}
