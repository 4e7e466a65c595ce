// The logic of the single-object configuration dialogs without a window: the latching inputs,
// input filtering, the RUN/STOP input and the safety output (radio choices), the scan mode and
// the application name. Each writes only the objects that changed; a stored code that no
// button stands for is kept as it is.
#pragma once

#include <string>
#include <vector>

#include "workbench/config/CConfigDialogFrame.h"

class vqReference;

namespace cfgsys {

// An object's current value (the pending one inside a transaction); false when unreadable.
bool readValue(vqPLCObjectList* objects, const char* name, long& value);
// The reference of name (mode 2) holding v; a refused value is the failure.
vqStatus prepare(vqPLCObjectList* objects, const char* name, long v, vqReference& ref);

}  // namespace cfgsys

// Objects of one choice each: the value of attribute i is the code of its checked button.
class CConfigChoiceFrame : public CConfigDialogFrame {
public:
    // validate: each changed object is checked against the other users of discrete I/O.
    CConfigChoiceFrame(std::vector<std::string> names, bool validate);

    const std::string& name(size_t i) const { return names_[i]; }

protected:
    void loadValues() override;
    bool differs() override;
    bool writeValues() override;

private:
    std::vector<std::string> names_;
    bool validate_;
};

// "%CAPT.IN0" to "%CAPT.IN5": 0 no, 1 yes.
class CLatchInputFrame : public CConfigChoiceFrame {
public:
    CLatchInputFrame();
};

// "%FILT.BLK0" to "%FILT.BLK2": 0 none, 1 3 ms, 2 12 ms.
class CInputFilterFrame : public CConfigChoiceFrame {
public:
    CInputFilterFrame();
};

// "%RS.IN": 0 none, 1 to 6 %I0.0 to %I0.5.
class CRunStopInputFrame : public CConfigChoiceFrame {
public:
    CRunStopInputFrame();
};

// "%SEC.OUT": 0 none, 1 to 4 %Q0.0 to %Q0.3.
class CSafetyOutputFrame : public CConfigChoiceFrame {
public:
    CSafetyOutputFrame();
};

// "%CYCLE.TIME": 0 normal scan, 2 to 150 the period of the periodic scan in ms.
class CScanModeFrame : public CConfigDialogFrame {
public:
    CScanModeFrame();

    bool periodic() const { return periodic_; }
    long period() const { return value(0); }
    void chooseNormal();
    void choosePeriodic();
    // The period field's text before a store: false refuses (message 1750 shown); shown is
    // what the field must then hold.
    bool takePeriod(const std::string& text, std::string& shown);

protected:
    void loadValues() override;
    bool differs() override;
    bool writeValues() override;

private:
    bool periodic_ = false;
};

// "%APP.NAME": 8 bytes of text padded with blanks.
class CAppNameFrame : public CConfigDialogFrame {
public:
    static constexpr size_t maxName = 8;

    CAppNameFrame();

    const std::string& name() const { return name_; }
    // Text typed into the field: false when it is longer than 8 bytes; the name is kept.
    bool nameChanged(const std::string& text);

protected:
    void loadValues() override;
    bool differs() override;
    bool writeValues() override;

private:
    std::string padded() const;
    std::string name_;
};
