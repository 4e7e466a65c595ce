/*
 * Turns message ids and arguments into stored texts, and stored texts into message boxes. put and
 * add fetch a format through getFormat, expand it with vqFormatMessage, cut the result and append
 * an entry. show and question join entries with getString and hand them, with the ids from
 * idsShown, to vqErrorSystem, which fills the request for vqMessageBox::run. On the way getFormat
 * lowers severity_, which later picks the caption and the icon. The captions are shared by the
 * whole process, and question can replace them from message 4.
 */
#include "common/vqStatus.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/vqCodePage.h"
#include "common/vqMessageBox.h"
#include "common/vqMessageTable.h"

namespace {

const char* const kInitialCaptions[3] = {"ERROR", "WARNING", "INFORMATION"};
std::string g_captions[3] = {kInitialCaptions[0], kInitialCaptions[1], kInitialCaptions[2]};

const char* const kNoText = "Error [%ld], No error message available\n";

// Keeps at most max bytes of s, never splitting a double-byte character.
void cut(std::string& s, size_t max) { s.resize(vqCodePage::cutLength(s.data(), s.size(), max)); }

// The name a message gives a button: its text after the prefix, without trailing blanks;
// empty for id 0 or an id the table lacks.
std::string buttonName(long id)
{
    const std::string* t = id > 0 ? vqMessageTable::instance().text(id) : nullptr;
    // The first three characters are the prefix, so a text of three or fewer has no name in it.
    if (!t || t->size() <= 3) return std::string();
    std::string name = t->substr(3);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    return name;
}

// Widths and precisions beyond this are not honoured: a message never needs them.
constexpr int kMaxField = 1024;

}  // namespace

long long vqStatusArg::asSigned() const
{
    switch (kind_) {
    case Signed: return i_;
    case Unsigned: return static_cast<long long>(u_);
    case Real:
        // Converting NaN or an out-of-range double to an integer is undefined in C++, so NaN
        // becomes 0 and values are clamped a little inside the 64-bit limits.
        if (std::isnan(d_)) return 0;
        if (d_ >= 9.2e18) return INT64_MAX;
        if (d_ <= -9.2e18) return INT64_MIN;
        return static_cast<long long>(d_);
    case Text: break;
    }
    return 0;
}

unsigned long long vqStatusArg::asUnsigned() const
{
    if (kind_ == Unsigned) return u_;
    // Negative values wrap: a signed -1 becomes the largest 64-bit value, which the formatter then
    // narrows to the conversion's width.
    return static_cast<unsigned long long>(asSigned());
}

double vqStatusArg::asReal() const
{
    switch (kind_) {
    case Signed: return static_cast<double>(i_);
    case Unsigned: return static_cast<double>(u_);
    case Real: return d_;
    case Text: break;
    }
    return 0;
}

// The pointer is borrowed from the caller's string, so an argument must not be kept beyond the
// call it was made for.
const char* vqStatusArg::asText() const { return kind_ == Text && s_ ? s_ : ""; }

