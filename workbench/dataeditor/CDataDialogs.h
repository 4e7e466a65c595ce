// The data editor's two dialogs: the data edit dialog (204) picks a row's object, display
// format and retained value; the write-value dialog (206) shows an object's current value and
// takes the value to write.
#pragma once

#include <cstdint>
#include <string>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "platform/ui/CDialog.h"

class CSessionManager;
class vqApplication;
class vqPLCObjectList;

// The caller fills the public fields and application, runs DoModal, and reads the fields back when
// accepted is 1. valueSize goes in but is not handed back.
class CDataEditDlg : public CDialog {
public:
    CDataEditDlg();

    BOOL OnInitDialog() override;
    void OnOK() override;

    // In and out.
    vqString symbol;
    vqString name;
    uint32_t retainedValue = 0;
    bool hasRetainedValue = true;
    int displayFormat = 0;
    int valueSize = 0;
    // 0 while the dialog runs and after Cancel, 1 once OK has passed its checks.
    int accepted = 0;
    vqApplication* application = nullptr;
    CSessionManager* session = nullptr;

private:
    void nameChanged();
    void formatChanged();
    void valueChanged();
    vqStatus resolveName();
    vqStatus checkValue();
    void showFormat(int format);

    // Work copies: edits stay here until OK.
    vqString workSymbol_, workName_;
    // Taken from application each time the dialog opens; null without one, and names are then not
    // looked up.
    vqPLCObjectList* objects_ = nullptr;
    uint32_t workRetained_ = 0;
    bool workHasRetained_ = true;
    int workFormat_ = 0;
    int workValueSize_ = 0;
    bool skipNextValueChange_ = true;
    // Last accepted name text; seeing the same text again is what starts the lookup.
    std::string lastName_;
};

// Call setData or reset before DoModal and getData after it. objects must be set first, or every
// read fails with message 3015.
class CWriteValueDlg : public CDialog {
public:
    CWriteValueDlg();

    BOOL OnInitDialog() override;
    void OnOK() override;

    void setData(const char* name, const char* symbol, int format, bool hasCurrent, uint32_t current, int valueSize);
    void reset();
    void getData(vqString& nameOut, uint32_t& value, bool& entered, int& format, vqString& symbolOut,
                 int& valueSizeOut) const;

    vqPLCObjectList* objects = nullptr;

private:
    void objectChanged();
    void formatChanged();
    vqStatus readObject();
    vqStatus checkValue();

    vqString name_;
    vqString symbol_;
    int format_ = 0;
    bool hasCurrent_ = false;
    uint32_t current_ = 0;
    uint32_t value_ = 0;
    // False when the value field was left empty, which tells the caller to write nothing.
    bool entered_ = false;
    int valueSize_ = 0;
    std::string lastObject_;
};
