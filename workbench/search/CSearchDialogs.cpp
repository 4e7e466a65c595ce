/*
 * Runs a search or replace over a program as two modal dialogs in turn, the second opened only
 * when the first has found a place. The typed choices go into the view's criteria, are checked and
 * resolved there, and then drive a search engine that each dialog builds at start and drops when
 * destroyed. Nothing but the criteria carries the position from one dialog to the next, so they
 * must outlive both. Program, criteria, mode and host have to be set before a dialog is run,
 * because its start-up already uses them.
 */
#include "workbench/search/CSearchDialogs.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "common/vqString.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "platform/ui/Controls.h"

namespace {

constexpr DWORD kDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU;
// Message numbers handed to vqStatus. The callers rely on a status that has logged one of them
// testing false.
constexpr long kBadLine = 2762;
constexpr long kBadRung = 2763;
constexpr long kInternal = 2757;
constexpr long kSameType = 2756;
constexpr long kSameKind = 2758;
constexpr long kUnresolved = 2760;
constexpr long kReplaced = 2761;
constexpr long kRunning = 2765;
constexpr long kNullText = 2766;

// Replacing needs one more row, so everything from the group box down moves by 16 units: y is 42
// instead of 26, matching the template heights of 106 and 90 below.
std::vector<DlgItem> firstItems(bool replace)
{
    std::vector<DlgItem> items = {
        {-1, CtlKind::Static, "Re&chercher", 8, 10, 48, 10},
        {IDC_FIND_TEXT, CtlKind::Edit, "", 60, 8, 110, 12, ES_AUTOHSCROLL},
        {IDC_SEARCH_KIND, CtlKind::DropDownList, "", 176, 8, 70, 12},
    };
    const int y = replace ? 42 : 26;
    if (replace) {
        items.push_back({-1, CtlKind::Static, "&Remplacer par:", 8, 26, 52, 10});
        items.push_back({IDC_REPLACE_TEXT, CtlKind::Edit, "", 60, 24, 110, 12, ES_AUTOHSCROLL});
    }
    items.push_back({1007, CtlKind::GroupBox, "Options", 8, y, 162, 56});
    // WS_GROUP here and again on OK encloses the three range buttons in one group, so that
    // choosing one clears the other two.
    items.push_back({IDC_SEARCH_EVERYWHERE, CtlKind::Radio, "Par&tout", 16, y + 12, 140, 12, WS_GROUP});
    items.push_back({IDC_SEARCH_FROM_CURSOR, CtlKind::Radio, "A partir du C&urseur", 16, y + 25, 140, 12});
    items.push_back({IDC_SEARCH_IN_REGION, CtlKind::Radio, "Dans Région &Sélectionnée", 16, y + 38, 140, 12});
    items.push_back({IDOK, CtlKind::DefButton, "OK", 186, y, 60, 14, WS_GROUP});
    items.push_back({IDCANCEL, CtlKind::Button, "Cancel", 186, y + 18, 60, 14});
    if (replace) items.push_back({IDC_REPLACE_ALL_FIRST, CtlKind::Button, "Rem&placer tout", 186, y + 36, 60, 14});
    return items;
}

const DlgTemplate findTemplate = {IDD_FIND, "Rechercher", kDialog, 254, 90, firstItems(false)};
const DlgTemplate replaceTemplate = {IDD_REPLACE, "Remplacer", kDialog, 254, 106, firstItems(true)};
const DlgTemplate findNextTemplate = {
    IDD_FIND_NEXT,
    "Rechercher",
    kDialog,
    130,
    30,
    {
        {IDOK, CtlKind::DefButton, "&Suivant", 8, 8, 54, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 68, 8, 54, 14},
    },
};
// Suivant has an id of its own here because IDOK is taken by the replacement; in the find-next
// dialog IDOK itself is Suivant.
const DlgTemplate replaceStepTemplate = {
    IDD_REPLACE_STEP,
    "Remplacer",
    kDialog,
    250,
    30,
    {
        {IDOK, CtlKind::DefButton, "Remp&lacer", 8, 8, 54, 14},
        {IDC_REPLACE_NEXT, CtlKind::Button, "&Suivant", 68, 8, 54, 14},
        {IDC_REPLACE_ALL_STEP, CtlKind::Button, "Rem&placer tout", 128, 8, 54, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 188, 8, 54, 14},
    },
};
// Objects in one source file are initialised in order of definition, so these registrations must
// stay below the templates they refer to.
const ui::DialogTemplateRegistration findRegistration(findTemplate);
const ui::DialogTemplateRegistration replaceRegistration(replaceTemplate);
const ui::DialogTemplateRegistration findNextRegistration(findNextTemplate);
const ui::DialogTemplateRegistration replaceStepRegistration(replaceStepTemplate);

// The kinds of the list, position by position.
struct KindList {
    // Unused places hold -1, and count keeps loops and selections away from them.
    long kinds[3];
    int count;
};
// The order here is the order of the drop-down list and must agree with positionOf, which gives
// the index for the same kinds.
KindList kindsOf(bool replace, int mode)
{
    const bool ladder = mode == CSearchEngine::LadderView;
    if (replace)
        return ladder ? KindList{{CSearchCriteria::Operand, CSearchCriteria::Comment, -1}, 2}
                      : KindList{{CSearchCriteria::Operand, CSearchCriteria::Text, -1}, 2};
    return ladder ? KindList{{CSearchCriteria::Operand, CSearchCriteria::RungNumber, CSearchCriteria::Comment}, 3}
                  : KindList{{CSearchCriteria::Operand, CSearchCriteria::LineNumber, CSearchCriteria::Text}, 3};
}

long messageFor(long kind)
{
    switch (kind) {
    case CSearchCriteria::LineNumber: return 2750;
    case CSearchCriteria::RungNumber: return 2751;
    case CSearchCriteria::Operand: return 2752;
    case CSearchCriteria::Text: return 2753;
    default: return 2754;
    }
}

// Inverse of kindsOf, but it also gives a valid index for a kind the list lacks. In ladder mode a
// remembered Text falls back to 0, Operand; in list mode a remembered RungNumber selects 1,
// LineNumber, and a remembered Comment selects 2, Text, when finding.
int positionOf(long kind, bool replace, int mode)
{
    const bool ladder = mode == CSearchEngine::LadderView;
    if (replace) {
        if (ladder) return kind == CSearchCriteria::Comment ? 1 : 0;
        return kind == CSearchCriteria::Text ? 1 : 0;
    }
    if (ladder) return kind == CSearchCriteria::Comment ? 2 : kind == CSearchCriteria::RungNumber ? 1 : 0;
    if (kind == CSearchCriteria::Operand) return 0;
    return kind == CSearchCriteria::LineNumber || kind == CSearchCriteria::RungNumber ? 1 : 2;
}

// Accepts a string of blanks alone, which numberOf then reads as 0, and refuses signs. The cast is
// needed because isdigit is undefined for negative char values, such as accented letters where
// char is signed.
bool digitsAndBlanks(const std::string& s)
{
    for (char c : s)
        if (c != ' ' && !std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The first number of digits and blanks, limited to what a long holds.
long numberOf(const std::string& s)
{
    long v = 0;
    bool started = false;
    for (char c : s) {
        if (c == ' ') {
            // Leading blanks are skipped, but a blank after a digit ends the number: "12 34" gives
            // 12.
            if (started) break;
            continue;
        }
        started = true;
        // Tested before multiplying, so the largest result is 100000000 * 10 + 9 = 1000000009,
        // which fits a 32-bit long. Further digits are dropped.
        if (v > 100000000L) break;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void compressInto(const vqString& text, vqString& out) { text.compress(out); }

}  // namespace

// ---- what the four share ----

BOOL CSearchDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The engine takes the pointers the caller stored in the members, so they must be set before
    // DoModal.
    engine = std::make_unique<CSearchEngine>(program, objects, criteria, mode);
    return TRUE;
}

// The engine is gone once the dialog closes; what the caller reads afterwards has to be in plain
// members such as result and found, or in the criteria.
void CSearchDialog::OnDestroy() { engine.reset(); }

void CSearchDialog::showCriteria(bool replace)
{
    CComboBox* list = combo(IDC_SEARCH_KIND);
    const KindList kinds = kindsOf(replace, mode);
    for (int i = 0; i < kinds.count; ++i) list->AddString(vqStatus(messageFor(kinds.kinds[i])).error(0).charText());
    // The index is valid only because the strings were added in kindsOf order just above.
    list->SetCurSel(positionOf(criteria->kind, replace, mode));
    SetDlgItemText(IDC_FIND_TEXT, criteria->findText.charText());
    if (replace) SetDlgItemText(IDC_REPLACE_TEXT, criteria->replaceText.charText());
    const int choice = criteria->inRegion     ? IDC_SEARCH_IN_REGION
                       : criteria->fromCursor ? IDC_SEARCH_FROM_CURSOR
                                              : IDC_SEARCH_EVERYWHERE;
    CheckDlgButton(choice, 1);
    const bool noRegion = mode == CSearchEngine::LadderView
                              ? criteria->regionFirstRung == -1 && criteria->regionLastRung == -1
                              : criteria->regionFirstLine == 0 && criteria->regionLastLine == 0;
    if (noRegion) GetDlgItem(IDC_SEARCH_IN_REGION)->EnableWindow(FALSE);
}

void CSearchDialog::readCriteria(bool replace)
{
    const KindList kinds = kindsOf(replace, mode);
    const int at = combo(IDC_SEARCH_KIND)->GetCurSel();
    // Without a selection GetCurSel is negative and the previous kind stays.
    if (at >= 0 && at < kinds.count) criteria->kind = kinds.kinds[at];
    criteria->findText = upper(GetDlgItemText(IDC_FIND_TEXT)).c_str();
    if (replace) criteria->replaceText = upper(GetDlgItemText(IDC_REPLACE_TEXT)).c_str();
    // "Everywhere" has no flag of its own: it is the state with both flags 0, which showCriteria
    // turns back into that button.
    criteria->inRegion = IsDlgButtonChecked(IDC_SEARCH_IN_REGION) ? 1 : 0;
    criteria->fromCursor = IsDlgButtonChecked(IDC_SEARCH_FROM_CURSOR) ? 1 : 0;
}

// Continues from the position held in the criteria. Line and rung numbers are jumps rather than
// searches, so they end in the default branch as an internal error.
vqStatus CSearchDialog::findNext()
{
    switch (criteria->kind) {
    case CSearchCriteria::Operand: return engine->findNextOperand();
    case CSearchCriteria::Text: return engine->findNextText();
    case CSearchCriteria::Comment: return engine->findNextComment();
    default: {
        vqStatus st;
        st.log(kInternal);
        return st;
    }
    }
}

// The range must be set up before the first search; later steps call findNext alone, since a new
// initRange would start the range over.
vqStatus CSearchDialog::findFirst()
{
    engine->initRange();
    return findNext();
}

// The view is reloaded only if something was replaced, but the message is shown even for a count
// of 0.
void CSearchDialog::report()
{
    if (engine->replacementCount > 0 && host) host->replaced(0);
    vqStatus(kReplaced, engine->replacementCount).show(0);
}

// Without a host there is nobody to refuse, so the change is allowed.
bool CSearchDialog::replaceGate() { return !host || host->mayChangeProgram(); }

// ---- find ----

CFindDlg::CFindDlg(CWnd* parent) : CSearchDialog(findTemplate, parent) {}

BOOL CFindDlg::OnInitDialog()
{
    CSearchDialog::OnInitDialog();
    result = 0;
    found = false;
    showCriteria(false);
    return TRUE;
}

// Works in two passes: the first switch checks the input and prepares the criteria, the second
// jumps or searches. Each failure returns without EndDialog, leaving the dialog open for another
// try.
void CFindDlg::OnOK()
{
    readCriteria(false);
    const std::string text = criteria->findText.charText();
    if (text.empty()) return;
    vqStatus st;
    switch (criteria->kind) {
    case CSearchCriteria::LineNumber:
        if (!digitsAndBlanks(text)) {
            st.log(kBadLine);
            break;
        }
        // The number is capped at 8999 before conversion, so an entry of 12000 is looked up as
        // 8999.
        criteria->currentLine = program->kmbToLine(int(std::min(numberOf(text), 8999L)));
        break;
    case CSearchCriteria::RungNumber:
        if (!digitsAndBlanks(text)) {
            st.log(kBadRung);
            break;
        }
        criteria->cursorRung = numberOf(text);
        // A rung jump is carried by cursorRung, with the current line cleared.
        criteria->currentLine = 0;
        break;
    case CSearchCriteria::Text: compressInto(criteria->findText, criteria->findTextCompressed); break;
    case CSearchCriteria::Operand:
        st = objects->getReference(criteria->findText, reference_, 1, 1);
        if (st) {
            // Both forms of the operand are stored for the engine, the resolved address and the
            // symbol, but only after the reference was accepted.
            reference_.getResolved(criteria->findAddress);
            reference_.getSymbolic(criteria->findSymbol);
        }
        break;
    default: break;
    }
    if (!st) {
        st.show(0);
        return;
    }
    switch (criteria->kind) {
    case CSearchCriteria::LineNumber: result = 1; break;
    case CSearchCriteria::RungNumber: result = 2; break;
    default:
        st = findFirst();
        if (!st) {
            st.show(0);
            return;
        }
        // Number jumps leave found false, so no find-next dialog follows them even though result
        // tells the view where to go.
        found = true;
        result = criteria->kind == CSearchCriteria::Text      ? 1
                 : criteria->kind == CSearchCriteria::Comment ? 2
                 : mode == CSearchEngine::LadderView          ? 2
                                                              : 1;
        break;
    }
    EndDialog(IDOK);
}

// ---- find next ----

CFindNextDlg::CFindNextDlg(CWnd* parent) : CSearchDialog(findNextTemplate, parent) {}

void CFindNextDlg::OnOK()
{
    // Steps past the current match, since a line or comment may hold several. Operand searches do
    // not use this position.
    if (criteria->kind == CSearchCriteria::Text || criteria->kind == CSearchCriteria::Comment) ++criteria->textPosition;
    vqStatus st = findNext();
    if (!st) {
        st.show(0);
        EndDialog(IDCANCEL);
        return;
    }
    // The dialog stays open after a hit, so each press of the button moves on by one place.
    if (host) host->showFound(*criteria);
}

// ---- replace ----

CReplaceDlg::CReplaceDlg(CWnd* parent) : CSearchDialog(replaceTemplate, parent)
{
    OnCommandId(IDC_REPLACE_ALL_FIRST, [this] { replaceAll(); });
}

BOOL CReplaceDlg::OnInitDialog()
{
    CSearchDialog::OnInitDialog();
    result = 0;
    found = false;
    // Has to follow the base call, which creates the engine.
    engine->replacementCount = 0;
    if (program->connected() && program->plcRunning()) {
        vqStatus(kRunning).show(0);
        return TRUE;
    }
    showCriteria(true);
    return TRUE;
}

// Validates both sides of a replacement and fills the derived criteria fields, so it must run
// after readCriteria and before a search.
vqStatus CReplaceDlg::check()
{
    vqStatus st;
    const std::string text = criteria->findText.charText();
    switch (criteria->kind) {
    case CSearchCriteria::Operand: {
        st = objects->getReference(criteria->findText, find_, 1, 1);
        if (!st) return st;
        st = objects->getReference(criteria->replaceText, replacement_, 1, 1);
        if (!st) return st;
        // If the find operand is a base attribute, the replacement must be one too and of the same
        // object type. Object type 30 is exempt from this test.
        if (find_.isBaseAttr() && find_.getObjectType() != 30 &&
            (!replacement_.isBaseAttr() || replacement_.getObjectType() != find_.getObjectType())) {
            st.log(kSameKind);
            return st;
        }
        find_.getResolved(criteria->findAddress);
        find_.getSymbolic(criteria->findSymbol);
        vqString replacementAddress;
        replacement_.getResolved(replacementAddress);
        if (criteria->findAddress.length() == 0 || replacementAddress.length() == 0) {
            st.log(kUnresolved);
            return st;
        }
        const int a = find_.getSizeOfValue(), b = replacement_.getSizeOfValue();
        // Value sizes 2 and 3 count as equal: 2 against 3 passes, while 1 against 2 is refused
        // with kSameType.
        const bool same = (a == 2 || a == 3) ? (b == 2 || b == 3) : a == b;
        if (!same) st.log(kSameType);
        return st;
    }
    case CSearchCriteria::Text:
        // Blanks alone are refused because compressing trims them to nothing, leaving no text to
        // look for. A comment search uses the text uncompressed and refuses only an empty one.
        if (text.find_first_not_of(' ') == std::string::npos) {
            st.log(kNullText);
            return st;
        }
        compressInto(criteria->findText, criteria->findTextCompressed);
        return st;
    case CSearchCriteria::Comment:
        if (text.empty()) st.log(kNullText);
        return st;
    default: return st;
    }
}

void CReplaceDlg::OnOK()
{
    readCriteria(true);
    vqStatus st = check();
    if (!st) {
        st.show(0);
        return;
    }
    st = findFirst();
    if (!st) {
        st.show(0);
        return;
    }
    found = true;
    result = mode == CSearchEngine::LadderView ? 2 : 1;
    EndDialog(IDOK);
}

void CReplaceDlg::replaceAll()
{
    readCriteria(true);
    vqStatus st = check();
    if (!st) {
        st.show(0);
        return;
    }
    // Asked after the input checks, so that bad input is reported first, and before anything is
    // changed.
    if (!replaceGate()) return;
    // When nothing is found the engine changes nothing and the report shows 0. As found stays
    // false, runSearch opens no step dialog afterwards.
    if (findFirst()) engine->replaceAll();
    report();
    EndDialog(IDOK);
}

// ---- replace step by step ----

CReplaceStepDlg::CReplaceStepDlg(CWnd* parent) : CSearchDialog(replaceStepTemplate, parent)
{
    OnCommandId(IDC_REPLACE_NEXT, [this] { skip(); });
    OnCommandId(IDC_REPLACE_ALL_STEP, [this] { replaceRest(); });
}

void CReplaceStepDlg::OnOK()
{
    if (!replaceGate()) return;
    vqStatus st;
    // Kept before the replacement and the next search, because findNext moves the criteria on
    // while the host must refresh the line that was changed.
    const int line = int(criteria->currentLine);
    switch (criteria->kind) {
    case CSearchCriteria::Operand: st = engine->replaceCurrentOperand(); break;
    case CSearchCriteria::Text: st = engine->replaceCurrentText(); break;
    case CSearchCriteria::Comment: st = engine->replaceCurrentComment(); break;
    default: st.log(kInternal); break;
    }
    if (st && host) host->replaced(line);
    // Unlike in skip, textPosition is not advanced here first; the search goes on from where the
    // replacement left it.
    if (st) st = findNext();
    if (st) {
        if (host) host->showFound(*criteria);
        return;
    }
    report();
    EndDialog(IDOK);
}

// Leaves the match as it is and needs no write access, so the gate is not asked.
void CReplaceStepDlg::skip()
{
    if (criteria->kind == CSearchCriteria::Text || criteria->kind == CSearchCriteria::Comment) ++criteria->textPosition;
    vqStatus st = findNext();
    if (st) {
        if (host) host->showFound(*criteria);
        return;
    }
    st.show(0);
    report();
    EndDialog(IDCANCEL);
}

void CReplaceStepDlg::replaceRest()
{
    if (!replaceGate()) return;
    // No findFirst here: the criteria already stand on a match, and starting the range again would
    // bring back places the user skipped.
    engine->replaceAll();
    report();
    EndDialog(IDOK);
}

// Closing still reports, since earlier steps may already have replaced something.
void CReplaceStepDlg::OnCancel()
{
    report();
    EndDialog(IDCANCEL);
}

void runSearch(bool replace, vqLineArray& program, CSearchCriteria& criteria, int mode, CSearchHost& host,
               const std::function<void(int result)>& shown)
{
    auto setUp = [&](CSearchDialog& d) {
        d.program = &program;
        d.objects = program.GetObjList();
        d.criteria = &criteria;
        d.mode = mode;
        d.host = &host;
    };
    if (replace) {
        CReplaceDlg first;
        setUp(first);
        first.DoModal();
        // Called even when nothing was found, with result 0 after a cancel, so the callback must
        // accept 0 besides 1 and 2.
        shown(first.result);
        if (!first.found) return;
        CReplaceStepDlg step;
        setUp(step);
        step.DoModal();
        return;
    }
    CFindDlg first;
    setUp(first);
    first.DoModal();
    shown(first.result);
    if (!first.found) return;
    CFindNextDlg next;
    setUp(next);
    next.DoModal();
}
