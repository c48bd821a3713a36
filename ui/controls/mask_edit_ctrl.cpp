#include "ui/controls/mask_edit_ctrl.h"

#include <QProxyStyle>

#include "ui/beep_service.h"

namespace {

constexpr int kRefusedBeepHz = 550;
constexpr int kRefusedBeepMs = 100;

// Key fields show '*' for every character, whatever the desktop style's own mask character is.
class StarMaskStyle final : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

}  // namespace

CMaskEditCtrl::CMaskEditCtrl(QWidget* parent)
    : QLineEdit(parent), m_pMaskStyle(std::make_unique<StarMaskStyle>()) {
    setStyle(m_pMaskStyle.get());
    setEchoMode(QLineEdit::Password);
    connect(this, &QLineEdit::textChanged, this, &CMaskEditCtrl::OnTextChanged);
}

CMaskEditCtrl::~CMaskEditCtrl() {
    // Back to the application's style before the field's own one goes.
    setStyle(nullptr);
}

void CMaskEditCtrl::SetMode(int mode) {
    m_nMode = mode;
    if (mode == kModeHex)
        m_strLastAccepted.clear();
}

void CMaskEditCtrl::OnTextChanged(const QString& text) {
    if (m_bRestoring)
        return;
    if (m_nMode != kModeHex) {
        m_strLastAccepted = text;
        return;
    }
    qsizetype valid = 0;
    while (valid < text.size() && IsHexDigit(text[valid]))
        ++valid;
    if (valid == text.size()) {
        m_strLastAccepted = text;
        return;
    }
    m_strLastAccepted = text.left(valid);
    if (!hasFocus())
        return;
    GetBeepService().Beep(kRefusedBeepHz, kRefusedBeepMs);
    m_bRestoring = true;
    setText(m_strLastAccepted);
    m_bRestoring = false;
    // The caret goes where the refused character was typed, inside the text kept.
    setCursorPosition(static_cast<int>(valid));
}