// Parses each conversion itself and rebuilds it with a length modifier that matches the value
// really passed to snprintf, so a format that disagrees with its arguments cannot misread them.
// "%04ld" with 7 is rebuilt as "%04lld" and gives "0007".
std::string vqFormatMessage(const char* format, std::initializer_list<vqStatusArg> args)
{
    std::string out;
    if (!format) return out;
    const vqStatusArg* next = args.begin();
    const vqStatusArg* end = args.end();
    static const vqStatusArg none(static_cast<const char*>(nullptr));  // formats as "" or 0
    // Arguments are used up strictly from left to right, a '*' width or precision before the value
    // it applies to. Once they run out, each further call returns none.
    auto take = [&]() -> const vqStatusArg& { return next != end ? *next++ : none; };

    const char* p = format;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        std::string fmt = "%";
        while (*p && std::strchr("-+ #0", *p)) fmt += *p++;
        // Returns a width or precision as digits, so a '*' never reaches snprintf: "%*d" with 5
        // and 42 becomes "%5lld". A negative '*' width keeps its minus sign, which printf reads as
        // left alignment.
        auto number = [&](bool allowStar) -> std::string {
            if (allowStar && *p == '*') {
                ++p;
                long long v = take().asSigned();
                if (v > kMaxField) v = kMaxField;
                if (v < -kMaxField) v = -kMaxField;
                return std::to_string(v);
            }
            long v = 0;
            bool any = false;
            while (*p >= '0' && *p <= '9') {
                any = true;
                // Stops growing once the limit is reached, so a long run of digits cannot
                // overflow: 99999 stops at 9999 and is then lowered to 1024.
                if (v < kMaxField) v = v * 10 + (*p - '0');
                ++p;
            }
            if (v > kMaxField) v = kMaxField;
            return any ? std::to_string(v) : std::string();
        };
        fmt += number(true);
        if (*p == '.') {
            ++p;
            std::string prec = number(true);
            // A negative precision counts as none; a lone "." as 0.
            if (prec.empty()) fmt += ".0";
            else if (prec[0] != '-') fmt += "." + prec;
        }
        int bits = 32;  // the system's int and long are 32-bit
        if (*p == 'h') {
            ++p;
            bits = 16;
            if (*p == 'h') {
                ++p;
                bits = 8;
            }
        } else if (*p == 'l') {
            // A single 'l' is skipped and leaves bits at 32; only "ll" widens the value.
            ++p;
            if (*p == 'l') {
                ++p;
                bits = 64;
            }
        } else if (*p == 'L' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'q') {
            ++p;
            bits = 64;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            p += 3;
            bits = 64;
        }
        char conv = *p;
        // The format ended inside a conversion, so the unfinished part is copied as it stands:
        // "50%" stays "50%".
        if (!conv) {
            out.append(start);
            break;
        }
        ++p;
        // Width and precision are each at most kMaxField, so an integer with its sign or base
        // prefix fits. Texts and reals can be longer and are measured first instead.
        char buf[2 * kMaxField + 64];
        switch (conv) {
        case 'd':
        case 'i': {
            // The value is narrowed to the width the format asks for before printing: 70000 under
            // "%hd" prints as 4464.
            long long v = take().asSigned();
            if (bits == 32) v = static_cast<int32_t>(v);
            else if (bits == 16) v = static_cast<int16_t>(v);
            else if (bits == 8) v = static_cast<int8_t>(v);
            std::snprintf(buf, sizeof buf, (fmt + "lld").c_str(), v);
            out += buf;
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            // A signed -1 under "%u" arrives as a 64-bit value of all ones and is narrowed to
            // 4294967295.
            unsigned long long v = take().asUnsigned();
            if (bits == 32) v = static_cast<uint32_t>(v);
            else if (bits == 16) v = static_cast<uint16_t>(v);
            else if (bits == 8) v = static_cast<uint8_t>(v);
            std::snprintf(buf, sizeof buf, (fmt + "ll" + conv).c_str(), v);
            out += buf;
            break;
        }
        case 'c': {
            const vqStatusArg& a = take();
            // A text argument gives its first byte. For an empty text or the value 0 the character
            // is a terminator, so only padding placed before it reaches out.
            int c = a.kind() == vqStatusArg::Text ? a.asText()[0] : static_cast<unsigned char>(a.asSigned());
            std::snprintf(buf, sizeof buf, (fmt + "c").c_str(), c);
            out += buf;
            break;
        }
        case 's': {
            const vqStatusArg& a = take();
            std::string text;
            if (a.kind() == vqStatusArg::Text) text = a.asText();
            else if (a.kind() == vqStatusArg::Unsigned) text = std::to_string(a.asUnsigned());
            else if (a.kind() == vqStatusArg::Signed) text = std::to_string(a.asSigned());
            else text = std::to_string(a.asReal());
            // The first call only measures. The second needs room for the terminator as well,
            // which the resize then drops.
            int n = std::snprintf(nullptr, 0, (fmt + "s").c_str(), text.c_str());
            if (n > 0) {
                std::string tmp(static_cast<size_t>(n) + 1, '\0');
                std::snprintf(tmp.data(), tmp.size(), (fmt + "s").c_str(), text.c_str());
                tmp.resize(static_cast<size_t>(n));
                out += tmp;
            }
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            double v = take().asReal();
            // Measured like a text, because "%f" writes out every integer digit, over 300 of them
            // for the largest doubles.
            int n = std::snprintf(nullptr, 0, (fmt + conv).c_str(), v);
            if (n > 0) {
                std::string tmp(static_cast<size_t>(n) + 1, '\0');
                std::snprintf(tmp.data(), tmp.size(), (fmt + conv).c_str(), v);
                tmp.resize(static_cast<size_t>(n));
                out += tmp;
            }
            break;
        }
        case 'p': {
            // Flags, width and length in the format are ignored here: at least eight uppercase hex
            // digits are printed, and a text argument counts as 0.
            std::snprintf(buf, sizeof buf, "%08llX", take().asUnsigned());
            out += buf;
            break;
        }
        case 'n':
            // The argument is still used up, so that the conversions after it keep their own
            // arguments.
            take();  // never written through
            break;
        // An unknown conversion is copied literally and uses up no argument for its value.
        default: out.append(start, static_cast<size_t>(p - start)); break;
        }
        if (out.size() > 64 * 1024) break;  // far beyond any message; the caller cuts anyway
    }
    return out;
}

