/*
 * Tags widgets named "id" followed by a number with that number as a property, gives labelled
 * controls and buttons accessible names, and finds a tagged widget again by its number.
 * BindDialogIds does the tagging and naming once per window, and FindDialogControl searches the
 * same tree later.
 */
#include "ui/dialog_ids.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace {

// "id1107" gives 1107; "id" alone, "idle" or any name without the prefix gives -1.
int IdOfName(const QString& name) {
    if (!name.startsWith(QLatin1String("id")) || name.size() < 3)
        return -1;
    bool ok = false;
    const int id = name.mid(2).toInt(&ok);
    return ok ? id : -1;
}

bool TagOne(QWidget* widget) {
    const int id = IdOfName(widget->objectName());
    // Negative numbers such as "id-5" parse but are not tagged.
    if (id < 0)
        return false;
    widget->setProperty(kDialogIdProperty, id);
    return true;
}

// The accessible name a control gets from its buddy label, or from its own button text.
void NameFromLabels(QWidget* root) {
    // A label names its buddy only when the buddy has no name yet, so names set by hand survive.
    for (QLabel* label : root->findChildren<QLabel*>()) {
        QWidget* buddy = label->buddy();
        if (buddy != nullptr && buddy->accessibleName().isEmpty())
            buddy->setAccessibleName(StripMnemonic(label->text()));
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->accessibleName().isEmpty() && !button->text().isEmpty())
            button->setAccessibleName(StripMnemonic(button->text()));
}

}  // namespace

QString StripMnemonic(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "&File" gives "File", "&&x" gives "&x", and a lone trailing '&' is dropped.
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                out += QLatin1Char('&');
            // Skips past the character after '&'; that character is kept unless it is the second
            // '&', which was already written above.
            ++i;
            if (i < text.size() && text[i] != QLatin1Char('&'))
                out += text[i];
            continue;
        }
        out += text[i];
    }
    return out;
}

int BindDialogIds(QWidget* root) {
    // Root is tagged and counted like any descendant.
    int tagged = TagOne(root) ? 1 : 0;
    // A page or dialog reads as its title.
    if (root->accessibleName().isEmpty())
        root->setAccessibleName(root->windowTitle());
    for (QWidget* widget : root->findChildren<QWidget*>())
        tagged += TagOne(widget) ? 1 : 0;
    NameFromLabels(root);
    return tagged;
}

QWidget* FindDialogControl(QWidget* root, int id) {
    if (root == nullptr)
        return nullptr;
    // isValid keeps an untagged widget, whose missing property converts to 0, from matching id 0.
    if (root->property(kDialogIdProperty).toInt() == id &&
        root->property(kDialogIdProperty).isValid())
        return root;
    // findChildren searches all descendants, so when two widgets share an id, the first in its
    // order is returned.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const QVariant value = widget->property(kDialogIdProperty);
        if (value.isValid() && value.toInt() == id)
            return widget;
    }
    return nullptr;
}
