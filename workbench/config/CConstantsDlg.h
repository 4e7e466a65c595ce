// CConstantsDlg: dialog 168, the words of the constants %KW0 to %KW63, typed in decimal,
// hexadecimal, binary or as two characters.
#pragma once

#include "workbench/config/CConfigDialog.h"
#include "workbench/config/CConstantNotation.h"

enum : int {
    IDD_CONFIG_CONSTANT = 168,
    IDC_CONSTANT_VALUE = 1122,
    IDC_CONSTANT_SYMBOL = 1123,
    IDC_CONSTANT_INSTANCE = 1124,
    IDC_CONSTANT_NOTATION = 1125,
    IDC_CONSTANT_PREVIOUS = 1374,
    IDC_CONSTANT_NEXT = 1375,
};

class CConstantsDlg : public CConfigDialog {
public:
    CConstantsDlg();
    static std::unique_ptr<CConfigDialogFrame> makeFrame();
    static bool open(const CConfigDialogRequest& request);

    CConstantNotation::Notation notation() const { return notation_; }

protected:
    BOOL OnInitDialog() override;
    void showValues() override;
    bool readFields() override;

private:
    // The value field in the notation on show; false (message 1776 logged) when it does not read.
    bool readValue(vqStatus& refusal);
    void valueEdited();
    void notationChosen();

    CConstantNotation::Notation notation_ = CConstantNotation::Decimal;
};