vqStatus::vqStatus() = default;

vqStatus::vqStatus(const vqStatus& other)
    : entries_(other.entries_), code_(other.code_), hasExternal_(other.hasExternal_), severity_(other.severity_)
{}

vqStatus::~vqStatus() { flush(); }

vqStatus& vqStatus::operator=(const vqStatus& other)
{
    // Without this test, flush would empty the source of a self-assignment before it is copied.
    if (this == &other) return *this;
    flush();
    entries_ = other.entries_;
    code_ = other.code_;
    hasExternal_ = other.hasExternal_;
    severity_ = other.severity_;
    return *this;
}

vqStatus& vqStatus::operator=(long id)
{
    flush();
    if (id != 0) {
        unsigned char technical = 1;
        std::string format = getFormat(id, technical);
        // The format is stored as it is, so a "%s" in the message stays visible in the text.
        entries_.push_back(Entry{vqString(format.c_str()), id, technical});
        if (!technical) hasExternal_ = 1;
    }
    code_ = id;
    return *this;
}

// Looks up the message and reads its prefix: a 'T' or 't' in the first character marks it as
// technical, an 'E' or 'W' in the second can lower severity_. A text "UE Cannot open %s" takes
// severity_ from 2 to 0 and returns "Cannot open %s" with technical 0.
std::string vqStatus::getFormat(long id, unsigned char& technical)
{
    technical = 1;
    std::string format = vqFormatMessage(kNoText, {id});
    const vqMessageTable& table = vqMessageTable::instance();
    const std::string* text = table.text(id);
    // An id the table lacks counts as technical, and its text is the fallback with the id filled
    // in.
    if (!text) return format;
    technical = 0;
    char kind = text->size() > 1 ? (*text)[1] : ' ';
    // Severity only moves towards 0 here, so a warning that follows an error leaves it at error.
    if (severity_ == 1 && kind == 'E') severity_ = 0;
    else if (severity_ == 2 && kind == 'W') severity_ = 1;
    else if (severity_ == 2 && kind == 'E') severity_ = 0;

    char first = text->empty() ? ' ' : (*text)[0];
    if (first == 'T' || first == 't') {
        technical = 1;
        // A technical message does not show its own text: message 5 stands in for it, with the id
        // as argument. If message 5 is missing, the fallback text remains.
        const std::string* five = table.text(5);
        if (five) {
            format = vqFormatMessage(five->size() > 3 ? five->c_str() + 3 : "", {id});
            cut(format, 254);
        }
        return format;
    }
    format = text->size() > 3 ? text->substr(3) : std::string();
    // Cutting comes before trimming, so that blanks left at the end by the cut go too. At least
    // one character of a non-empty text is kept.
    cut(format, 254);
    while (format.size() > 1 && (format.back() == ' ' || format.back() == '\t')) format.pop_back();
    return format;
}

