// CConfigDialogFrame: what every configuration dialog of a PLC object shares, without a
// window: the instance on show and its values, the range checks of the typed fields, the
// stores into a configuration transaction, Previous and Next, OK and Cancel with the
// administrator-level and running checks. A dialog keeps its controls in step with it.
#pragma once

#include <string>
#include <vector>

#include "common/vqStatus.h"
#include "common/vqString.h"

class vqApplication;
class vqPLCObjectList;

// What the frame asks of the session; the shell gives the real one.
class CConfigAccess {
public:
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~CConfigAccess() = default;
    // Puts message to the user: OK and Cancel, or Yes, No and Cancel.
    virtual Answer ask(long message, bool yesNoCancel) = 0;
    // Administrator level: a failure when the user refuses the question or the password.
    virtual vqStatus checkPassword(long questionNumber) = 0;
    // The window title shows the access level obtained.
    virtual void updateTitle(vqApplication* application) = 0;
    // True when configuration may be written now: not connected, or the controller is not in
    // RUN (then message 3010 is shown); false without a word when the state cannot be read.
    virtual bool checkPlcNotRunning(vqApplication* application) { return configPlcNotRunning(application); }

    static bool configPlcNotRunning(vqApplication* application);
};

// One attribute that the dialog edits and the range of its typed field.
struct CConfigAttribute {
    const char* suffix;  // ".SP"
    long low;
    long high;
};

class CConfigDialogFrame {
public:
    enum class Outcome { Stay, Close };

    // prefix "%TM", instances 0 to highest; the attributes in the order they are read and written.
    CConfigDialogFrame(const char* prefix, int highest, std::vector<CConfigAttribute> attributes);
    // A transaction of its own is never left open.
    virtual ~CConfigDialogFrame();
    CConfigDialogFrame(const CConfigDialogFrame&) = delete;
    CConfigDialogFrame& operator=(const CConfigDialogFrame&) = delete;

    // Set by the opener before init.
    int instance = 0;
    bool navigation = false;
    bool inWindow = false;
    vqApplication* application = nullptr;
    CConfigAccess* access = nullptr;

    void init();
    // Reads the instance on show; a kind with other names or more than words overrides it.
    virtual void loadValues();

    // Text typed into the instance field, or into the field of attribute i. The text the field
    // must show afterwards is returned (the same text unless it was refused with message 1750).
    std::string instanceChanged(const std::string& text);
    std::string valueChanged(size_t attribute, const std::string& text);

    // A choice control (a radio button) gives attribute i the value it stands for.
    void choose(size_t attribute, long v) { values_[attribute] = v; }

    Outcome ok();
    void previous();
    void next();
    Outcome cancel();

    bool modified() const { return modified_; }
    // -1 while a field is empty.
    long value(size_t attribute) const { return values_[attribute]; }
    const vqString& symbol() const { return symbol_; }
    vqString objectName() const;
    vqString attributeName(size_t attribute) const;
    int highest() const { return highest_; }
    bool ownsTransaction() const { return ownsTransaction_; }

protected:
    // Whether the fields differ from the list, and their writes; a failure was shown.
    virtual bool differs();
    virtual bool writeValues();
    void show(vqStatus& st);
    // The symbol of the instance on show, read again.
    void loadSymbol();
    vqPLCObjectList* objects() const { return objects_; }
    void setValue(size_t attribute, long v) { values_[attribute] = v; }
    size_t attributeCount() const { return attributes_.size(); }

private:
    enum class Step { Refused, Stored };
    Step commit();
    void move(int step);

    vqString prefix_;
    int highest_;
    std::vector<CConfigAttribute> attributes_;
    std::vector<long> values_;
    vqString symbol_;
    vqPLCObjectList* objects_ = nullptr;
    bool modified_ = false;
    bool ownsTransaction_ = false;
};
