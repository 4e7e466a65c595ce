/*
 * Loads numbered message texts from a file into a map and looks them up by id. The shared table is
 * built once, and a failed load is printed to stderr and leaves it empty, so text() then gives
 * null. load() has parse() check and unescape the lines, then converts the result from UTF-8.
 */
#include "common/vqMessageTable.h"

#include <cstdio>
#include <fstream>

#include "common/vqCodePage.h"
#include "common/vqFindFile.h"

const vqMessageTable& vqMessageTable::instance()
{
    static const vqMessageTable table = [] {
        vqMessageTable t;
        std::string error;
        std::string path = vqFindFile::dataFolder() + fileName();
        if (!t.load(path, &error)) std::fprintf(stderr, "message table %s: %s\n", path.c_str(), error.c_str());
        return t;
    }();
    return table;
}

const std::string* vqMessageTable::text(long id) const
{
    auto it = texts_.find(id);
    return it == texts_.end() ? nullptr : &it->second;
}

bool vqMessageTable::load(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot be read";
        return false;
    }
    std::map<long, std::string> utf8;
    // Parsing fills a separate map, so a bad line leaves the texts loaded earlier untouched.
    if (!parse(in, utf8, error)) return false;
    texts_.clear();
    for (auto& [id, text] : utf8) texts_[id] = vqCodePage::fromUtf8(text);
    return true;
}

bool vqMessageTable::parse(std::istream& in, std::map<long, std::string>& out, std::string* error)
{
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        long id = 0;
        // At most five digits keep the id within 99999, so the sum below cannot overflow before
        // its range is tested.
        bool ok = tab != std::string::npos && tab > 0 && tab <= 5;
        for (size_t i = 0; ok && i < tab; ++i) {
            if (line[i] < '0' || line[i] > '9') ok = false;
            else id = id * 10 + (line[i] - '0');
        }
        if (!ok || id < 1 || id > 65535 || out.count(id)) {
            if (error) *error = "line " + std::to_string(number) + ": bad or repeated id";
            return false;
        }
        std::string text;
        for (size_t i = tab + 1; i < line.size(); ++i) {
            // A backslash that ends the line has nothing to escape and is kept as text.
            if (line[i] == '\\' && i + 1 < line.size()) {
                char n = line[++i];
                if (n == 'n') text += '\n';
                else if (n == '\\') text += '\\';
                else if (n == 't') text += '\t';
                else {
                    if (error) *error = "line " + std::to_string(number) + ": bad escape";
                    return false;
                }
            } else {
                text += line[i];
            }
        }
        out[id] = text;
    }
    return true;
}