void vqStatus::put(long id, std::initializer_list<vqStatusArg> args)
{
    // This must come before getFormat, which can only lower the severity from here.
    severity_ = 2;
    code_ = id;
    if (id == 0) return;
    unsigned char technical = 1;
    std::string format = getFormat(id, technical);
    std::string text = vqFormatMessage(format.c_str(), args);
    // The format was already limited, but its arguments can make the text longer again.
    cut(text, maxText);
    entries_.push_back(Entry{vqString(text.c_str()), id, technical});
    if (!technical) hasExternal_ = 1;
}

void vqStatus::add(long id, std::initializer_list<vqStatusArg> args)
{
    if (id == 0) {
        // Id 0 adds nothing: a status that holds messages must not turn into a success.
        if (entries_.empty()) code_ = 0;
        return;
    }
    unsigned char technical = 1;
    std::string format = getFormat(id, technical);
    std::string text = vqFormatMessage(format.c_str(), args);
    cut(text, maxText);
    code_ = id;
    entries_.push_back(Entry{vqString(text.c_str()), id, technical});
    if (!technical) hasExternal_ = 1;
}

void vqStatus::flush()
{
    entries_.clear();
    code_ = 0;
    hasExternal_ = 0;
}

vqString vqStatus::error(int i) const
{
    if (i < 0 || i >= numErrors()) return vqString();
    return entries_[static_cast<size_t>(i)].text;
}

int vqStatus::errorNum(int i) const
{
    if (i < 0 || i >= numErrors()) return 0;
    return static_cast<int>(entries_[static_cast<size_t>(i)].id);
}

int vqStatus::isTechnical(int i) const
{
    if (i < 0 || i >= numErrors()) return 0;
    return entries_[static_cast<size_t>(i)].technical;
}

// Joins the texts without any separator, unlike getString, which ends each one with a newline.
vqString vqStatus::error(which w) const
{
    std::string out;
    if (w == last) {
        if (!entries_.empty()) out = entries_.back().text;
    } else {
        for (const Entry& e : entries_) {
            out += e.text;
            if (w == first) break;
        }
    }
    cut(out, maxText);
    return vqString(out.c_str());
}

std::string vqStatus::getString(int w) const
{
    std::string out;
    size_t from = (w == last && !entries_.empty()) ? entries_.size() - 1 : 0;
    for (size_t i = from; i < entries_.size(); ++i) {
        const vqString& t = entries_[i].text;
        // The limit counts the newline, so the result is at most 1022 bytes. A message that does
        // not fit is left out whole, and a later, shorter one can still go in: after 600 bytes,
        // one of 500 is skipped but one of 100 is added.
        if (out.size() + static_cast<size_t>(t.length()) < 1022) {
            out += t;
            out += '\n';
        }
        if (w == first) break;
    }
    return out;
}

// Has to select entries by the same rule as getString, so that the ids match the lines shown. used
// counts each text plus its newline; change the limit in both places together.
std::vector<long> vqStatus::idsShown(int w) const
{
    std::vector<long> ids;
    size_t from = (w == last && !entries_.empty()) ? entries_.size() - 1 : 0;
    size_t used = 0;
    for (size_t i = from; i < entries_.size(); ++i) {
        size_t len = static_cast<size_t>(entries_[i].text.length());
        if (used + len < 1022) {
            used += len + 1;
            ids.push_back(entries_[i].id);
        }
        if (w == first) break;
    }
    return ids;
}

void vqStatus::show(int w) const
{
    if (entries_.empty()) return;
    // sev indexes g_captions, so a value outside 0 to 2 falls back to information.
    int sev = severity_ < 0 || severity_ > 2 ? 2 : severity_;
    std::string text = getString(w);
    vqErrorSystem::ReportVqError(0, static_cast<vqErrorSystem::ErrorType>(sev), g_captions[sev].c_str(), text.c_str(),
                                 nullptr, nullptr, idsShown(w));
}

