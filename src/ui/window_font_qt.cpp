/*
 * Builds the Linux window's font: the installed preferred families in order, else the
 * application's font, at the design pixel size, then condensed to the widest stretch at which
 * every layout text fits as Qt measures it.
 */
#include "ui/window_font_qt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "ui/utf8_text_qt.h"
#include "ui/window_font.h"

QFont WindowFont(const QStringList& installedFamilies) {
    std::vector<std::string> installed;
    for (const QString& family : installedFamilies) {
        installed.push_back(family.toStdString());
    }
    QStringList families;
    for (const std::string_view family : FontFamiliesToUse(installed)) {
        families << FromUtf8(family);
    }
    QFont font = QApplication::font();
    if (!families.isEmpty()) {
        font.setFamilies(families);
    }
    font.setPixelSize(kFontPixelSize);
    // Each measurement condenses a copy, so `font` keeps its stretch unset until the result is
    // chosen.
    const auto measure = [&font](std::string_view text, int32_t stretch) {
        QFont condensed = font;
        condensed.setStretch(stretch);
        return static_cast<int32_t>(QFontMetrics(condensed).horizontalAdvance(FromUtf8(text)));
    };
    // 100 when every text already fits.
    font.setStretch(StretchToFit(TextsThatMustFit(), measure));
    return font;
}
