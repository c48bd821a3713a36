// Message boxes: the one way the program shows a message to the user. The program installs the Qt
// implementation; tests install a recording fake, so a validation failure is checked without a
// window that waits for a click.
#pragma once

#include <QString>

class QWidget;

enum class MessageBoxIcon { kInformation, kExclamation, kError, kQuestion };

class MessageBoxService {
  public:
    virtual ~MessageBoxService() = default;
    // Shows text with the program's title over parent and returns when the user closed it.
    virtual void Show(QWidget* parent, const QString& text, MessageBoxIcon icon) = 0;
    // The same under a title of its own; a service without titles shows it as Show does.
    virtual void ShowTitled(QWidget* parent, const QString& title, const QString& text,
                            MessageBoxIcon icon) {
        (void)title;
        Show(parent, text, icon);
    }
};

// The service in use (the Qt one unless a test installed another); never null.
MessageBoxService& GetMessageBoxService();
// Installs service (not owned; null restores the Qt one). Returns the previous one.
MessageBoxService* SetMessageBoxService(MessageBoxService* service);
