// vqPLCObjectList: the PLC objects of one application. It owns the symbol table (an xBase
// work table), the reserved words, and the catalogue of object kinds and attributes; it
// resolves reference texts into references, keeps symbols and comments, moves reference
// values through the PLC object, and reads and writes its project-file section and the
// symbol file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "model/program/vqAttribute.h"
#include "model/program/vqPLCObject.h"
#include "model/program/vqReference.h"
#include "platform/xbase/xbase.h"

class vqApplication;
class vqDataFile;
class vqPlc;
class vqPrintManager;
class vqTableHandle;
class vqTableList;
class vqUserProfile;

// What the object list needs of the PLC object. The communication client installs these
// once (setPlcHooks); until then the list works without a controller: values cannot be read
// or written (2006) and the project file's PLC record is neither read nor written.
// What the print job asks of the symbol list: order 0 by address, any other by symbol.
struct vqSymPrintData {
    int unused = 0;
    int order = 0;
};

struct vqPlcHooks {
    vqStatus (*createDefaultApp)(vqPlc& plc) = nullptr;
    vqStatus (*readReference)(vqPlc& plc, vqReference& ref) = nullptr;
    vqStatus (*writeReference)(vqPlc& plc, vqReference& ref) = nullptr;
    vqStatus (*readIn)(vqPlc& plc, vqDataFile& file) = nullptr;
    vqStatus (*writeOut)(vqPlc& plc, vqDataFile& file) = nullptr;
    vqStatus (*attachConfiguration)(vqPlc& plc) = nullptr;
    vqStatus (*detachConfiguration)(vqPlc& plc) = nullptr;
    vqStatus (*flushConfiguration)(vqPlc& plc) = nullptr;
};

class vqPLCObjectList {
public:
    static constexpr int NUMBOFOBJITEMS = 36;
    static constexpr int NUMBOFATTRITEMS = 145;
    static const vqPLCObject objectTable[NUMBOFOBJITEMS];
    static const vqAttribute attributeTable[NUMBOFATTRITEMS];

    // Longest reference text, reserved word and section record accepted.
    static constexpr int maxReferenceText = 83;
    static constexpr int maxReservedWord = 79;
    // Names getAttrList produces at most.
    static constexpr int maxAttrNames = 29;

    vqPLCObjectList(unsigned int number, const vqUserProfile* profile, vqTableList* tables, vqPlc* plc,
                    vqApplication* application);
    ~vqPLCObjectList();
    vqPLCObjectList(const vqPLCObjectList&) = delete;
    vqPLCObjectList& operator=(const vqPLCObjectList&) = delete;

    static void setPlcHooks(const vqPlcHooks& hooks);
    static const vqPlcHooks& plcHooks();

    vqStatus createDefault();
    vqStatus close();

    vqStatus readIn(vqDataFile& file, unsigned char merge, unsigned char header);
    vqStatus writeOut(vqDataFile& file, unsigned char header);

    vqStatus getReference(const vqString& text, vqReference& out, int mode, unsigned char useSymbols);
    // names must hold maxAttrNames entries.
    int getAttrList(const vqString& object, vqString* names, int& count, unsigned char configOnly);
    int getConfigAttrList(const vqString& object, vqString* names, int& count);
    int getInstanceRange(int type, int& xmin, int& xmax, int& ymin, int& ymax);

    vqStatus read(vqReference& ref);
    vqStatus write(vqReference& ref);
    vqStatus add(vqReference& ref);
    vqStatus updateEntry(vqString& address, vqString& symbol, vqString& comment);
    vqStatus writeSymbolic(vqReference& ref, vqString& symbol);
    vqStatus writeComment(vqReference& ref, vqString& comment);

    unsigned char SymbolIsExisting(vqString& symbol);
    unsigned char AddressIsExisting(vqString& address);
    vqStatus isValidSymbolic(vqString& symbol);
    unsigned char isReservedWord(vqString& word) const;
    unsigned char checkPresenceOfSymbols();

