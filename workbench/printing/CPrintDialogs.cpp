/*
 * Builds the print dialog and its five selection dialogs, and moves their choices between the
 * controls and the session's print options. Templates are built and registered while the program's
 * static objects are initialised, and the dialog classes then refer to them. Each dialog fills its
 * controls from the options in OnInitDialog and writes them back in OnOK. The print dialog opens
 * the selection dialogs and hands them its session, which must be set before DoModal because the
 * options are reached through it. The list and ladder dialogs share one template builder and one
 * base class, and differ in their control ids, captions and option fields.
 */
#include "workbench/printing/CPrintDialogs.h"

#include <cctype>
#include <climits>
#include <string>

#include "platform/ui/Controls.h"
#include "workbench/shell/CPrintOptions.h"
#include "workbench/shell/CSessionManager.h"

namespace {

constexpr DWORD kDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU;

// The five selection buttons carry the same word, so the ampersand stands before a different
// letter in each; a new caption needs a letter that is still free in this dialog.
const DlgTemplate printJobTemplate = {
    IDD_PRINT_JOB,
    "IMPRIMER",
    kDialog,
    200,
    150,
    {
        {IDC_PRINT_COVER, CtlKind::CheckBox, "Page de &Garde", 12, 10, 100, 12},
        {IDC_PRINT_CONFIG, CtlKind::CheckBox, "Con&figuration", 12, 26, 100, 12},
        {IDC_PRINT_SELECT_CONFIG, CtlKind::Button, "&Sélection...", 120, 25, 66, 14},
        {IDC_PRINT_SYMBOLS, CtlKind::CheckBox, "Sym&boles", 12, 42, 100, 12},
        {IDC_PRINT_SELECT_SYMBOLS, CtlKind::Button, "S&élection...", 120, 41, 66, 14},
        {IDC_PRINT_XREF, CtlKind::CheckBox, "Références c&roisées", 12, 58, 100, 12},
        {IDC_PRINT_SELECT_XREF, CtlKind::Button, "Sé&lection...", 120, 57, 66, 14},
        {IDC_PRINT_LIST, CtlKind::CheckBox, "L&ist", 12, 74, 100, 12},
        {IDC_PRINT_SELECT_LIST, CtlKind::Button, "Séle&ction...", 120, 73, 66, 14},
        {IDC_PRINT_LADDER, CtlKind::CheckBox, "La&dder", 12, 90, 100, 12},
        {IDC_PRINT_SELECT_LADDER, CtlKind::Button, "Sélec&tion...", 120, 89, 66, 14},
        {IDC_PRINT_SUMMARY, CtlKind::CheckBox, "So&mmaire", 12, 106, 100, 12},
        {IDC_PRINT_ALL, CtlKind::CheckBox, "Im&primer tout", 120, 106, 70, 12},
        {IDOK, CtlKind::DefButton, "&OK", 40, 128, 50, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 110, 128, 50, 14},
    },
};
// Must stay below its template: objects in one source file are initialised from top to bottom, and
// the registration takes the finished template. The same holds for the registrations further down.
const ui::DialogTemplateRegistration printJobRegistration(printJobTemplate);

// The twelve section boxes of the configuration selection and the flag each one sets.
struct Section {
    int id;
    const char* text;
    // Position in configSections.section, the numbering the configuration printer reads its flags
    // by.
    int index;
};
// Listed in screen order, which is not flag order, hence the explicit index: the first box, 1440,
// sets flag 12, the timers. The twelve rows cover the indexes 1 to 12 once each.
constexpr Section kSections[] = {
    {1440, "&Temporisateurs", 12},
    {1441, "&Compteurs", 2},
    {1442, "Co&nstantes", 1},
    {1443, "&Registres LIFO/FIFO", 9},
    {1444, "Programmateurs cycli&ques", 3},
    {1445, "Information &système", 11},
    {1446, "Co&mpteur rapide", 4},
    {1447, "%P&LS / %PWM", 8},
    {1448, "&Entrée memo état", 7},
    {1449, "&Filtrage des entrées", 5},
    {1450, "E&xtension E/S", 6},
    {1451, "Bloc &horodateur", 10},
};

DlgTemplate configSelectionTemplate()
{
    DlgTemplate t{IDD_PRINT_SEL_CONFIG, "Sélection impression de la configuration", kDialog, 230, 150, {}};
    // Two columns filled row by row: the remainder picks the column and the whole quotient the
    // row. Entry 5 lands at x = 12 + 108 = 120 and y = 10 + 2 * 16 = 42. The last row stands at y
    // = 90, which leaves 108 free for the box that sets them all.
    for (int i = 0; i < 12; ++i)
        t.items.push_back(
            {kSections[i].id, CtlKind::CheckBox, kSections[i].text, 12 + (i % 2) * 108, 10 + (i / 2) * 16, 104, 12});
    t.items.push_back({IDC_SEL_ALL_SECTIONS, CtlKind::CheckBox, "&Imprimer tout", 12, 108, 104, 12});
    t.items.push_back({IDOK, CtlKind::DefButton, "&OK", 60, 128, 50, 14});
    t.items.push_back({IDCANCEL, CtlKind::Button, "&Annuler", 120, 128, 50, 14});
    return t;
}
const DlgTemplate configSelection = configSelectionTemplate();
const ui::DialogTemplateRegistration configSelectionRegistration(configSelection);

// WS_GROUP on the first radio opens a group and on OK ends it, so the two radios exclude each
// other and nothing else.
const DlgTemplate symbolSelection = {
    IDD_PRINT_SEL_SYMBOLS,
    "Sélection impression des symboles",
    kDialog,
    160,
    80,
    {
        {1453, CtlKind::GroupBox, "Trier &par", 8, 6, 144, 44},
        {IDC_SEL_BY_ADDRESS, CtlKind::Radio, "Variables résolues", 16, 18, 120, 12, WS_GROUP},
        {IDC_SEL_BY_SYMBOL, CtlKind::Radio, "Symboles", 16, 32, 120, 12},
        {IDOK, CtlKind::DefButton, "&OK", 20, 58, 50, 14, WS_GROUP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 90, 58, 50, 14},
    },
};
const ui::DialogTemplateRegistration symbolSelectionRegistration(symbolSelection);

const DlgTemplate xrefSelection = {
    IDD_PRINT_SEL_XREF,
    "Sélection imp. références croisées",
    kDialog,
    160,
    80,
    {
        {1495, CtlKind::GroupBox, "&Partie du programme", 8, 6, 144, 44},
        {IDC_SEL_XREF_ALL, CtlKind::Radio, "Tout", 16, 18, 120, 12, WS_GROUP},
        {IDC_SEL_XREF_SELECTION, CtlKind::Radio, "Sélection", 16, 32, 120, 12},
        {IDOK, CtlKind::DefButton, "&OK", 20, 58, 50, 14, WS_GROUP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 90, 58, 50, 14},
    },
};
const ui::DialogTemplateRegistration xrefSelectionRegistration(xrefSelection);

// The seven ids have fixed places: 0 and 1 are the range radios, 2 and 3 the from and to edits, 4
// to 6 the layout radios. CRangePrintSelDlg uses the same places, so both must change together.
DlgTemplate rangeTemplate(int id, const char* caption, const char* second, const char* fromText, const char* toText,
                          const int (&ids)[7], const char* const (&layouts)[3])
{
    DlgTemplate t{id, caption, kDialog, 220, 130, {}};
    // WS_GROUP on the first edit closes the range radios' group, and on the first layout radio it
    // opens a second one; without them a click on a layout could clear the range choice.
    t.items = {
        {1499, CtlKind::GroupBox, "&Plage", 8, 6, 204, 44},
        {ids[0], CtlKind::Radio, "Tout", 16, 18, 60, 12, WS_GROUP},
        {ids[1], CtlKind::Radio, second, 16, 32, 60, 12},
        {-1, CtlKind::Static, fromText, 84, 33, 24, 10},
        {ids[2], CtlKind::Edit, "", 108, 31, 36, 12, DWORD(WS_GROUP) | DWORD(ES_AUTOHSCROLL)},
        {-1, CtlKind::Static, toText, 150, 33, 20, 10},
        {ids[3], CtlKind::Edit, "", 170, 31, 36, 12, ES_AUTOHSCROLL},
        {1505, CtlKind::GroupBox, "A&ttributs", 8, 54, 204, 52},
        {ids[4], CtlKind::Radio, layouts[0], 16, 64, 180, 12, WS_GROUP},
        {ids[5], CtlKind::Radio, layouts[1], 16, 77, 180, 12},
        {ids[6], CtlKind::Radio, layouts[2], 16, 90, 180, 12},
        {IDOK, CtlKind::DefButton, "&OK", 50, 112, 50, 14, WS_GROUP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 120, 112, 50, 14},
    };
    return t;
}

// The last three ids must follow the order of the layout captions below and of the layout pointers
// that fields() returns; otherwise a radio would store another layout than the one it names.
constexpr int kListIds[7] = {IDC_SEL_LIST_ALL,          IDC_SEL_LIST_LINES,         IDC_SEL_LIST_FROM,
                             IDC_SEL_LIST_TO,           IDC_SEL_LIST_ONE_ADDRESSES, IDC_SEL_LIST_ONE_SYMBOLS,
                             IDC_SEL_LIST_TWO_ADDRESSES};
constexpr int kLadderIds[7] = {IDC_SEL_LADDER_ALL,        IDC_SEL_LADDER_RUNGS, IDC_SEL_LADDER_FROM,
                               IDC_SEL_LADDER_TO,         IDC_SEL_LADDER_FOUR,  IDC_SEL_LADDER_ONE_ADDRESSES,
                               IDC_SEL_LADDER_ONE_SYMBOLS};
constexpr const char* kListLayouts[3] = {"1 Colonne avec Repères", "1 Colonne avec &Symboles",
                                         "&2 Colonnes avec Repères"};
// The four-line layout comes first here, as in kLadderIds and in the ladder's fields().
constexpr const char* kLadderLayouts[3] = {"4 lignes avec Repères et Symboles", "1 ligne avec Repères",
                                           "1 ligne avec Symboles"};

const DlgTemplate listSelection =
    rangeTemplate(IDD_PRINT_SEL_LIST, "Sélection impression List", "Lignes", "De:", "à:", kListIds, kListLayouts);
const ui::DialogTemplateRegistration listSelectionRegistration(listSelection);
const DlgTemplate ladderSelection = rangeTemplate(IDD_PRINT_SEL_LADDER, "Sélection impression Ladder", "Réseaux",
                                                  "De :", "à :", kLadderIds, kLadderLayouts);
const ui::DialogTemplateRegistration ladderSelectionRegistration(ladderSelection);

// The five parts with a selection: box, selection button.
constexpr int kParts[5][2] = {
    {IDC_PRINT_CONFIG, IDC_PRINT_SELECT_CONFIG}, {IDC_PRINT_SYMBOLS, IDC_PRINT_SELECT_SYMBOLS},
    {IDC_PRINT_XREF, IDC_PRINT_SELECT_XREF},     {IDC_PRINT_LIST, IDC_PRINT_SELECT_LIST},
    {IDC_PRINT_LADDER, IDC_PRINT_SELECT_LADDER},
};

}  // namespace

