/*
 * Makes an editable combo box complete typed text from its items. Keys reach HandleKey from the
 * combo itself and, through the event filter, from its line edit. HandleKey sets m_bAutoComplete
 * before the edit reports the typed text to OnTextEdited. OnTextEdited then fills in the matching
 * item and selects the rest.
 */
#include "ui/controls/lumo_combo_box.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

#include "ui/beep_service.h"

namespace {

constexpr int kNoMatchBeepHz = 500;
constexpr int kNoMatchBeepMs = 100;

}  // namespace

CLumoComboBox::CLumoComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Completion is ours: Qt's completer would fight it over the selection.
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, &CLumoComboBox::OnTextEdited);
}

int CLumoComboBox::SelectString(int start, const QString& text) {
    // A start below -1 is treated as -1, so the scan never begins at a negative index.
    const int first = std::max(start + 1, 0);
    int found = -1;
    for (int i = first; i < count() && found < 0; ++i)
        if (itemText(i) == text)
            found = i;
    // Exact matches win over prefixes. With items "Home2" and "Home" in that order, typing "Home"
    // selects "Home".
    for (int i = first; i < count() && found < 0; ++i)
        if (itemText(i).startsWith(text))
            found = i;
    if (found >= 0) {
        setCurrentIndex(found);
        lineEdit()->setText(itemText(found));
    }
    return found;
}

bool CLumoComboBox::HandleKey(QKeyEvent* event) {
    const int key = event->key();
    // Backspace and Delete switch completion off, so the characters just removed are not filled
    // back in. Any other key switches it back on.
    m_bAutoComplete = !(key == Qt::Key_Backspace || key == Qt::Key_Delete);
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    m_bAutoComplete = false;
    const int index = SelectString(-1, lineEdit()->text());
    if (index < 0) {
        GetBeepService().Beep(kNoMatchBeepHz, kNoMatchBeepMs);
    } else {
        emit ItemPicked(index);
    }
    lineEdit()->setCursorPosition(static_cast<int>(lineEdit()->text().size()));
    return true;
}

void CLumoComboBox::keyPressEvent(QKeyEvent* event) {
    if (HandleKey(event))
        return;
    QComboBox::keyPressEvent(event);
}

bool CLumoComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::KeyPress &&
        HandleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QComboBox::eventFilter(watched, event);
}

void CLumoComboBox::OnTextEdited(const QString& typed) {
    if (!m_bAutoComplete)
        return;
    QLineEdit* edit = lineEdit();
    const int caret = edit->cursorPosition();
    if (SelectString(-1, typed) < 0) {
        edit->setText(typed);
        edit->setCursorPosition(caret);
        return;
    }
    const int typedLength = static_cast<int>(typed.size());
    // The completed rest is selected only when the caret is at the end of the typed text. Typing
    // in the middle keeps the caret where it was.
    if (caret >= typedLength)
        edit->setSelection(typedLength, static_cast<int>(edit->text().size()) - typedLength);
    else
        edit->setCursorPosition(caret);
}

void CLumoComboBox::showPopup() {
    int widest = 0;
    const QFontMetrics metrics(font());
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    // Room for the list's frame and a scroll bar beside the widest text.
    view()->setMinimumWidth(widest + 2 * view()->frameWidth() +
                            style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
    QComboBox::showPopup();
}
