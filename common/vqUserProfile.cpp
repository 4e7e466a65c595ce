#include "common/vqUserProfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/vqCodePage.h"
#include "common/vqFindFile.h"
#include "platform/files/AsideFile.h"

namespace {

// Lines are looked at through their first 255 characters, as the file format reads them.
constexpr size_t kLineRoom = 255;

const char* const kItemKeys[] = {"@Date", "@Author", "@Version", "@CoverComments", "@Comments", "@Title"};
const char* const kPrintSections[] = {"Header.Footer", "Cover", "Comments"};

bool equalNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x < 128 && y < 128 ? std::tolower(x) != std::tolower(y) : x != y) return false;
    }
    return true;
}

bool startsNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

std::string removeLeadingWS(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

std::string removeTrailingWS(std::string s)
{
    while (!s.empty() && std::strchr(" \t\r\n\v\f", s.back())) s.pop_back();
    return s;
}

std::string view(const std::string& line) { return line.substr(0, kLineRoom); }

bool isEmptyLine(const std::string& line) { return removeTrailingWS(removeLeadingWS(view(line))).empty(); }

bool isHeader(const std::string& line)
{
    std::string t = removeLeadingWS(view(line));
    return !t.empty() && t[0] == '[';
}

std::string headerName(const std::string& line)
{
    std::string t = removeLeadingWS(view(line));
    size_t end = t.find_first_of(" ]\t\r\n", 1);
    return t.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

// The key as reading sees it: the text before the first "=", trimmed.
std::string readKey(const std::string& line)
{
    std::string t = removeLeadingWS(view(line));
    return removeTrailingWS(t.substr(0, t.find('=')));
}

// The key as writing sees it: the first word of the line.
std::string firstWord(const std::string& line)
{
    std::string t = removeLeadingWS(view(line));
    return t.substr(0, t.find_first_of(" =\t\r\n"));
}

// The text before the first "=", untrimmed; empty when the line has none.
std::string itemKey(const std::string& line)
{
    std::string t = view(line);
    size_t eq = t.find('=');
    return eq == std::string::npos ? std::string() : t.substr(0, eq);
}

bool isItemLine(const std::string& line)
{
    std::string k = itemKey(line);
    if (k.empty()) return false;
    for (const char* key : kItemKeys)
        if (equalNoCase(k, key)) return true;
    return false;
}

bool isPrintHeader(const std::string& line)
{
    if (!isHeader(line)) return false;
    std::string t = removeLeadingWS(view(line)).substr(1);
    for (const char* s : kPrintSections)
        if (startsNoCase(t, s)) return true;
    return false;
}

bool endsWithCR(const std::string& line) { return !line.empty() && line.back() == '\r'; }

// What a line is to the readers and writers of keys and sections. Every stored line of a text
// item ends with a carriage return, the item's own line too (a value written by setString
// never does); the lines after an item line of the six keys that end so belong to the text up
// to the next item line or print-section header, whatever they hold, empty lines between
// them passed over. So a text line this program wrote never reads as a header, an entry or
// the empty line that ends a section. The texts themselves are read and replaced as the
// format gives them (textEnd), whoever wrote them.
enum class Kind { Header, Empty, Entry, Text };

std::vector<Kind> classify(const std::vector<std::string>& lines)
{
    std::vector<Kind> kinds;
    kinds.reserve(lines.size());
    bool inText = false;
    for (const std::string& line : lines) {
        if (inText && endsWithCR(line) && !isItemLine(line) && !isPrintHeader(line)) {
            kinds.push_back(Kind::Text);
            continue;
        }
        // A text skips empty lines: the rewrites that drop them change nothing of it.
        if (inText && isEmptyLine(line)) {
            kinds.push_back(Kind::Empty);
            continue;
        }
        inText = endsWithCR(line) && isItemLine(line);
        kinds.push_back(isHeader(line) ? Kind::Header : isEmptyLine(line) ? Kind::Empty : Kind::Entry);
    }
    return kinds;
}

// The line after the text of the item whose key line is lines[keyLine]: the next line that
// holds one of the item keys before its "=", the next print-section header, or the end.
size_t textEnd(const std::vector<std::string>& lines, size_t keyLine)
{
    size_t i = keyLine + 1;
    while (i < lines.size() && !isItemLine(lines[i]) && !isPrintHeader(lines[i])) ++i;
    return i;
}

// A key that cannot be written as one line of its own ("a=b" or "[x" would read as another).
bool badKey(const char* key)
{
    return !key || !*key || key[0] == '[' || key[0] == ' ' || key[0] == '\t' || std::strpbrk(key, "=\r\n");
}

bool endsPath(const char* name, const char* ext)
{
    size_t n = std::strlen(name), e = std::strlen(ext);
    return n >= e && equalNoCase(std::string(name + n - e), ext);
}

void copyBounded(char* buffer, unsigned size, const std::string& text)
{
    if (!buffer) return;
    size_t n = vqCodePage::cutLength(text.data(), text.size(), size);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Wraps text into stored lines of at most width bytes, each ending with a carriage return.
std::vector<std::string> wrap(const std::string& text, unsigned width)
{
    std::vector<std::string> out;
    size_t p = 0;
    while (p < text.size()) {
        size_t q = p;
        while (q < text.size() && q - p < width && text[q] != '\n') {
            unsigned char c = static_cast<unsigned char>(text[q]);
            bool doubleByte = c >= 0x81 && c <= 0xFE && q + 1 < text.size() && text[q + 1] != '\n';
            if (doubleByte && q + 2 - p > width) break;  // never split a double-byte character
            q += doubleByte ? 2 : 1;
        }
        if (q == p && q < text.size() && text[q] != '\n') q += 1;  // a width below one character
        std::string chunk = text.substr(p, q - p);
        p = q;
        if (!chunk.empty() && chunk.back() == '\r') {
            out.push_back(chunk);
        } else {
            out.push_back(chunk + "\r");
            if (p < text.size() && text[p] == '\r') ++p;
        }
        if (p < text.size() && text[p] == '\n') ++p;
    }
    return out;
}

}  // namespace

vqUserProfile::vqUserProfile(const char* section, const char* fileName, const char* searchVariable)
    : section_(section ? section : ""), searchVariable_(searchVariable ? searchVariable : "")
{
    if (!fileName) fileName = "";
    if (endsPath(fileName, ".prt")) {
        path_ = fileName;
        return;
    }
    // An installed package's folder is not the user's to write.
    path_ = vqFindFile::userFolder() + fileName;
    const std::string installed = vqFindFile(fileName, searchVariable).realPath();
    if (installed != path_) defaults_ = installed;
}

vqUserProfile::~vqUserProfile() = default;

namespace {
struct TextItem {
    const char* key;
    unsigned width;
    unsigned lines;
};
// Keys of no caller get the room of the comments.
const TextItem kOtherItem = {"", 70, 60};
const TextItem& textItem(const char* key)
{
    static const TextItem items[] = {
        {"@Date", 10, 9}, {"@Author", 16, 9}, {"@Version", 8, 9}, {"@CoverComments", 33, 9}, {"@Comments", 70, 60},
    };
    for (const TextItem& i : items)
        if (key && equalNoCase(key, i.key)) return i;
    return kOtherItem;
}
}  // namespace

unsigned vqUserProfile::textWidth(const char* key) { return textItem(key).width; }

unsigned vqUserProfile::textRoom(const char* key)
{
    const TextItem& i = textItem(key);
    return i.lines * (i.width + 3);
}

bool vqUserProfile::readLines(std::vector<std::string>& lines) const { return readLinesOf(path_, lines); }

bool vqUserProfile::readLinesOf(const std::string& path, std::vector<std::string>& lines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // CR LF is the line end
        lines.push_back(line);
    }
    return true;
}

bool vqUserProfile::findSection(const std::vector<std::string>& lines, size_t& after) const
{
    std::vector<Kind> kinds = classify(lines);
    for (size_t i = 0; i < lines.size(); ++i)
        if (kinds[i] == Kind::Header && equalNoCase(headerName(lines[i]), section_)) {
            after = i + 1;
            return true;
        }
    after = lines.size();
    return false;
}

bool vqUserProfile::writeLines(const std::vector<std::string>& lines, bool trailingEmptyLine) const
{
    std::string data;
    for (const std::string& l : lines) data += l + "\r\n";
    if (trailingEmptyLine) data += "\r\n";

    // The user's settings folder is made on the first write, for the user alone.
    if (!defaults_.empty()) {
        const std::string folder = path_.substr(0, path_.find_last_of('/'));
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            std::filesystem::create_directories(folder, ec);
            ::chmod(folder.c_str(), 0700);
        }
    }
    // A link keeps pointing at the file: the helper replaces the file it names.
    files::AsideFile aside;
    files::Result r = aside.open(path_);
    if (r) r = aside.write(data.data(), data.size());
    if (r) r = aside.commit();
    return static_cast<bool>(r);
}