// A reference to the session's own options, not a copy: what a dialog's OnOK writes is seen by the
// next dialog that opens.
CPrintOptions& CPrintChoiceDlg::options() const { return session->printOptions(); }

// An id without a control is passed over silently.
void CPrintChoiceDlg::enable(int id, bool on)
{
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

// Takes digits alone: an empty text, a sign, a space or a letter makes the whole result 0, so
// "12a" gives 0 and not 12. A number above INT_MAX gives 0 too: "2147483648" passes the limit at
// its last digit. A result of 0 therefore does not tell a typed zero from a rejected text.
int printing::unsignedField(const std::string& text)
{
    if (text.empty()) return 0;
    long long value = 0;
    for (char c : text) {
        // The cast is required: isdigit is undefined for a negative char, which an accented letter
        // can be.
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value never exceeds INT_MAX before the next multiplication
        // and the long long cannot overflow.
        if (value > INT_MAX) return 0;
    }
    return static_cast<int>(value);
}

int CPrintChoiceDlg::number(int id) const { return printing::unsignedField(GetDlgItemText(id)); }

// ---- the print dialog ----

CPrintJobDlg::CPrintJobDlg(CWnd* parent) : CPrintChoiceDlg(printJobTemplate, parent)
{
    // The handlers outlive the constructor, so they capture the ids and the index by value.
    for (int i = 0; i < 5; ++i) {
        const int box = kParts[i][0], selection = kParts[i][1];
        OnCommandId(box, [this, box, selection] { partClicked(box, selection); });
        OnCommandId(selection, [this, i] { runSelection(i); });
    }
    // These two boxes have no selection button to enable. Clearing one also clears the box for
    // everything, but ticking the last missing box does not set it.
    for (int box : {IDC_PRINT_COVER, IDC_PRINT_SUMMARY})
        OnCommandId(box, [this, box] {
            if (!checked(box)) check(IDC_PRINT_ALL, false);
        });
    OnCommandId(IDC_PRINT_ALL, [this] { allClicked(); });
}

BOOL CPrintJobDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const CPrintOptions& o = options();
    // The order must match kParts, since both are read with the same index. The configuration's
    // own flag is section 0, apart from its twelve sections.
    const unsigned char flags[5] = {o.configSections.section[0], o.symbols, o.xref, o.list, o.ladder};
    for (int i = 0; i < 5; ++i) {
        check(kParts[i][0], flags[i] == 1);
        enable(kParts[i][1], flags[i] == 1);
    }
    check(IDC_PRINT_COVER, o.coverPage == 1);
    check(IDC_PRINT_SUMMARY, o.summary == 1);
    // Whether everything is chosen is not stored in the options; it is worked out here from the
    // seven flags, so a single flag other than 1 leaves the box clear.
    bool all = o.coverPage == 1 && o.summary == 1;
    for (unsigned char f : flags) all = all && f == 1;
    check(IDC_PRINT_ALL, all);
    return TRUE;
}

