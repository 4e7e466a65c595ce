// CSearchEngine: find and replace over the program lines for one find or replace dialog; in
// the ladder view (mode 1) the marked rungs become lines and a found line its user rung.
// Every step returns a status: empty on success, 2755 at the end of the range.
#pragma once

#include "common/vqStatus.h"
#include "workbench/search/CSearchCriteria.h"

class vqLineArray;
class vqPLCObjectList;
class vqRungBuilder;

class CSearchEngine {
public:
    enum Mode { ListView = 0, LadderView = 1 };

    CSearchEngine(vqLineArray* program, vqPLCObjectList* objects, CSearchCriteria* criteria, int mode);
    virtual ~CSearchEngine() = default;

    void initRange();

    vqStatus findNextOperand();
    vqStatus findNextText();
    vqStatus findNextComment();

    // Each refuses with 2765 (shown) while the controller runs the program.
    vqStatus replaceCurrentOperand();
    vqStatus replaceCurrentText();
    vqStatus replaceCurrentComment();
    // Replace and find in turn until a step fails; that step's status (normally 2755).
    vqStatus replaceAll();

    long replacementCount = 0;

    // The first whole number of text ("%L12" gives 12), false when it has none.
    static bool firstNumber(const char* text, long& number);

private:
    bool matchOperand(int line);
    void mapRegion();
    bool refuseWhileRunning(vqStatus& st);
    // The compressed text of line i as the text search sees it.
    void renderLine(int i);
    int userRungOf(int line);

    vqPLCObjectList* objects_;
    vqLineArray* program_;
    vqRungBuilder* builder_;
    CSearchCriteria* criteria_;
    int mode_;
};