int vqStatus::question(int w, long firstButton, long secondButton) const
{
    if (entries_.empty()) return 1;
    // The captions are reloaded at each question. If message 4 is missing or has too few words or
    // captions, the present ones stay.
    if (const std::string* four = vqMessageTable::instance().text(4)) {
        std::string all = four->substr(0, vqCodePage::cutLength(four->data(), four->size(), 255));
        while (!all.empty() && all.back() == ' ') all.pop_back();
        // Words: "TE", "~Ok", "~Cancel", then the captions separated by ';'.
        std::vector<std::string> words;
        size_t i = 0;
        // Stops after four words, so a caption cannot contain a blank: anything behind it is
        // ignored.
        while (i < all.size() && words.size() < 4) {
            while (i < all.size() && all[i] == ' ') ++i;
            size_t j = all.find(' ', i);
            if (j == std::string::npos) j = all.size();
            if (j > i) words.push_back(all.substr(i, j - i));
            i = j;
        }
        if (words.size() == 4) {
            std::vector<std::string> parts;
            size_t s = 0;
            for (;;) {
                size_t k = words[3].find(';', s);
                parts.push_back(words[3].substr(s, k == std::string::npos ? std::string::npos : k - s));
                if (k == std::string::npos) break;
                s = k + 1;
            }
            // Fewer than three captions change nothing, and extra ones are ignored.
            if (parts.size() >= 3)
                for (int c = 0; c < 3; ++c) {
                    cut(parts[static_cast<size_t>(c)], 32);
                    g_captions[c] = parts[static_cast<size_t>(c)];
                }
        }
    }
    int sev = severity_ < 0 || severity_ > 2 ? 2 : severity_;
    std::string text = getString(w);
    // Only the exact pair 3502 and 3501 yields both names, which ReportVqError needs for a Yes/No
    // box; one match alone still gives OK/Cancel.
    const char* no = firstButton == 3502 ? "NO" : "";
    const char* yes = secondButton == 3501 ? "YES" : "";
    // The buttons carry the texts of the messages they are named by: Yes and No take the
    // second and first, OK and Cancel the first and second.
    const bool yesNo = *no && *yes;
    std::vector<std::string> names = yesNo
                                         ? std::vector<std::string>{buttonName(secondButton), buttonName(firstButton)}
                                         : std::vector<std::string>{buttonName(firstButton), buttonName(secondButton)};
    int answer = vqErrorSystem::ReportVqError(1, static_cast<vqErrorSystem::ErrorType>(sev), g_captions[sev].c_str(),
                                              text.c_str(), no, yes, idsShown(w), names);
    // OK and No share the result 1, so a caller has to know which kind of box it asked for.
    return (answer == vqMessageBox::Ok || answer == vqMessageBox::No) ? 1 : 0;
}

void vqStatus::resetCaptions()
{
    for (int c = 0; c < 3; ++c) g_captions[c] = kInitialCaptions[c];
}

int vqErrorSystem::ReportVqError(int mode, ErrorType type, const char* caption, const char* text,
                                 const char* firstButton, const char* secondButton)
{
    return ReportVqError(mode, type, caption, text, firstButton, secondButton, {});
}

int vqErrorSystem::ReportVqError(int mode, ErrorType type, const char* caption, const char* text,
                                 const char* firstButton, const char* secondButton, const std::vector<long>& ids,
                                 const std::vector<std::string>& buttonNames)
{
    // The two names together override the mode passed in, so a Yes/No box needs no mode 2 from the
    // caller.
    if (firstButton && secondButton && std::strcmp(firstButton, "NO") == 0 && std::strcmp(secondButton, "YES") == 0)
        mode = 2;
    vqMessageBoxRequest request;
    // Modes other than 1 and 2 become 0, and such a box gets no button names below.
    request.buttons = (mode == 1 || mode == 2) ? mode : 0;
    request.icon = (type == error || type == warning) ? type : 2;
    request.caption = caption ? caption : "";
    request.text = text ? text : "";
    request.ids = ids;
    if (request.buttons != 0) request.buttonNames = buttonNames;
    return vqMessageBox::run(request);
}

void vqErrorSystem::vqFatalError()
{
    vqStatus status;
    // Each message is logged and shown in turn, because last picks only the newest entry; logging
    // both first would show 1506 twice.
    status.log(1505);
    status.show(vqStatus::last);
    status.log(1506);
    status.show(vqStatus::last);
    // std::exit does not return and does not unwind the stack, so the local status is not
    // destroyed.
    std::exit(1);
}