std::string vqUserProfile::getEntry(const char* key)
{
    bool found = false;
    std::string value = entryIn(path_, key, found);
    if (!found && !defaults_.empty()) value = entryIn(defaults_, key, found);
    return value;
}

std::string vqUserProfile::entryIn(const std::string& path, const char* key, bool& found) const
{
    found = false;
    std::vector<std::string> lines;
    size_t i = 0;
    if (!key || !readLinesOf(path, lines) || !findSection(lines, i)) return std::string();
    std::vector<Kind> kinds = classify(lines);
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (kinds[i] == Kind::Text) continue;
        if (kinds[i] == Kind::Empty || kinds[i] == Kind::Header) break;
        if (equalNoCase(readKey(line), key)) {
            found = true;
            std::string t = removeLeadingWS(view(line));
            size_t eq = t.find('=');
            if (eq == std::string::npos) return std::string();
            return removeTrailingWS(removeLeadingWS(t.substr(eq + 1)));
        }
    }
    return std::string();
}

int vqUserProfile::getInteger(const char* key, int defaultValue)
{
    std::string v = getEntry(key);
    if (v.empty()) return defaultValue;
    errno = 0;
    long n = std::strtol(v.c_str(), nullptr, 0);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

void vqUserProfile::getString(const char* key, const char* defaultValue, char* buffer, unsigned size)
{
    std::string v = getEntry(key);
    if (!v.empty() && v.size() <= size) copyBounded(buffer, size, v);
    else copyBounded(buffer, size, defaultValue ? defaultValue : "");
}

int vqUserProfile::validSection()
{
    for (const std::string* file : {&path_, &defaults_}) {
        std::vector<std::string> lines;
        size_t i = 0;
        if (!file->empty() && readLinesOf(*file, lines) && findSection(lines, i)) return 1;
    }
    return 0;
}

bool vqUserProfile::setInteger(const char* key, int value) { return setString(key, std::to_string(value).c_str()); }

bool vqUserProfile::setString(const char* key, const char* value) { return addEntry(key, value); }

bool vqUserProfile::addEntry(const char* key, const char* value)
{
    if (badKey(key)) return false;
    std::string v = value ? value : "";
    v = v.substr(0, v.find_first_of("\r\n"));  // a value cannot add lines of its own
    return rewrite(
        {std::string(key) + "=" + v}, [key](const std::string& line) { return equalNoCase(firstWord(line), key); },
        false);
}

bool vqUserProfile::saveText(const char* key, const char* text)
{
    if (badKey(key)) return false;
    std::string t = text ? text : "";
    if (t.empty() || t.back() != '\n') t += "\r\n";
    std::vector<std::string> wrapped = wrap(t, textWidth(key));
    std::vector<std::string> item;
    item.push_back(std::string(key) + "=" + (wrapped.empty() ? std::string() : wrapped[0]));
    for (size_t k = 1; k < wrapped.size(); ++k) {
        // A stored line that reads as an item or a print section would end the text there and
        // inject what follows: such a text is refused, the file left as it was.
        if (isItemLine(wrapped[k]) || isPrintHeader(wrapped[k])) return false;
        item.push_back(wrapped[k]);
    }
    return rewrite(
        item, [key](const std::string& line) { return equalNoCase(itemKey(line), key); }, true);
}

// Writes item (its lines) in the section: in place of the first line that matches (and, for a
// text, the old text after it), else at the section's end, before the empty line or header
// that ends it; the file is created or the section added when missing. Empty lines after the
// section are dropped; every other line is kept as it is.
bool vqUserProfile::rewrite(const std::vector<std::string>& item,
                            const std::function<bool(const std::string&)>& matches, bool text) const
{
    std::vector<std::string> lines;
    if (!readLines(lines)) {
        std::vector<std::string> out = {"[" + section_ + "]"};
        out.insert(out.end(), item.begin(), item.end());
        return writeLines(out, false);
    }
    std::vector<Kind> kinds = classify(lines);
    std::vector<std::string> out;
    size_t i = 0;
    bool found = findSection(lines, i);
    out.insert(out.end(), lines.begin(), lines.begin() + long(i));
    if (!found) {
        out.push_back("");
        out.push_back("[" + section_ + "]");
    }
    bool matched = false, keepStop = false;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A text's key line is found wherever it stands, as reading finds it; an entry is never
        // taken from a text's lines.
        if ((text || kinds[i] != Kind::Text) && matches(line)) {
            matched = true;
            break;
        }
        if (kinds[i] == Kind::Empty || kinds[i] == Kind::Header) {
            keepStop = true;
            break;
        }
        out.push_back(line);
    }
    out.insert(out.end(), item.begin(), item.end());
    if (matched && text) {
        i = textEnd(lines, i);
    } else if (matched) {
        // A value written over an item drops that item's text with it.
        for (++i; i < lines.size() && kinds[i] == Kind::Text;) ++i;
    } else if (keepStop) {
        out.push_back(lines[i]);
        ++i;
    }
    for (; i < lines.size(); ++i)
        if (kinds[i] != Kind::Empty) out.push_back(lines[i]);
    return writeLines(out, true);
}

