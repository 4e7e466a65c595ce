// CConfigDialog: the Qt dialog of one configuration object kind, made from its template over
// the kind's CConfigDialogFrame (or a class derived from it) that it owns, which holds the values and does
// the checks and the stores. The base serves what every instance dialog shares: the instance
// field, the symbol field, Previous and Next (hidden outside the configuration window), OK and
// Annuler; a dialog binds its own numeric fields and radio buttons to the frame's attributes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CDialog.h"
#include "workbench/config/CConfigDialogFrame.h"
#include "workbench/config/CConfigDialogs.h"

// Ids of the shared controls; 0 for one the dialog does not have.
struct CConfigDialogControls {
    int instance = 0;
    int symbol = 0;
    int previous = 0;
    int next = 0;
};

class CConfigDialog : public CDialog {
public:
    // The dialog owns its frame; the frame's transaction ends with it at the latest.
    CConfigDialog(const DlgTemplate& t, std::unique_ptr<CConfigDialogFrame> frame, CConfigDialogControls controls);

    // The request's instance, flags, application and access into the frame.
    void setRequest(const CConfigDialogRequest& request);
    // setRequest, DoModal, and the request's result filled; the frame's modified flag.
    bool run(const CConfigDialogRequest& request);
    CConfigDialogFrame& frame() const { return *frameOwned_; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // The frame's values into the controls, after each load; the base fills the symbol field,
    // the bound fields and radio buttons. A derived dialog calls it from its own.
    virtual void showValues();
    // Whenever the instance field holds a valid instance, before it is loaded.
    virtual void instanceShown(int instance) { (void)instance; }
    // Before OK, Previous and Next store: false stays where the dialog is (the refusal shown).
    virtual bool readFields() { return true; }

    // An edit field of attribute i, range-checked by the frame at each change.
    void bindNumber(int id, size_t attribute);
    // A radio button that gives attribute i the value code when clicked.
    void bindRadio(int id, size_t attribute, long code);
    // Sets a field's text without its change handler acting on it.
    void setFieldText(int id, const std::string& cp936);
    // Sets a field back to text after a refusal and gives it the focus.
    void resetField(int id, const std::string& cp936);
    bool filling() const { return filling_; }

private:
    struct Number {
        int id;
        size_t attribute;
    };
    struct Radio {
        int id;
        size_t attribute;
        long code;
    };
    void instanceEdited();
    void numberEdited(const Number& n);
    void move(bool forward);
    // After a step that left the dialog open: the instance and every value shown again.
    void refresh();

    std::unique_ptr<CConfigDialogFrame> frameOwned_;
    CConfigDialogFrame& frame_;
    CConfigDialogControls controls_;
    std::vector<Number> numbers_;
    std::vector<Radio> radios_;
    bool filling_ = false;
};
