/*
 * Converts the stored UTF-8 text; an unknown id yields an empty QString.
 */
#include "ui/string_table.h"

QString LoadString(int id) {
    const std::string_view text = LoadStringView(id);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
