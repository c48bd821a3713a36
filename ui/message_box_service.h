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
};

// The service in use (the Qt one unless a test installed another); never null.
MessageBoxService& GetMessageBoxService();
// Installs service (not owned; null restores the Qt one). Returns the previous one.
MessageBoxService* SetMessageBoxService(MessageBoxService* service);
