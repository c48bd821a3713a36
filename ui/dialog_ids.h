// Dialog ids on Qt widgets. A control made from a dialog template is named "id<N>"; BindDialogIds
// gives every such control the property "dialogId" and an accessible name (its buddy label's text
// or its own button text, without the mnemonic '&'), so a screen reader announces it and tests
// find it by its id.
#pragma once

#include <QString>

class QWidget;

inline constexpr char kDialogIdProperty[] = "dialogId";

// Tags root's descendants named "id<N>" (and root itself); returns how many were tagged.
int BindDialogIds(QWidget* root);
// The descendant of root (or root) whose dialog id is id; null when none has it.
QWidget* FindDialogControl(QWidget* root, int id);
// A label or button text as read aloud: the '&' of mnemonics removed ("&&" stays one '&').
QString StripMnemonic(const QString& text);

// FindDialogControl cast to a widget class; null when missing or of another class.
template <class T>
T* FindDialogControlAs(QWidget* root, int id) {
    return qobject_cast<T*>(FindDialogControl(root, id));
}
