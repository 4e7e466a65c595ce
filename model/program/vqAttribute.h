// vqAttribute: one attribute definition of the PLC object catalogue (or a copy of one,
// carrying the index read from a reference text in its X address).
#pragma once

#include <cstdint>

#include "common/vqString.h"

class vqAttribute {
public:
    // Kind flags.
    static constexpr uint32_t headerFlag = 0x01;
    static constexpr uint32_t intConfigFlag = 0x02;
    static constexpr uint32_t extConfigFlag = 0x04;
    static constexpr uint32_t baseFlag = 0x08;
    static constexpr uint32_t animatableFlag = 0x10;
    static constexpr uint32_t bitChainFlag = 0x20;
    static constexpr uint32_t wordTableFlag = 0x40;

    // Width of the name and suffix fields, terminator included.
    static constexpr int textSize = 21;

    // Type and owner of the default attribute.
    static constexpr int32_t undefinedType = 1000;

    constexpr vqAttribute() { name_[0] = suffix_[0] = '\0'; }
    // Texts longer than 20 characters are cut (the catalogue's own names are far shorter).
    constexpr vqAttribute(int type, int owner, const char* name, const char* suffix, unsigned flags, unsigned low,
                          unsigned high, int valueType, int position)
        : type_(type), owner_(owner), flags_(flags), low_(low), high_(high), valueType_(valueType), position_(position),
          xAddr_(-1)
    {
        copyText(name_, name);
        copyText(suffix_, suffix);
    }
    constexpr vqAttribute(const vqAttribute& other) { assignObject(other); }
    constexpr vqAttribute& operator=(const vqAttribute& other)
    {
        if (this != &other) assignObject(other);
        return *this;
    }

    int getAttribType() const { return type_; }
    void setAttrType(int type) { type_ = static_cast<int32_t>(type); }
    int getOwner() const { return owner_; }
    const char* name() const { return name_; }
    const char* suffix() const { return suffix_; }
    unsigned getFlags() const { return flags_; }

    void getAttribString(vqString& out) const { out = suffix_; }
    void getValueRange(unsigned& low, unsigned& high) const
    {
        low = low_;
        high = high_;
    }
    // The range as values are shown; the stored range words read as signed 32-bit numbers,
    // so the immediate value's -32768 stays negative on a 64-bit machine.
    void getTrueRangeForValue(int32_t& low, int32_t& high) const;
    void getTrueRangeForValue(long& low, long& high) const;
    int getSizeOfValue() const { return valueType_; }
    int getPosition() const { return position_; }
    void setPosition(int position) { position_ = static_cast<int32_t>(position); }
    int getXAddr() const { return xAddr_; }
    void setXAddr(int x) { xAddr_ = static_cast<int32_t>(x); }
    // Index range of the attribute's own index, by attribute type; -1, -1 when it has none.
    void getAddrRange(int& first, int& last) const;

    unsigned char isHeaderAttr() const { return (flags_ & headerFlag) != 0; }
    unsigned char isIntConfigAttr() const { return (flags_ & intConfigFlag) != 0; }
    unsigned char isExtConfigAttr() const { return (flags_ & extConfigFlag) != 0; }
    unsigned char isBaseAttr() const { return (flags_ & baseFlag) != 0; }
    unsigned char isAnimatable() const { return (flags_ & animatableFlag) != 0; }
    unsigned char isBitChain() const { return (flags_ & bitChainFlag) != 0; }
    unsigned char isWordTable() const { return (flags_ & wordTableFlag) != 0; }
    unsigned char isDataAttr() const { return (flags_ & (headerFlag | intConfigFlag | extConfigFlag | baseFlag)) == 0; }

private:
    constexpr void assignObject(const vqAttribute& o)
    {
        type_ = o.type_;
        owner_ = o.owner_;
        for (int i = 0; i < textSize; ++i) {
            name_[i] = o.name_[i];
            suffix_[i] = o.suffix_[i];
        }
        flags_ = o.flags_;
        low_ = o.low_;
        high_ = o.high_;
        valueType_ = o.valueType_;
        position_ = o.position_;
        xAddr_ = o.xAddr_;
    }
    static constexpr void copyText(char* to, const char* from)
    {
        int i = 0;
        for (; from && from[i] && i < textSize - 1; ++i) to[i] = from[i];
        for (; i < textSize; ++i) to[i] = '\0';
    }

    int32_t type_ = undefinedType;
    int32_t owner_ = undefinedType;
    char name_[textSize] = {};
    char suffix_[textSize] = {};
    uint32_t flags_ = 0;
    uint32_t low_ = 0;
    uint32_t high_ = 65535;
    int32_t valueType_ = 9;
    int32_t position_ = 0;
    int32_t xAddr_ = -1;
};
