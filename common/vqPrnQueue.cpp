/*
 * Keeps tagged texts in one vector in order of arrival, so pop uses it as a stack and pull as a
 * queue. Numbered calls count from 1 at the oldest entry. Tagged calls go through newestWith,
 * which searches from the newest end and returns a 0-based index or -1.
 */
#include "common/vqPrnQueue.h"

#include <cstddef>

void vqPrnQueue::push(const char* text, char tag) { entries_.push_back(Entry{vqString(text ? text : ""), tag}); }

vqString vqPrnQueue::pop()
{
    if (entries_.empty()) return vqString();
    vqString t = entries_.back().text;
    entries_.pop_back();
    return t;
}

vqString vqPrnQueue::pull()
{
    if (entries_.empty()) return vqString();
    vqString t = entries_.front().text;
    // Removing the front renumbers the rest: the former entry 2 is now entry 1.
    entries_.erase(entries_.begin());
    return t;
}

vqString vqPrnQueue::at(int n) const
{
    if (n < 1 || n > length()) return vqString();
    return entries_[static_cast<std::size_t>(n - 1)].text;
}

void vqPrnQueue::set(int n, const char* text)
{
    if (n < 1 || n > length()) return;
    entries_[static_cast<std::size_t>(n - 1)].text = text ? text : "";
}

int vqPrnQueue::newestWith(char tag) const
{
    for (int i = length() - 1; i >= 0; --i)
        if (entries_[static_cast<std::size_t>(i)].tag == tag) return i;
    return -1;
}

vqString vqPrnQueue::at(char tag) const
{
    int i = newestWith(tag);
    return i < 0 ? vqString() : entries_[static_cast<std::size_t>(i)].text;
}

void vqPrnQueue::set(char tag, const char* text)
{
    int i = newestWith(tag);
    if (i < 0) push(text, tag);
    else entries_[static_cast<std::size_t>(i)].text = text ? text : "";
}

void vqPrnQueue::addToStr(int c, int n)
{
    if (entries_.empty()) {
        char s[2] = {static_cast<char>(c), '\0'};
        push(s, 0);
        return;
    }
    // With three entries, n = 0 becomes 3, the newest, while n = 4 changes nothing.
    if (n < 1) n = length();
    if (n > length()) return;
    entries_[static_cast<std::size_t>(n - 1)].text.addChar(static_cast<char>(c));
}
