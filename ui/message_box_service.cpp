/*
 * Shows message boxes through a global service that can be replaced. The default is a Qt
 * implementation that runs a modal box with a single OK button.
 */
#include "ui/message_box_service.h"

#include <QMessageBox>

#include "ui/string_table.h"

namespace {

class QtMessageBoxService final : public MessageBoxService {
  public:
    void Show(QWidget* parent, const QString& text, MessageBoxIcon icon) override {
        // The title comes from the string table's application title.
        ShowTitled(parent, LoadString(IDS_APP_TITLE), text, icon);
    }
    void ShowTitled(QWidget* parent, const QString& title, const QString& text,
                    MessageBoxIcon icon) override {
        QMessageBox box(ToQt(icon), title, text, QMessageBox::Ok, parent);
        // exec() blocks until the user closes the box.
        box.exec();
    }

  private:
    static QMessageBox::Icon ToQt(MessageBoxIcon icon) {
        switch (icon) {
            case MessageBoxIcon::kInformation:
                return QMessageBox::Information;
            case MessageBoxIcon::kExclamation:
                return QMessageBox::Warning;
            case MessageBoxIcon::kError:
                return QMessageBox::Critical;
            case MessageBoxIcon::kQuestion:
                return QMessageBox::Question;
        }
        // This is reached only for a value outside the enum, which gets no icon.
        return QMessageBox::NoIcon;
    }
};

QtMessageBoxService g_qtService;
MessageBoxService* g_service = &g_qtService;

}  // namespace

MessageBoxService& GetMessageBoxService() {
    return *g_service;
}

MessageBoxService* SetMessageBoxService(MessageBoxService* service) {
    MessageBoxService* previous = g_service;
    // Passing null restores the built-in Qt service, so GetMessageBoxService never dereferences
    // null.
    g_service = service != nullptr ? service : &g_qtService;
    return previous;
}
