// CSpinButtons: the up/down arrows paired with a number field (its buddy). The position lives in
// the buddy's text; the arrows step it within the range, by 1 at first, by 16 once an arrow has
// been held for a second and by 256 after two seconds (time from the platform clock).
#pragma once

#include <cstdint>

#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

class QLineEdit;

class CSpinButtons : public QWidget {
    Q_OBJECT
  public:
    explicit CSpinButtons(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy);
    QLineEdit* GetBuddy() const { return m_pBuddy; }
    void SetRange(int lower, int upper);
    int GetLower() const { return m_nLower; }
    int GetUpper() const { return m_nUpper; }
    // Writes pos (clamped to the range) into the buddy.
    void SetPos(int pos);
    // The buddy's number clamped to the range; the last position when the buddy holds no number.
    int GetPos();
    // The number typed in the buddy (-1 when it holds none).
    int GetTypedNumber() const;

    // One step up (+1) or down (-1) as an arrow held since heldSinceMs (the clock's ms) makes.
    void Step(int direction, std::uint64_t heldSinceMs);
    // The step an arrow held for heldMs makes.
    static int StepForHeldTime(std::uint64_t heldMs);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void OnPressed(int direction);
    void OnClicked(int direction);

    QLineEdit* m_pBuddy = nullptr;
    QVBoxLayout m_Layout;
    QToolButton m_Up;
    QToolButton m_Down;
    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    std::uint64_t m_nPressedAtMs = 0;
    bool m_bHolding = false;
};