std::string vqUserProfile::readText(const char* key, bool& found)
{
    found = false;
    std::vector<std::string> lines;
    size_t i = 0;
    if (!key || !readLines(lines) || !findSection(lines, i)) return std::string();
    found = true;
    std::vector<Kind> kinds = classify(lines);
    for (; i < lines.size(); ++i) {
        if (kinds[i] == Kind::Header) return std::string();
        if (equalNoCase(itemKey(lines[i]), key)) break;
    }
    if (i == lines.size()) return std::string();
    // The rest of the key line, then every line up to the next item or print section; empty
    // lines (a key line with nothing after its "=" too) are skipped.
    const std::string v = view(lines[i]);
    const std::string rest = v.substr(v.find('=') + 1);
    std::string text = rest.empty() ? std::string() : rest + "\n";
    const size_t end = textEnd(lines, i);
    for (++i; i < end; ++i)
        if (!lines[i].empty()) text += view(lines[i]) + "\n";
    return text;
}

void vqUserProfile::getText(const char* key, char* buffer) { getText(key, buffer, textRoom(key)); }

void vqUserProfile::getText(const char* key, char* buffer, unsigned size)
{
    bool found = false;
    std::string text = readText(key, found);
    unsigned room = textRoom(key);
    copyBounded(buffer, size < room ? size : room, text);
}

char* vqUserProfile::getTextN(const char* key)
{
    bool found = false;
    std::string text = readText(key, found);
    if (!found) return nullptr;
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (!out) return nullptr;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}
