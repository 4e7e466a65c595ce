// vqMessageTable: the system's numbered message texts.
//
// The table's file ("messages.txt" in the installed data folder) is UTF-8, one
// message a line: the id, a tab, the text. In a text "\n" stands for a line
// feed and "\\" for a backslash; trailing blanks belong to the text. Lines that
// are empty or begin with "#" are comments. The texts are held in code page 936.
#pragma once

#include <istream>
#include <map>
#include <string>

class vqMessageTable {
public:
    // The process's table, loaded on first use.
    static const vqMessageTable& instance();

    // The text of id in code page 936, or null when the table lacks it.
    const std::string* text(long id) const;
    size_t size() const { return texts_.size(); }

    // Reads a table file; false (with the line in error) on a malformed line or when it cannot be read.
    bool load(const std::string& path, std::string* error = nullptr);
    // Parses the UTF-8 form into id -> UTF-8 text.
    static bool parse(std::istream& in, std::map<long, std::string>& out, std::string* error);

    static std::string fileName() { return "messages.txt"; }
    // The language of the texts: Simplified Chinese.
    static constexpr unsigned short languageId = 2052;

private:
    std::map<long, std::string> texts_;
};
