// The cross-reference window (template 136), the symbol editor (template 134) and their
// main-frame commands, registered with the shell.
#pragma once

#include "platform/ui/uiTypes.h"

class CMainFrame;
struct CXrefOptions;

namespace xref {

enum : UINT {
    IDR_CROSSREF = 136,
    IDR_SYMBOLS = 134,
    IDS_SYMBOL_HEADER = 5049,
    IDC_HEADER_PANE = 124,
    // Cross-reference view.
    ID_XREF_HEADER_BUTTON = 32985,
    ID_XREF_GENERATE = 32986,
    ID_XREF_SORT_OPERAND = 32987,
    ID_XREF_SORT_SYMBOL = 32988,
    ID_XREF_SORT_NUMBER = 32989,
    ID_XREF_SORT_OPERATOR = 32990,
    // Symbol editor.
    ID_SYMBOL_INSERT = 32868,
    ID_SYMBOL_DELETE = 32869,
    ID_SYMBOL_FIND = 32870,
    ID_SYMBOL_SORT_ADDRESS = 32871,
    ID_SYMBOL_SORT_SYMBOL = 32872,
    ID_SYMBOL_HEADER_BUTTON = 32950,
};

// Registers both templates, their menus and the main frame's commands; a second call changes nothing.
void registerModule();

// The frame's options record, made on first use and kept until the frame goes.
CXrefOptions& optionsOf(CMainFrame& frame);

}  // namespace xref
