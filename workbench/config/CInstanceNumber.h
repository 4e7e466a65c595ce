// CInstanceNumber: the instance-number dialogs' logic without a window. A step counter (%SCi)
// or a bit shift register (%SBRi) of the ladder carries only its number, 0 to 7; the dialog
// edits it and writes nothing into the object list.
#pragma once

#include <string>

class CInstanceNumber {
public:
    static constexpr int highest = 7;

    explicit CInstanceNumber(int number) : number_(number) {}

    // The text typed; the text the field must show afterwards is returned. A text that is not a
    // number from 0 to 7 (an empty one too) is refused with 1750 and gives 0.
    std::string changed(const std::string& text);

    int number() const { return number_; }
    bool modified() const { return modified_; }

private:
    int number_;
    bool modified_ = false;
};
