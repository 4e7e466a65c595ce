// vqString: the system's owned text, bytes of code page 936 (single-byte ASCII,
// double-byte Chinese), NUL-terminated, grown in blocks and bounded by one
// process-wide maximum length (the terminator included).
#pragma once

class vqString {
public:
    vqString();
    explicit vqString(int n);  // room for n characters, all zero
    vqString(const char* s);   // cut to maxLength - 1 characters
    vqString(const vqString& other);
    ~vqString();

    vqString& operator=(const char* s);
    vqString& operator=(const vqString& other);
    // Refuses (string unchanged) a text of maxLength characters or more.
    void set(const char* s);

    operator const char*() const { return text_; }
    char* charText() const { return text_; }
    void* voidText() const { return text_; }
    int length() const;
    char operator[](int i) const;

    // Appending refuses, unchanged, when the result would reach maxLength characters.
    vqString& operator+=(const char* s);
    vqString& cat(const char* s);
    void addChar(char c);
    void addNum(int value, int radix = 10);
    void addNum(long value, int radix = 10);
    void addNum(unsigned int value, int radix = 10);
    void addNum(unsigned long value, int radix = 10);

    // Byte-wise comparison on unsigned byte values.
    bool operator==(const vqString& o) const;
    bool operator!=(const vqString& o) const;
    bool operator<(const vqString& o) const;
    bool operator<=(const vqString& o) const;
    bool operator>(const vqString& o) const;
    bool operator>=(const vqString& o) const;
    // C texts compare as eq() and friends (also avoids ambiguity with the pointer conversion).
    bool operator==(const char* s) const { return eq(s) != 0; }
    bool operator!=(const char* s) const { return ne(s) != 0; }
    bool operator<(const char* s) const { return lt(s) != 0; }
    bool operator<=(const char* s) const { return le(s) != 0; }
    bool operator>(const char* s) const { return gt(s) != 0; }
    bool operator>=(const char* s) const { return ge(s) != 0; }
    int eq(const char* s) const;
    int ne(const char* s) const;
    int lt(const char* s) const;
    int le(const char* s) const;
    int gt(const char* s) const;
    int ge(const char* s) const;
    int compare(const char* s) const;  // -1, 0 or 1

    // Searches: positions are 0-based, -1 means none; a start of -1 searches from 0.
    int firstWhite(int start) const;
    int firstNoneWhite(int start) const;
    int firstChar(int c, int start) const;
    int lastChar(int c, int start) const;
    int findString(const char* pattern, int start) const;
    int findString(const vqString& pattern, int start) const;
    int scan(const char* set) const;
    int scan(const vqString& set) const;

    // Editing in place.
    void subString(int start, int len);
    void insertString(int pos, const vqString& s);  // pos is 1-based
    void replace(const char* oldText, const char* newText, int start);
    void setChars(int c, int start, unsigned count);
    void reverse();
    void toUpper();
    void toLower();
    vqString& trim();
    void removeLeadingZeros();
    void compress(vqString& out) const;

    // Classification: 1 or 0; the empty text passes.
    int isAlphaNumeric() const;
    int isAlpha() const;
    int isDigit() const;
    int isCtrl() const;
    int isPrintable() const;
    int isASCII() const;
    int isHexDigit(int withPrefix) const;

    // Conversions: 1 on success, -1 on error (the value is then left unchanged).
    int aBtol(long& value) const;
    int aHtol(long& value) const;
    int strToUint(unsigned& value, unsigned radix) const;

    static void setBlockSize(int size);
    static void setMaxLength(int length);
    static int blockSize();
    static int maxLength();

    int blocks() const { return blocks_; }

private:
    void allocate(int bytes);             // fresh buffer for at least bytes, zeroed
    bool assign(const char* s, int len);  // false when refused
    bool append(const char* s, int len);
    void adopt(char* buf, int cap);  // takes buf (cap bytes) as the new buffer

    char* text_ = nullptr;
    int blocks_ = 0;
    int capacity_ = 0;  // bytes of text_, kept so a later setBlockSize cannot mislead us

    static int blockSize_;
    static int maxLength_;
};