// Runs after the box has changed, so checked() gives the new state: a part that is not printed has
// its selection button disabled.
void CPrintJobDlg::partClicked(int box, int selection)
{
    enable(selection, checked(box));
    if (!checked(box)) check(IDC_PRINT_ALL, false);
}

void CPrintJobDlg::allClicked()
{
    // The box has already changed: checked now means it was clear before the click.
    const bool on = checked(IDC_PRINT_ALL);
    // Sets the boxes and their buttons directly, so the result does not depend on the part
    // handlers being run by check().
    for (const auto& part : kParts) {
        check(part[0], on);
        enable(part[1], on);
    }
    check(IDC_PRINT_COVER, on);
    check(IDC_PRINT_SUMMARY, on);
}

void CPrintJobDlg::runSelection(int which)
{
    // The rvalue reference lets one lambda take temporaries of five classes; a temporary lives
    // until the call ends, and so through DoModal. The session goes in first because OnInitDialog
    // already reads the options. DoModal's result is not needed: the selection dialog stores its
    // own choices on OK, without waiting for the OK of this one.
    auto run = [this](CPrintChoiceDlg&& dlg) {
        dlg.session = session;
        dlg.DoModal();
    };
    // The case numbers are positions in kParts, so reordering that table would open the wrong
    // dialog; the default stands for 4, the ladder.
    switch (which) {
    case 0: run(CConfigPrintSelDlg(this)); break;
    case 1: run(CSymbolPrintSelDlg(this)); break;
    case 2: run(CXrefPrintSelDlg(this)); break;
    case 3: run(CListPrintSelDlg(this)); break;
    default: run(CLadderPrintSelDlg(this)); break;
    }
}