    vqTableHandle& getSymbolTable() { return *table_; }
    const vqString& tableName() const { return tableName_; }
    vqPlc* getCtlport() const { return plc_; }
    void attachPLC(vqPlc* plc) { plc_ = plc; }
    // The application switches the PLC object to its local copy instead; the pointer stays.
    void detachPLC() {}
    vqApplication* getApp() const { return application_; }

    unsigned char readModifiedFlag() const { return modified_; }
    void clearModifiedFlag() { modified_ = 0; }
    unsigned char isChangedForXref(unsigned char clear);
    unsigned char isChangedForSymedt(unsigned char clear);
    unsigned char isChangedForVQAPP(unsigned char clear);
    // Sets the application-file flag (a completed configuration transaction).
    void setChangedForVQAPP() { changedForApp_ = 1; }

    // Configuration transactions of the attached PLC object (without one they do nothing and
    // succeed); a completed one marks the application file as changed.
    vqStatus startConfigTransaction();
    vqStatus completeConfigTransaction();
    vqStatus cancelConfigTransaction();
    // Whether the discrete inputs and outputs that a change of these references uses are
    // claimed already by another configured function: one message for the first conflict.
    vqStatus validateConfig(vqReference* references, int count);
    // Whether a function that needs discrete I/O (7 fast counter, 8 pulse generator, 25 PWM) can
    // be configured at all.
    unsigned char isAvailable(int type);

    // The symbol table as a boxed list of addresses, symbols and comments into an open job.
    vqStatus print(vqPrintManager& printer, vqSymPrintData& selection);

    // The pattern of a reference text: digit runs become i, j, k; "." becomes "_".
    static void removeNumerics(const vqString& in, vqString& out);

private:
    // The configuration checks (the inputs and outputs of the change against one function).
    vqStatus checkRS(unsigned int& inputs, unsigned int& outputs);
    vqStatus checkLatch(unsigned int& inputs, unsigned int& outputs);
    vqStatus checkSecurity(unsigned int& inputs, unsigned int& outputs);
    vqStatus checkPLS(unsigned int& inputs, unsigned int& outputs);
    vqStatus checkFC(unsigned int& inputs, unsigned int& outputs);
    vqStatus readObj(const char* text, unsigned int& value);
    void makeTempDB();
    void removeTempDB();
    void fillInReservedWordList(const char* path);
    vqStatus appendObject(vqPLCObject& object);
    vqStatus deleteRecord(long recno);
    vqStatus rewrite(vqPLCObject& object, long recno);
    static void removeWhiteSpace(const vqString& in, vqString& out);
    vqStatus retrieveObject(const vqString& text, vqPLCObject& object, unsigned char useSymbols);
    int retrieveObjectFromTempDB(const vqString& text, vqPLCObject& object);
    int retrieveObjectFromObjectDB(const vqString& text, vqPLCObject& object);
    vqStatus retrieveAttr(const vqString& text, vqAttribute& attribute);
    static vqAttribute retrieveAttr(int kind, int position);
    static int objRangeCheck(const vqPLCObject& object);
    static int isAllDigits(const vqString& text);
    vqStatus bsWtRangeCheck(vqReference& ref);
    // Positions the table on the record whose key (followed by a blank) the tag holds.
    bool seek(const TAG4St& tag, const char* key);
    void setAllChanged();
    DATA4St* table();

    vqApplication* application_;
    unsigned int number_;
    const vqUserProfile* profile_;
    std::unique_ptr<CODE4St> ownContext_;  // used when no table list is given
    std::unique_ptr<vqTableList> ownTables_;
    unsigned char modified_ = 0;
    unsigned char changedForXref_ = 0;
    unsigned char changedForSymedt_ = 0;
    unsigned char changedForApp_ = 0;
    std::unique_ptr<vqTableHandle> table_;
    vqString tableName_;
    TAG4St rslvSeek_;
    TAG4St symbSeek_;
    vqPLCObject lastKind_;
    vqString lastPattern_;
    vqPLCObject undefined_;
    vqPlc* plc_;
    std::vector<std::string> reservedWords_;

    static long MKTEMPREFCOUNT;
};
