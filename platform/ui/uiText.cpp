#include "platform/ui/uiText.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include "common/vqCodePage.h"

namespace ui {

QString fromCp936(const std::string& cp936) { return QString::fromStdString(vqCodePage::toUtf8(cp936)); }

QString fromCp936(const char* cp936, int len)
{
    if (!cp936) return QString();
    std::string s = len < 0 ? std::string(cp936) : std::string(cp936, static_cast<size_t>(len));
    return fromCp936(s);
}

std::string toCp936(const QString& text) { return vqCodePage::fromUtf8(text.toStdString()); }

QString fromUtf8(const std::string& utf8) { return QString::fromStdString(utf8); }

int cellCount(const char* cp936, int len)
{
    int cells = 0;
    for (int i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(cp936[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < len) {
            ++i;
            cells += 2;
        } else {
            cells += 1;
        }
    }
    return cells;
}

QFont mapFont(const std::string& face, int pixelHeight, int weight, bool italic)
{
    QString family = QString::fromStdString(face);
    QString lower = family.toLower();
    QStringList families;
    bool fixed = false;
    if (lower.isEmpty() || lower == "ms sans serif" || lower == "ms shell dlg" || lower == "system") {
        families << "Liberation Sans";
    } else if (lower.startsWith("courier") || lower == "fixedsys" || lower == "terminal") {
        families << "Liberation Mono";
        fixed = true;
    } else if (lower == "arial" || lower.startsWith("helv")) {
        families << "Liberation Sans";
    } else if (lower.startsWith("times")) {
        families << "Liberation Serif";
    } else {
        families << family;
    }
    families << "WenQuanYi Micro Hei";
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelHeight > 0 ? pixelHeight : 13);
    // Weights 100..900 as the settings give them; Qt's scale is the same since Qt 6.
    font.setWeight(static_cast<QFont::Weight>(weight <= 0 ? 400 : weight));
    font.setItalic(italic);
    font.setFixedPitch(fixed);
    font.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

}  // namespace ui
