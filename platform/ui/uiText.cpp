/*
 * Converts text between code page 936 bytes, UTF-8 and Qt strings, measures it in character cells,
 * and maps face names to fonts. Code page conversions pass through UTF-8 in vqCodePage. Byte texts
 * are measured by lead bytes and UTF-8 texts by isWide, which fromCell shares so that cutting
 * agrees with counting.
 */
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
    // A negative length reads up to the terminating zero; otherwise exactly len bytes are taken.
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
        // A lead byte at the very end has no partner and counts as one cell: D6 D0 41 gives 3, D6
        // alone gives 1.
        if (c >= 0x81 && c <= 0xFE && i + 1 < len) {
            ++i;
            cells += 2;
        } else {
            cells += 1;
        }
    }
    return cells;
}

bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

int cellCount(const Utf8& text)
{
    int cells = 0;
    // UCS-4 makes a character outside the basic plane one item, not two surrogates.
    for (char32_t c : QString::fromStdString(text.text).toUcs4()) cells += isWide(c) ? 2 : 1;
    return cells;
}

Utf8 fromCell(const Utf8& text, int cells)
{
    const QList<uint> chars = QString::fromStdString(text.text).toUcs4();
    qsizetype i = 0;
    // Characters are dropped whole: skipping 1 cell of a wide character followed by "a" leaves
    // "a". Zero or negative cells drop nothing.
    for (int skipped = 0; i < chars.size() && skipped < cells; ++i) skipped += isWide(chars[i]) ? 2 : 1;
    const QList<uint> rest = chars.mid(i);
    return Utf8(QString::fromUcs4(reinterpret_cast<const char32_t*>(rest.data()), rest.size()).toStdString());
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
        // An unknown face is passed on in its own spelling.
        families << family;
    }
    families << "WenQuanYi Micro Hei";
    QFont font;
    font.setFamilies(families);
    // A height of zero or less becomes 13 pixels.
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
