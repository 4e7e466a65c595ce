// CSearchCriteria: what a view last searched for and where, kept by the view between searches
// so that a new find or replace dialog opens with the previous choices.
#pragma once

#include "common/vqString.h"

struct CSearchCriteria {
    enum Kind { LineNumber = 0, Operand = 1, Text = 2, RungNumber = 3, Comment = 4 };

    long kind = Operand;
    // Text search renders lines with their symbols; set by the owning view.
    unsigned char textSymbols = 0;
    vqString findText;            // upper-cased by the dialogs
    vqString findTextCompressed;  // blank runs reduced to one, ends trimmed
    vqString lineTextCompressed;
    vqString lineText;
    vqString comment;
    vqString findAddress;  // the find operand resolved, and its symbol
    vqString findSymbol;
    vqString replaceText;
    unsigned char inRegion = 0;
    unsigned char fromCursor = 0;
    long startLine = 0;
    long endLine = 9999;
    long currentLine = 1;
    long regionFirstLine = 0;
    long regionLastLine = 0;
    long cursorRung = 1;
    long regionFirstRung = 0;
    long regionLastRung = 0;
    long operandIndex = 1;
    // The current match in the compressed line or the comment; 127 after a replacement at the end.
    long textPosition = 0;
};
