// CLumoComboBox: an editable combo box that completes a typed name from its items. The completed
// rest is selected, so the next key replaces it; Backspace and Delete switch completion off until
// another key is typed; Enter picks the item the text names, or beeps when none does.
#pragma once

#include <QComboBox>

class CLumoComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit CLumoComboBox(QWidget* parent = nullptr);

    // Selects the first item after start (-1: from the first) equal to text, else the first that
    // begins with it (both case-sensitive). Its index, or -1 with the selection unchanged.
    int SelectString(int start, const QString& text);
    bool IsAutoComplete() const { return m_bAutoComplete; }

  signals:
    // Enter on a text that names an item: the item as if the user had picked it from the list.
    void ItemPicked(int index);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showPopup() override;

  private:
    // Handles a key before the control sees it; true when it was consumed.
    bool HandleKey(QKeyEvent* event);
    void OnTextEdited(const QString& typed);

    bool m_bAutoComplete = true;
};
