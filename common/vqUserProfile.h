// vqUserProfile: one section of a settings profile, the settings file
// "mz462.ini" or a print profile (".prt", path as given). The settings file is
// the user's (in vqFindFile::userFolder()), with the installation folder's copy
// as its defaults: a key or a section the user's file lacks is read from there,
// and writes go to the user's file only. Every read opens the file anew; every
// write rewrites the whole file aside and renames it over the old one. Keys and
// section names match without regard to case; lines end with CR LF.
#pragma once

#include <functional>
#include <string>
#include <vector>

class vqUserProfile {
public:
    // A name ending in ".prt" (any case) is used as given; any other is the user's file of
    // that name over the installation folder's. The search variable is kept and not used.
    vqUserProfile(const char* section, const char* fileName, const char* searchVariable);
    virtual ~vqUserProfile();
    vqUserProfile(const vqUserProfile&) = default;
    vqUserProfile& operator=(const vqUserProfile&) = default;

    // The value read as by strtol with base 0; the default when missing or empty.
    int getInteger(const char* key, int defaultValue);
    // The value when it is not empty and at most size characters long, else the default
    // (cut to size). buffer holds size characters and the terminator.
    void getString(const char* key, const char* defaultValue, char* buffer, unsigned size);
    int validSection();
    // Writes return false when the file could not be replaced (it stays as it was) or the key
    // cannot be written: empty, beginning with "[" or a blank, or holding "=", CR or LF.
    bool setInteger(const char* key, int value);
    // A value is one line: it ends at its first carriage return or line feed.
    bool setString(const char* key, const char* value);

    // Multi-line items of print profiles, wrapped to the key's width. A text that has a line
    // reading as an item ("@Date=...") or a print-section header ("[Cover]"), once wrapped,
    // is refused (false), the file unchanged; any other line reads back as written.
    bool saveText(const char* key, const char* text);
    // Copies the item's text (CR LF line breaks; empty when missing) into buffer, which
    // holds textRoom(key) bytes and the terminator; a longer text is cut.
    void getText(const char* key, char* buffer);
    void getText(const char* key, char* buffer, unsigned size);
    // The item's text in a buffer from malloc that the caller releases with free();
    // null when the file or the section is missing.
    char* getTextN(const char* key);

    // Line width of a text item and the room getText gives its text, in bytes.
    static unsigned textWidth(const char* key);
    static unsigned textRoom(const char* key);

    // The file written; defaultsPath() is the installation folder's copy (empty when none).
    const std::string& path() const { return path_; }
    const std::string& defaultsPath() const { return defaults_; }
    const std::string& section() const { return section_; }

protected:
    std::string getEntry(const char* key);
    bool addEntry(const char* key, const char* value);

private:
    bool readLines(std::vector<std::string>& lines) const;
    static bool readLinesOf(const std::string& path, std::vector<std::string>& lines);
    // The key's value in the section of that file; found says whether the key is there.
    std::string entryIn(const std::string& path, const char* key, bool& found) const;
    bool findSection(const std::vector<std::string>& lines, size_t& after) const;
    bool writeLines(const std::vector<std::string>& lines, bool trailingEmptyLine) const;
    bool rewrite(const std::vector<std::string>& item, const std::function<bool(const std::string&)>& matches,
                 bool text) const;
    std::string readText(const char* key, bool& found);

    std::string section_;
    std::string searchVariable_;
    std::string path_;
    std::string defaults_;
};
