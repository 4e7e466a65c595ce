/*
 * Checks the typed text and keeps either the accepted number or 0.
 */
#include "workbench/config/CInstanceNumber.h"

#include "common/vqStatus.h"

namespace {

enum : long { msgOutOfRange = 1750 };

}  // namespace

std::string CInstanceNumber::changed(const std::string& text)
{
    // The two-character limit keeps std::stoi from overflowing. "07" passes, sets 7 and is
    // returned as typed.
    bool digits = !text.empty() && text.size() <= 2;
    for (char c : text)
        if (c < '0' || c > '9') digits = false;
    const int n = digits ? std::stoi(text) : -1;
    if (n >= 0 && n <= highest) {
        if (n != number_) modified_ = true;
        number_ = n;
        return text;
    }
    vqStatus st(msgOutOfRange);
    st.show(vqStatus::last);
    // A refusal that finds 0 already stored is no change.
    if (number_ != 0) modified_ = true;
    number_ = 0;
    return "0";
}
