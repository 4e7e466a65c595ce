/*
 * Implements the bounded lists and stacks that a conversion fills, and the rules for constant
 * operands and failure messages. Each container works on a fixed array and a count: additions test
 * the count first and report a full array through their result, which the caller has to look at.
 * Entries at or beyond the count are normally leftovers, except in the text stack, where the entry
 * at the count is the line being written: it is emptied, appended to and then closed by a push.
 */
#include "model/ladder/vqConversion.h"

#include <cstring>

// ---- IList ----

int IList::find(int id) const
{
    for (int i = 0; i < count_; ++i)
        if (ids_[size_t(i)] == id) return i;
    return -1;
}

int IList::add(int id, int allowDuplicate)
{
    // The full test comes first, so a full list answers 1 even for an id that would have been
    // ignored.
    if (count_ >= kCapacity) return 1;
    if (id < 1) return 0;
    if (!allowDuplicate && find(id) >= 0) return 0;
    ids_[size_t(count_++)] = id;
    return 0;
}

void IList::remove(int id)
{
    if (id < 1) return;
    int i = find(id);
    if (i < 0) return;
    // Closes the gap by moving the later ids down, which keeps their order. Only the first
    // occurrence goes when duplicates were allowed in.
    for (; i + 1 < count_; ++i) ids_[size_t(i)] = ids_[size_t(i + 1)];
    ids_[size_t(--count_)] = 0;
}

int IList::replace(int oldId, int newId)
{
    int i = find(oldId);
    if (i >= 0) ids_[size_t(i)] = newId;
    return i;
}

void IList::clear()
{
    ids_.fill(0);
    count_ = 0;
}

// ---- NodeStack ----

void NodeStack::reset()
{
    count_ = 0;
    // The sentinel takes one of the 100 entries, which leaves room for 99 values.
    push(kSentinel);
}

bool NodeStack::push(int value)
{
    if (count_ >= kCapacity) return false;
    entries_[size_t(count_++)] = value;
    return true;
}

int NodeStack::pop()
{
    // The sentinel at the bottom can itself be popped. The count is then 0 and atBottom() is
    // false, although further pops still return -999.
    if (count_ <= 0) return kSentinel;
    return entries_[size_t(--count_)];
}

// ---- TextStack ----

void TextStack::clear()
{
    for (int i = 0; i < count_; ++i) entries_[size_t(i)] = "";
    count_ = 0;
}

bool TextStack::clearCurrent()
{
    if (count_ >= kCapacity) return false;
    entries_[size_t(count_)] = "";
    return true;
}

bool TextStack::push()
{
    if (count_ >= kCapacity) return false;
    // The entry that opens now is not emptied here; clearCurrent() does that.
    ++count_;
    return true;
}

bool TextStack::append(const char* text)
{
    if (count_ >= kCapacity) return false;
    if (!text || !*text) return true;
    vqString& entry = entries_[size_t(count_)];
    const int before = entry.length();
    entry += text;
    // A line the owned string cannot hold is refused, not cut.
    return entry.length() == before + int(std::strlen(text));
}

bool TextStack::append(const vqString& text) { return append(static_cast<const char*>(text)); }

// With all 100 entries closed the count is no valid index, so the empty none_ is returned in place
// of an entry.
const vqString& TextStack::current() const { return count_ < kCapacity ? entries_[size_t(count_)] : none_; }

const vqString& TextStack::at(int i) const { return i >= 0 && i < kCapacity ? entries_[size_t(i)] : none_; }

// ---- ConnectionList ----

void ConnectionList::clear()
{
    for (int i = 0; i < count_; ++i) items_[size_t(i)] = Connection{};
    count_ = 0;
}

int ConnectionList::add(int from, int to, int code, int line, const char* text)
{
    if (count_ >= kCapacity || code == 0) return 1;
    Connection& c = items_[size_t(count_++)];
    c.from = from;
    c.to = to;
    c.code = code;
    c.line = line;
    c.text = text ? text : "";
    return 0;
}

void ConnectionList::renameJunction(int oldId, int newId, int fromIndex)
{
    for (int i = fromIndex < 0 ? 0 : fromIndex; i < count_; ++i) {
        Connection& c = items_[size_t(i)];
        // Both ends are tested independently, so a connection from 5 to 5 becomes 7 to 7 when 5 is
        // renamed to 7.
        if (c.to == oldId) c.to = newId;
        if (c.from == oldId) c.from = newId;
    }
}

// ---- JunctionStack ----

bool JunctionStack::push(int junction)
{
    if (depth_ >= kCapacity) return false;
    entries_[size_t(depth_++)] = junction;
    return true;
}

bool JunctionStack::top(int& junction) const
{
    if (depth_ <= 0) return false;
    junction = entries_[size_t(depth_ - 1)];
    return true;
}

bool JunctionStack::pop(int& junction)
{
    // On an empty stack the caller's junction keeps its value.
    if (!top(junction)) return false;
    --depth_;
    return true;
}

// ---- statuses and constants ----

namespace vqReverser {

int messageOf(int status)
{
    switch (status) {
    case kShortOrReverse: return 5321;
    case kBlockOutputsJoined: return 5323;
    case kInvalidLogic: return 5328;
    case kMcrConditioned: return 5326;
    case kNotUnique: return 5218;
    case kStackError: return 6008;
    case kRetConditioned: return 5327;
    case kShort: return 5320;
    case kBlockPushed: return 5329;
    case kOpenShortPlaced: return 5221;
    case kXorPlaced: return 5212;
    case kTooBig: return 5314;
    default: return 5328;
    }
}

namespace {

int digitValue(char c, int radix)
{
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    // A digit too large for the radix counts as no digit: '2' is -1 in radix 2, and so is 'A' in
    // radix 10.
    return d < radix ? d : -1;
}

// Whether digits (at least one) of radix follow p to the end; nonzero tells whether any is not 0.
bool readDigits(const char* p, int radix, bool& nonzero)
{
    nonzero = false;
    if (!*p) return false;
    for (; *p; ++p) {
        int d = digitValue(*p, radix);
        if (d < 0) return false;
        if (d) nonzero = true;
    }
    return true;
}

}  // namespace

// Tells only zero from nonzero and never adds the digits up, so a long constant cannot overflow.
// "16#0F" and "-5" give 1, "2#000" gives 0, and "16#", "-" and "%I0.0" give -1. A minus sign is
// accepted only in front of a decimal.
int constantValue(const char* operand)
{
    if (!operand) return -1;
    const char* p = operand;
    int radix = 10;
    if (std::strncmp(p, "16#", 3) == 0) {
        radix = 16;
        p += 3;
    } else if (std::strncmp(p, "2#", 2) == 0) {
        radix = 2;
        p += 2;
    } else if (*p == '#') {
        radix = 16;
        ++p;
    } else if (*p == '-') {
        ++p;
    }
    bool nonzero = false;
    if (!readDigits(p, radix, nonzero)) return -1;
    return nonzero ? 1 : 0;
}

int constantGraphic(bool isLoad, int modifier, const char* operand)
{
    int negated;
    switch (modifier) {
    case 0:
    case 16: negated = 0; break;
    case 1:
    case 17: negated = 1; break;
    default: return 0;
    }
    int value = constantValue(operand);
    // This has to precede the negation, which would turn -1 into 0 and draw an operand that is no
    // constant as code 30.
    if (value < 0) return 0;
    // With modifier 1 an AND of 0 becomes 1 and gets 31, while a load of 1 becomes 0 and gets 30.
    if (negated) value = !value;
    if (!value) return 30;
    return isLoad ? 45 : 31;
}

}  // namespace vqReverser