void CPrintJobDlg::OnOK()
{
    CPrintOptions& o = options();
    // Touches index 0 alone; the twelve sections keep what the configuration selection stored.
    o.configSections.section[0] = checked(IDC_PRINT_CONFIG);
    o.symbols = checked(IDC_PRINT_SYMBOLS);
    o.xref = checked(IDC_PRINT_XREF);
    o.list = checked(IDC_PRINT_LIST);
    o.ladder = checked(IDC_PRINT_LADDER);
    o.coverPage = checked(IDC_PRINT_COVER);
    o.summary = checked(IDC_PRINT_SUMMARY);
    EndDialog(IDOK);
}

// ---- the configuration selection ----

CConfigPrintSelDlg::CConfigPrintSelDlg(CWnd* parent) : CPrintChoiceDlg(configSelection, parent)
{
    // Clearing a section contradicts the box for everything, so that one is cleared as well;
    // ticking a section leaves it alone.
    for (const Section& s : kSections)
        OnCommandId(s.id, [this, id = s.id] {
            if (!checked(id)) check(IDC_SEL_ALL_SECTIONS, false);
        });
    // The box has already changed when this runs, so its new state is copied to the twelve
    // sections.
    OnCommandId(IDC_SEL_ALL_SECTIONS, [this] {
        const bool on = checked(IDC_SEL_ALL_SECTIONS);
        for (const Section& s : kSections) check(s.id, on);
    });
}

BOOL CConfigPrintSelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    bool all = true;
    // The box for everything starts ticked only if the twelve flags are all 1; it has no flag of
    // its own.
    for (const Section& s : kSections) {
        const bool on = options().configSections.section[s.index] == 1;
        check(s.id, on);
        all = all && on;
    }
    check(IDC_SEL_ALL_SECTIONS, all);
    return TRUE;
}

void CConfigPrintSelDlg::OnOK()
{
    // Index 0 belongs to the print dialog.
    for (const Section& s : kSections) options().configSections.section[s.index] = checked(s.id);
    EndDialog(IDOK);
}

// ---- symbols and cross references ----

CSymbolPrintSelDlg::CSymbolPrintSelDlg(CWnd* parent) : CPrintChoiceDlg(symbolSelection, parent) {}

