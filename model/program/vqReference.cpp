/*
 * Holds private copies of an object and an attribute together with a value, and combines them into
 * addresses, texts and checked stores. The attribute supplies the type code and range that guard
 * the value, and the index that fills in for addresses the object lacks. Texts are built from
 * templates whose placeholders insertNumerics replaces through the address getters. Both pointers
 * are set by the constructors and by assignment, and the other methods dereference them on that
 * basis.
 */
#include "model/program/vqReference.h"

#include <string>

// value_ starts as zero and takes its type from the attribute copy, so the attribute must be
// initialised before the body runs.
vqReference::vqReference(const vqPLCObject* object, const vqAttribute* attribute)
    : object_(object ? std::make_unique<vqPLCObject>(*object) : std::make_unique<vqPLCObject>()),
      attribute_(attribute ? std::make_unique<vqAttribute>(*attribute) : std::make_unique<vqAttribute>()), value_(0, 0)
{
    value_.setType(attribute_->getSizeOfValue());
}

vqReference::vqReference(const vqReference& other)
    : object_(std::make_unique<vqPLCObject>(*other.object_)),
      attribute_(std::make_unique<vqAttribute>(*other.attribute_)), value_(other.value_)
{}

vqReference& vqReference::operator=(const vqReference& other)
{
    if (this == &other) return *this;
    // Replaces both copies, so pointers taken earlier from objectPtr() or attribPtr() dangle after
    // an assignment.
    object_ = std::make_unique<vqPLCObject>(*other.object_);
    attribute_ = std::make_unique<vqAttribute>(*other.attribute_);
    value_ = other.value_;
    return *this;
}

vqReference::~vqReference() = default;

unsigned char vqReference::defined() const
{
    return object_->getType() != vqPLCObject::undefinedType &&
           attribute_->getAttribType() != vqAttribute::undefinedType;
}

vqStatus vqReference::read(vqValue& out) const
{
    vqStatus st;
    if (object_->getType() == vqPLCObject::undefinedType) {
        st.log(2013);
        return st;
    }
    out = value_;
    // write(const vqValue&) stores the caller's type along with the bytes; the attribute's type is
    // put back on the way out.
    out.setType(attribute_->getSizeOfValue());
    return st;
}

vqStatus vqReference::write(const vqValue& in)
{
    vqStatus st;
    if (!attribute_) {
        st.log(2013);
        return st;
    }
    int code = attribute_->getSizeOfValue();
    // Codes 0 and 2 are range-checked on the first word, compared as unsigned; code 12 is refused
    // and other codes are stored unchecked. On an error the old value stays.
    if (code == 0 || code == 2) {
        unsigned w0 = 0, low = 0, high = 0;
        in.get(w0);
        attribute_->getValueRange(low, high);
        if (w0 < low || w0 > high) st.log(1750);
    } else if (code == 12) {
        st.log(2021);
    }
    if (st) value_ = in;
    return st;
}

vqStatus vqReference::write(unsigned int w0, unsigned int w1)
{
    vqStatus st;
    int code = attribute_->getSizeOfValue();
    // Just codes 0 and 2 are stored through this overload; for others the value stays as it was
    // and the status is success.
    if (code != 0 && code != 2) return st;
    unsigned low = 0, high = 0;
    attribute_->getValueRange(low, high);
    if (w0 < low || w0 > high) st.log(1750);
    else value_.put(w0, w1);
    return st;
}

int vqReference::getXAddr() const
{
    return object_->getNumAddresses() >= 1 ? object_->getXAddr() : attribute_->getXAddr();
}

int vqReference::getYAddr() const
{
    // An object with a single address uses the attribute's index as its second one, hence the
    // attribute's getXAddr() here.
    return object_->getNumAddresses() >= 2 ? object_->getYAddr() : attribute_->getXAddr();
}

int vqReference::getZAddr() const { return attribute_->getXAddr(); }

unsigned char vqReference::isCommentable() const
{
    if (!object_->isCommentable()) return 0;
    int t = attribute_->getAttribType();
    switch (t) {
    case 77:
    case 78:
    case 79:
    case 80:
    case 81:
    case 83:
    case 85:
    case 87:
    case 89: return 1;
    default: return t >= 109 && t <= 119;
    }
}

void vqReference::insertNumerics(const vqString& in, vqString& out) const
{
    std::string r;
    // With x address 3 and y address 5, "Ai_j" becomes "A3.5". The letters i, j and k are replaced
    // wherever they occur, so plain text containing them must not pass through here.
    for (const char* p = in; *p; ++p) {
        switch (*p) {
        case '_': r += '.'; break;
        case 'i': r += std::to_string(getXAddr()); break;
        case 'j': r += std::to_string(getYAddr()); break;
        case 'k': r += std::to_string(getZAddr()); break;
        default: r += *p; break;
        }
    }
    out = r.c_str();
}

void vqReference::getResolved(vqString& out) const
{
    vqString text;
    object_->getResolved(text);
    // An object without a text gets no suffix, so the result stays empty.
    if (text.length() > 0) text += attribute_->suffix();
    insertNumerics(text, out);
}

void vqReference::getSymbolic(vqString& out) const
{
    object_->getSymbolic(out);
    if (out.length() == 0) return;
    vqString suffix, expanded;
    attribute_->getAttribString(suffix);
    // The suffix is expanded by itself: a symbol may contain i, j, k or an underscore, which must
    // survive.
    insertNumerics(suffix, expanded);
    out += expanded;
}

unsigned int vqReference::getValueAsUInt() const
{
    unsigned w0 = 0;
    value_.get(w0);
    return w0;
}

long vqReference::getValueAsLong() const
{
    int32_t v = 0;
    unsigned second = 0;
    // Goes through the value's type, so a 16-bit word can come out negative, unlike in
    // getValueAsUInt().
    value_.getTrue(v, second);
    return v;
}

int vqReference::getValueAsBytes(unsigned char* buffer, int n) const
{
    // At most eight bytes are copied; an n below 1 copies nothing and is returned unchanged.
    if (n >= 1) value_.get(buffer, n > 8 ? 8 : n);
    return n <= 8 ? n : 8;
}
