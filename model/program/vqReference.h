// vqReference: one datum of the controller: owned copies of an object and of one of its
// attributes (with the attribute's index), and a value.
#pragma once

#include <cstdint>
#include <memory>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "model/program/vqAttribute.h"
#include "model/program/vqPLCObject.h"
#include "model/program/vqValue.h"

class vqTableHandle;

// Copying is deep: two references never share an object or attribute, so a change made through one
// is not seen in the other or in the object it was built from.
class vqReference {
public:
    // Copies of object and attribute, or an undefined object and a default attribute for null.
    vqReference(const vqPLCObject* object = nullptr, const vqAttribute* attribute = nullptr);
    vqReference(const vqReference& other);
    vqReference& operator=(const vqReference& other);
    ~vqReference();

    // Needs both a defined object and a defined attribute, whereas read() refuses just an
    // undefined object.
    unsigned char defined() const;

    // The stored value, no controller access.
    vqStatus read(vqValue& out) const;
    // Guarded stores, no controller access.
    vqStatus write(const vqValue& in);
    // The two words are stored together after a range check of w0; w1 is not checked.
    vqStatus write(unsigned int w0, unsigned int w1);

    void getSymbolic(vqString& out) const;
    void getResolved(vqString& out) const;
    void getComment(vqString& out) const { object_->getComment(out); }

    // These addresses fall back on the attribute's index when the object has too few of its own;
    // the getPLCObject variants below return the object's addresses without that fallback.
    int getXAddr() const;
    int getYAddr() const;
    int getZAddr() const;
    int getPLCObjectXAddr() const { return object_->getXAddr(); }
    int getPLCObjectYAddr() const { return object_->getYAddr(); }
    int getObjectType() const { return object_->getType(); }
    int getAttrType() const { return attribute_->getAttribType(); }
    long getSortOrder() const { return object_->getSortOrder(); }

    void getRangeForValue(unsigned int& min, unsigned int& max) const { attribute_->getValueRange(min, max); }
    void getTrueRangeForValue(int32_t& min, int32_t& max) const { attribute_->getTrueRangeForValue(min, max); }
    void getTrueRangeForValue(long& min, long& max) const { attribute_->getTrueRangeForValue(min, max); }
    int getSizeOfValue() const { return attribute_->getSizeOfValue(); }

    unsigned char isDataAttr() const { return attribute_->isDataAttr(); }
    unsigned char isBaseAttr() const { return attribute_->isBaseAttr(); }
    unsigned char isConfigAttr() const { return attribute_->isIntConfigAttr(); }
    unsigned char isHeaderAttr() const { return attribute_->isHeaderAttr(); }
    unsigned char isAnimatable() const { return attribute_->isAnimatable(); }
    // Position -1 marks the attribute that stands for the object itself rather than for one of its
    // parts.
    unsigned char isBaseReference() const { return attribute_->getPosition() == -1; }
    unsigned char isCommentable() const;

    unsigned char isRemovable() const { return object_->isRemovable(); }
    unsigned char used() const { return object_->used(); }
    // This and the setters below change the private copy; a table sees the change when the object
    // is written to it, for instance by append().
    void used(unsigned char on) { object_->used(on); }
    int ownedBy() const { return object_->ownedBy(); }
    void ownedBy(int kind) { object_->ownedBy(kind); }
    vqStatus setSymbolic(const vqString& s) { return object_->setSymbolic(s); }
    vqStatus setResolved(const vqString& s) { return object_->setResolved(s); }
    vqStatus setComment(const vqString& s) { return object_->setComment(s); }

    unsigned int getValueAsUInt() const;
    long getValueAsLong() const;
    int getValueAsBytes(unsigned char* buffer, int n) const;

    // Hands over the object alone: the attribute and the value are not passed to the table.
    int append(vqTableHandle& table) { return object_->append(table); }

    // The pointer stays owned by this reference and must not be deleted. It allows changes even
    // through a const reference, and ends with the reference or its next assignment.
    vqPLCObject* objectPtr() const { return object_.get(); }
    vqAttribute* attribPtr() const { return attribute_.get(); }

private:
    void insertNumerics(const vqString& in, vqString& out) const;

    std::unique_ptr<vqPLCObject> object_;
    std::unique_ptr<vqAttribute> attribute_;
    // Its type normally follows the attribute, but write(const vqValue&) replaces it along with
    // the bytes.
    vqValue value_;
};
