// vqStatus: the result of every fallible operation. It holds numbered messages
// from the message table (common/vqMessageTable.h), oldest first, the id of the
// last one put in (code), whether any is user-facing, and the worst severity.
// It reads as success exactly while code is 0 or negative.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "common/vqErrorSystem.h"
#include "common/vqString.h"

// One argument of a message's printf-style format, kept with its kind so that a
// conversion that does not match the argument, or has none, formats safely.
class vqStatusArg {
public:
    enum Kind { Signed, Unsigned, Real, Text };

    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    vqStatusArg(T v) : kind_(Signed), i_(v)
    {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>, int> = 0>
    vqStatusArg(T v) : kind_(Unsigned), u_(v)
    {}
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    vqStatusArg(T v) : kind_(Signed), i_(static_cast<long long>(v))
    {}
    vqStatusArg(double v) : kind_(Real), d_(v) {}
    vqStatusArg(const char* s) : kind_(Text), s_(s) {}
    vqStatusArg(std::nullptr_t) : kind_(Text) {}
    vqStatusArg(const unsigned char* s) : kind_(Text), s_(reinterpret_cast<const char*>(s)) {}
    vqStatusArg(const vqString& s) : kind_(Text), s_(s) {}
    vqStatusArg(const std::string& s) : kind_(Text), s_(s.c_str()) {}

    Kind kind() const { return kind_; }
    long long asSigned() const;
    unsigned long long asUnsigned() const;
    double asReal() const;
    const char* asText() const;  // never null

private:
    Kind kind_;
    long long i_ = 0;
    unsigned long long u_ = 0;
    double d_ = 0;
    const char* s_ = nullptr;
};

class vqStatus {
public:
    enum which { first = 0, last = 1, all = 2 };

    vqStatus();
    // A status carrying message id formatted with args; id 0 gives an empty status.
    template <class... A> vqStatus(long id, const A&... args) : vqStatus() { put(id, {vqStatusArg(args)...}); }
    vqStatus(const vqStatus& other);
    virtual ~vqStatus();

    vqStatus& operator=(const vqStatus& other);
    // Replaces the status by the single message id, its text unformatted.
    vqStatus& operator=(long id);

    // Appends message id formatted with args, and makes id the code.
    template <class... A> void log(long id, const A&... args) { add(id, {vqStatusArg(args)...}); }

    // Message box with the chosen messages (which: 0 first, 1 last, other all); nothing when empty.
    void show(int w) const;
    // Question box: Yes/No with No the default for the ids 3502 and 3501, else OK/Cancel;
    // each button shows the text of the message that names it.
    // 1 for OK or No, 0 for Cancel or Yes; 1 without a box when empty.
    int question(int w, long firstButton, long secondButton) const;
    void flush();

    operator int() const { return code_ <= 0 ? 1 : 0; }
    long code() const { return code_; }
    int hasExternal() const { return hasExternal_; }
    // 0 error, 1 warning, 2 information.
    int severity() const { return severity_; }
    int numErrors() const { return static_cast<int>(entries_.size()); }
    vqString error(int i) const;
    vqString error(which w) const;
    int errorNum(int i) const;
    // 1 when entry i is technical (shown as message 5), 0 otherwise or when there is none.
    int isTechnical(int i) const;

    // The box captions shared by every status of the process; question() reloads them
    // from message 4. Restores the initial texts (tests).
    static void resetCaptions();

    // Largest formatted message, in bytes.
    static constexpr int maxText = 1023;

private:
    struct Entry {
        vqString text;
        long id;
        unsigned char technical;
    };

    void put(long id, std::initializer_list<vqStatusArg> args);
    void add(long id, std::initializer_list<vqStatusArg> args);
    std::string getFormat(long id, unsigned char& technical);
    std::string getString(int w) const;
    std::vector<long> idsShown(int w) const;

    std::vector<Entry> entries_;
    long code_ = 0;
    int hasExternal_ = 0;
    int severity_ = 2;
};

// printf-style formatting of a message text with typed arguments (%s, %d, %ld, %04ld,
// %c, %x, %u, %f, %%). A conversion without an argument formats an empty text or 0.
std::string vqFormatMessage(const char* format, std::initializer_list<vqStatusArg> args);
