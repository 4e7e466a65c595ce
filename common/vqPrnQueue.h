// vqPrnQueue: the small list of tagged texts behind the print manager's titles, title
// symbols and kept lines. Numbered access counts from the oldest entry (1 = oldest).
#pragma once

#include <vector>

#include "common/vqString.h"

class vqPrnQueue {
public:
    void push(const char* text, char tag);
    vqString pop();   // newest; an empty text when empty
    vqString pull();  // oldest; an empty text when empty
    int length() const { return static_cast<int>(entries_.size()); }

    // Entry n (1 = oldest); outside 1 to length an empty text, and set does nothing.
    vqString at(int n) const;
    void set(int n, const char* text);
    // The newest entry with the tag; set adds one when there is none.
    vqString at(char tag) const;
    void set(char tag, const char* text);
    // Appends character c to entry n; n below 1: the newest. An empty list gets a new
    // entry holding c with tag 0.
    void addToStr(int c, int n);

private:
    struct Entry {
        vqString text;
        char tag;
    };
    int newestWith(char tag) const;
    std::vector<Entry> entries_;  // oldest first
};