BOOL CSymbolPrintSelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The options hold 0 for the order by address and 1 for the order by symbol; any other stored
    // value leaves both radios clear.
    check(IDC_SEL_BY_ADDRESS, options().symbolOrder == 0);
    check(IDC_SEL_BY_SYMBOL, options().symbolOrder == 1);
    return TRUE;
}

void CSymbolPrintSelDlg::OnOK()
{
    // Only the first radio is asked, so with neither radio set the order by symbol, 1, is stored.
    options().symbolOrder = checked(IDC_SEL_BY_ADDRESS) ? 0 : 1;
    EndDialog(IDOK);
}

CXrefPrintSelDlg::CXrefPrintSelDlg(CWnd* parent) : CPrintChoiceDlg(xrefSelection, parent) {}

BOOL CXrefPrintSelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    check(IDC_SEL_XREF_ALL, options().xrefPart == 0);
    check(IDC_SEL_XREF_SELECTION, options().xrefPart == 1);
    return TRUE;
}

void CXrefPrintSelDlg::OnOK()
{
    // The same scheme as the symbol order: 0 for the whole program, and 1 in every other case.
    options().xrefPart = checked(IDC_SEL_XREF_ALL) ? 0 : 1;
    EndDialog(IDOK);
}

// ---- list and ladder ----

CRangePrintSelDlg::CRangePrintSelDlg(const DlgTemplate& t, CWnd* parent, const int (&ids)[7])
    : CPrintChoiceDlg(t, parent)
{
    // Copied into the object, so the handlers and the later methods do not depend on the caller's
    // array.
    for (int i = 0; i < 7; ++i) ids_[i] = ids[i];
    OnCommandId(ids_[0], [this] { rangeClicked(true); });
    OnCommandId(ids_[1], [this] { rangeClicked(false); });
}

// The edits are disabled, not emptied: their numbers come back when the user returns to the
// partial range.
void CRangePrintSelDlg::rangeClicked(bool all)
{
    enable(ids_[2], !all);
    enable(ids_[3], !all);
}

BOOL CRangePrintSelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Pointers into the session's options, supplied by the list or the ladder dialog; this lets
    // one method serve both.
    const Fields f = fields();
    // The range is stored as 0 for everything or 2 for from-to. Any other value leaves both radios
    // clear and the two edits disabled.
    check(ids_[0], *f.range == 0);
    check(ids_[1], *f.range == 2);
    enable(ids_[2], *f.range == 2);
    enable(ids_[3], *f.range == 2);
    SetDlgItemText(ids_[2], std::to_string(static_cast<unsigned>(*f.from)).c_str());
    SetDlgItemText(ids_[3], std::to_string(static_cast<unsigned>(*f.to)).c_str());
    // Three separate flags stand behind one radio group; the places 4 to 6 of the ids pair with
    // the places 0 to 2 of the layout.
    for (int i = 0; i < 3; ++i) check(ids_[4 + i], *f.layout[i] == 1);
    return TRUE;
}

void CRangePrintSelDlg::OnOK()
{
    const Fields f = fields();
    *f.range = checked(ids_[0]) ? 0 : 2;
    // Neither the order of the two numbers nor their size is checked: the job prints what lies between.
    *f.from = number(ids_[2]);
    *f.to = number(ids_[3]);
    // The radios exclude each other, so choosing a layout writes 1 to its flag and 0 to the other
    // two.
    for (int i = 0; i < 3; ++i) *f.layout[i] = checked(ids_[4 + i]);
    EndDialog(IDOK);
}

CListPrintSelDlg::CListPrintSelDlg(CWnd* parent) : CRangePrintSelDlg(listSelection, parent, kListIds) {}

CRangePrintSelDlg::Fields CListPrintSelDlg::fields() const
{
    CPrintOptions& o = options();
    // The layout pointers follow the last three of kListIds: one column with addresses, one column
    // with symbols, two columns with addresses.
    return {&o.listRange,
            &o.listFrom,
            &o.listTo,
            {&o.listOneColumnAddresses, &o.listOneColumnSymbols, &o.listTwoColumnsAddresses}};
}

CLadderPrintSelDlg::CLadderPrintSelDlg(CWnd* parent) : CRangePrintSelDlg(ladderSelection, parent, kLadderIds) {}

CRangePrintSelDlg::Fields CLadderPrintSelDlg::fields() const
{
    CPrintOptions& o = options();
    // The same shape for the ladder, with the four-line flag first, to match kLadderIds.
    return {&o.ladderRange,
            &o.ladderFrom,
            &o.ladderTo,
            {&o.ladderFourLines, &o.ladderOneLineAddresses, &o.ladderOneLineSymbols}};
}
