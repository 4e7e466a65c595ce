// The program model before any header that brings in Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"
#include "model/program/vqPLCObjectList.h"

#include "workbench/xref/CObjectBrowserDlg.h"

#include <cstdlib>
#include <cstring>

#include "workbench/config/CConfigDialogs.h"
#include "workbench/config/CSessionConfigAccess.h"
#include "workbench/shell/CSessionManager.h"

namespace {

constexpr size_t kAddressLimit = 30;
constexpr size_t kSymbolLimit = 32;
constexpr size_t kCommentLimit = 128;
constexpr size_t kSearchLimit = 32;
constexpr long kNotConfigurable = 2400;
constexpr long kConfigurationHeld = 3023;

DlgTemplate makeBrowserTemplate()
{
    DlgTemplate t;
    t.id = IDD_OBJECT_BROWSER;
    t.caption = "Navigateur objets";
    t.cx = 300;
    t.cy = 170;
    auto add = [&t](int id, CtlKind kind, const char* text, int x, int y, int cx, int cy, DWORD style = 0) {
        t.items.push_back({id, kind, std::string(text), x, y, cx, cy, style});
    };
    add(-1, CtlKind::Static, "&Filtre:", 7, 8, 40, 10);
    add(IDC_BROWSER_FILTER, CtlKind::DropDownList, "", 7, 19, 80, 12);
    add(IDC_BROWSER_LIST, CtlKind::ListBox, "", 7, 36, 80, 126);
    add(-1, CtlKind::Static, "&Repère:", 96, 8, 60, 10);
    add(IDC_BROWSER_ADDRESS, CtlKind::Edit, "", 96, 19, 130, 12);
    add(-1, CtlKind::Static, "&Symbole:", 96, 36, 60, 10);
    add(IDC_BROWSER_SYMBOL, CtlKind::Edit, "", 96, 47, 130, 12);
    add(-1, CtlKind::Static, "Co&mmentaire:", 96, 64, 60, 10);
    add(IDC_BROWSER_COMMENT, CtlKind::Edit, "", 96, 75, 196, 60, ES_MULTILINE);
    add(IDC_BROWSER_CONFIGURE, CtlKind::Button, "&Configurer", 96, 146, 56, 14);
    add(IDC_BROWSER_PREVIOUS, CtlKind::Button, "&Précédent", 156, 146, 44, 14);
    add(IDC_BROWSER_NEXT, CtlKind::Button, "S&uivant", 204, 146, 44, 14);
    add(IDOK, CtlKind::DefButton, "&OK", 240, 8, 52, 14);
    add(IDCANCEL, CtlKind::Button, "&Annuler", 240, 26, 52, 14);
    return t;
}

const DlgTemplate& browserTemplate()
{
    static const DlgTemplate t = makeBrowserTemplate();
    return t;
}

const DlgTemplate& searchTemplate()
{
    static const DlgTemplate t = {
        IDD_SEARCH,
        "Rechercher",
        WS_POPUP | WS_CAPTION | WS_SYSMENU,
        200,
        50,
        {
            {-1, CtlKind::Static, "&Recherche:", 7, 10, 44, 10},
            {IDC_SEARCH_TEXT, CtlKind::Edit, "", 54, 8, 138, 12},
            {IDOK, CtlKind::DefButton, "&OK", 84, 28, 52, 14},
            {IDCANCEL, CtlKind::Button, "&Annuler", 140, 28, 52, 14},
        },
    };
    return t;
}

std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return s.substr(a, b - a);
}

// Maps an object kind to the configuration table that holds it. Kinds 8 and 25 (%PLS and %PWM)
// share one table; None tells configure() that there is no dialog to open.
CConfigViewModel::Kind configKind(int objectKind)
{
    switch (objectKind) {
    case 7: return CConfigViewModel::FastCounter;
    case 8:
    case 25: return CConfigViewModel::PlsPwm;
    case 9: return CConfigViewModel::Timers;
    case 10: return CConfigViewModel::Counters;
    case 11: return CConfigViewModel::Drums;
    case 12: return CConfigViewModel::Registers;
    case 23: return CConfigViewModel::Constants;
    default: return CConfigViewModel::None;
    }
}

}  // namespace

// A row's position doubles as its index in the filter list, which OnInitDialog fills in this
// order, so filterChanged and indexOfKind depend on it. UNDEFINED must stay last, at index 20,
// where indexOfKind sends unlisted kinds.
const CObjectBrowserDlg::KindItem CObjectBrowserDlg::kKinds[21] = {
    {"%C", 10},   {"%DR", 11},  {"%FC", 7},  {"%I", 17},   {"%IW", 21}, {"%KW", 23}, {"%M", 16},
    {"%MSG", 24}, {"%MW", 20},  {"%PLS", 8}, {"%PWM", 25}, {"%Q", 18},  {"%QW", 22}, {"%R", 12},
    {"%S", 15},   {"%SBR", 13}, {"%SC", 14}, {"%SW", 19},  {"%TM", 9},  {"%X", 26},  {"UNDEFINED", 1000},
};

int CObjectBrowserDlg::indexOfKind(int kind)
{
    for (int i = 0; i < 21; ++i)
        if (kKinds[i].kind == kind) return i;
    return 20;
}

CObjectBrowserDlg::CObjectBrowserDlg(CWnd* parent) : CDialog(browserTemplate(), parent)
{
    OnCommandId(IDC_BROWSER_CONFIGURE, [this] { configure(); });
    OnCommandId(IDC_BROWSER_PREVIOUS, [this] { step(false); });
    OnCommandId(IDC_BROWSER_NEXT, [this] { step(true); });
    OnNotify(IDC_BROWSER_FILTER, CBN_SELCHANGE, [this] { filterChanged(); });
    OnNotify(IDC_BROWSER_LIST, LBN_SELCHANGE, [this] { listChosen(); });
    OnNotify(IDC_BROWSER_LIST, LBN_DBLCLK, [this] { listChosen(); });
    for (int id : {IDC_BROWSER_ADDRESS, IDC_BROWSER_SYMBOL, IDC_BROWSER_COMMENT})
        OnNotify(UINT(id), EN_CHANGE, [this, id] { fieldChanged(id); });
}

// The caller fills the public members before DoModal, as they are read here. Without an
// application objects_ stays null, the list stays empty and takeFields logs 2005.
BOOL CObjectBrowserDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CComboBox* filter = combo(IDC_BROWSER_FILTER))
        for (const KindItem& k : kKinds) filter->AddString(k.prefix);
    lastAddress_ = lastSymbol_ = lastComment_ = "";
    objects_ = application ? application->GetObjList() : nullptr;
    changed = false;
    showFields();
    fillList();
    return TRUE;
}

void CObjectBrowserDlg::showFields()
{
    // The texts are set before the fields, whose change notifications take them as the last ones.
    const std::string a = address, s = symbol, c = comment;
    SetDlgItemText(IDC_BROWSER_ADDRESS, a.c_str());
    SetDlgItemText(IDC_BROWSER_SYMBOL, s.c_str());
    SetDlgItemText(IDC_BROWSER_COMMENT, c.c_str());
    // Comes last, because the address notification above may have changed objectKind through
    // fieldChanged.
    if (CComboBox* filter = combo(IDC_BROWSER_FILTER)) filter->SetCurSel(indexOfKind(objectKind));
}

// Puts the bare prefix in the address field as a start for typing; UNDEFINED empties it. An index
// outside the table, such as -1 for no selection, changes nothing.
void CObjectBrowserDlg::filterChanged()
{
    CComboBox* filter = combo(IDC_BROWSER_FILTER);
    const int i = filter ? filter->GetCurSel() : -1;
    if (i < 0 || i > 20) return;
    objectKind = kKinds[i].kind;
    SetDlgItemText(IDC_BROWSER_ADDRESS, objectKind == 1000 ? "" : kKinds[i].prefix);
    fillList();
}

void CObjectBrowserDlg::fillList()
{
    CListBox* list = listBox(IDC_BROWSER_LIST);
    if (!list) return;
    list->ResetContent();
    if (objectKind == 1000 || !objects_) return;
    const char* prefix = kKinds[indexOfKind(objectKind)].prefix;
    int xmin = -1, xmax = -1, ymin = -1, ymax = -1;
    objects_->getInstanceRange(objectKind, xmin, xmax, ymin, ymax);
    if (xmin == -1) {
        list->AddString(prefix);
        return;
    }
    for (int x = xmin; x <= xmax; ++x) {
        if (ymin < 0) {
            list->AddString((std::string(prefix) + std::to_string(x)).c_str());
            continue;
        }
        for (int y = ymin; y <= ymax; ++y)
            list->AddString((std::string(prefix) + std::to_string(x) + "." + std::to_string(y)).c_str());
    }
}

void CObjectBrowserDlg::listChosen()
{
    CListBox* list = listBox(IDC_BROWSER_LIST);
    const int i = list ? list->GetCurSel() : -1;
    if (i >= 0) SetDlgItemText(IDC_BROWSER_ADDRESS, list->GetText(i).c_str());
}

// Also runs for changes made by SetDlgItemText. A text over its limit is replaced by the last
// accepted one, so 30 bytes of address stay and 31 are undone. For symbol and comment that is all,
// while an address that resolves also moves the filter and the list to its kind.
void CObjectBrowserDlg::fieldChanged(int id)
{
    const std::string text = GetDlgItemText(id);
    std::string& last = id == IDC_BROWSER_ADDRESS  ? lastAddress_
                        : id == IDC_BROWSER_SYMBOL ? lastSymbol_
                                                   : lastComment_;
    const size_t limit = id == IDC_BROWSER_ADDRESS  ? kAddressLimit
                         : id == IDC_BROWSER_SYMBOL ? kSymbolLimit
                                                    : kCommentLimit;
    if (text.size() > limit) {
        // A copy, since resetting the field can re-enter this method and assign to last while the
        // text is in use.
        const std::string back = last;
        SetDlgItemText(id, back.c_str());
        return;
    }
    if (id != IDC_BROWSER_ADDRESS) {
        last = text;
        return;
    }
    // Ends the nested call after a reset, and any other change that leaves the address as it was.
    if (text == last) return;
    last = text;
    // A typed address shows its kind once it resolves; half an address is no failure to show
    // at every key, so OK reports it.
    if (!objects_ || text.empty()) return;
    vqReference ref;
    if (!objects_->getReference(vqString(text.c_str()), ref, 1, 1)) return;
    const int kind = ref.getObjectType();
    // With the kind unchanged the list already fits, so picking a row or typing another digit does
    // not reset it.
    if (kind == objectKind) return;
    objectKind = kind;
    if (CComboBox* filter = combo(IDC_BROWSER_FILTER)) filter->SetCurSel(indexOfKind(objectKind));
    fillList();
}

// Copies the fields into the public members and resolves the address. The address is taken before
// it is resolved, so a failure leaves the new address beside the old kind, symbol and comment.
// With store false, changed stays set for a later OK or step to act on.
vqStatus CObjectBrowserDlg::takeFields(bool store)
{
    vqStatus st;
    const std::string a = GetDlgItemText(IDC_BROWSER_ADDRESS);
    if (a != address) changed = true;
    address = a;
    vqReference ref;
    if (objects_) st = objects_->getReference(vqString(address.c_str()), ref, 1, 0);
    else st.log(2005);
    if (!st) return st;
    objectKind = ref.getObjectType();
    const std::string s = GetDlgItemText(IDC_BROWSER_SYMBOL);
    const std::string c = GetDlgItemText(IDC_BROWSER_COMMENT);
    if (s != symbol || c != comment) changed = true;
    symbol = s;
    comment = c;
    if (store && changed) {
        vqString va(address.c_str()), vs(symbol.c_str()), vc(comment.c_str());
        st = objects_->updateEntry(va, vs, vc);
        changed = false;
        // Repaints the caller at once. The symbol view rebuilds its entries when it paints, so
        // step() then searches lines read after this update.
        if (callerWindow) {
            callerWindow->Invalidate();
            callerWindow->UpdateWindow();
        }
    }
    return st;
}

void CObjectBrowserDlg::OnOK()
{
    vqStatus st = takeFields(true);
    if (!st) {
        st.show(1);
        return;
    }
    EndDialog(IDOK);
}

// Stores the current entry, then moves to its neighbour in entryLines, in the caller's sort order.
// With nothing to move to, the same entry is shown again.
void CObjectBrowserDlg::step(bool next)
{
    vqStatus st = takeFields(true);
    if (!st) {
        st.show(1);
        return;
    }
    const symbols::Entry* taken = nullptr;
    if (entryLines && !entryLines->empty()) {
        const std::vector<symbols::Entry>& lines = *entryLines;
        int at = -1;
        for (size_t i = 0; i < lines.size(); ++i)
            if (trimmed(lines[i].address) == address) {
                at = int(i);
                break;
            }
        // With three lines, Next at index 2 finds 3 < 3 false and stays put, and Previous at 0
        // stays too. An address not in the lines leaves -1: Previous then jumps to the last line,
        // Next does nothing.
        if (next) {
            if (at >= 0 && at + 1 < int(lines.size())) taken = &lines[size_t(at + 1)];
        } else if (at < 0) {
            taken = &lines.back();
        } else if (at > 0) {
            taken = &lines[size_t(at - 1)];
        }
    }
    if (taken) {
        // Copies: the entry lines are the symbol editor's, rebuilt when it paints.
        const symbols::Entry e = *taken;
        address = trimmed(e.address);
        symbol = trimmed(e.symbol);
        comment = e.comment;
        objectKind = symbols::kindOfAddress(address);
    }
    showFields();
    fillList();
}

// Works on the typed fields without storing them. A check that fails with a status shows it and
// stops; an empty address or a kind without a table ends quietly.
void CObjectBrowserDlg::configure()
{
    vqStatus st = takeFields(false);
    if (!st) {
        st.show(1);
        return;
    }
    const std::string name = address.empty() ? symbol : address;
    vqReference ref;
    st = objects_->getReference(vqString(name.c_str()), ref, 1, 1);
    if (!st) {
        st.show(1);
        return;
    }
    if (!ref.isConfigAttr()) {
        vqStatus(kNotConfigurable).show(1);
        return;
    }
    // A transaction that cannot start means the configuration window holds one.
    if (!objects_->startConfigTransaction()) {
        vqStatus(kConfigurationHeld).show(1);
        return;
    }
    objects_->cancelConfigTransaction();
    // The instance number is cut from the address, so a symbol alone is not enough to open the
    // dialog.
    if (address.empty()) return;
    CConfigDialogRequest request;
    request.kind = configKind(ref.getObjectType());
    if (request.kind == CConfigViewModel::None) return;
    // Skips the prefix: for %TM12 digits stops at 3 and atoi reads 12. Reading ends at the first
    // character that is no digit, and an address without a number gives 0.
    size_t digits = 0;
    while (digits < address.size() && (address[digits] == '%' || (address[digits] >= 'A' && address[digits] <= 'Z')))
        ++digits;
    request.instance = std::atoi(address.c_str() + digits);
    request.application = application;
    request.inWindow = false;
    // Owns the access object for the whole call: request holds only a bare pointer, null without a
    // session, so the object must live until openConfigDialog returns.
    std::unique_ptr<CSessionConfigAccess> access;
    if (session) access = std::make_unique<CSessionConfigAccess>(*session);
    request.access = access.get();
    openConfigDialog(request);
}

// Search dialog -------------------------------------------------------------------------------

CSearchDlg::CSearchDlg(CWnd* parent) : CDialog(searchTemplate(), parent)
{
    OnNotify(IDC_SEARCH_TEXT, EN_CHANGE, [this] { textChanged(); });
}

BOOL CSearchDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    accepted = 0;
    if (text) SetDlgItemText(IDC_SEARCH_TEXT, text->c_str());
    return TRUE;
}

// Writes each accepted change straight into the caller's string, so the typed text reaches it even
// when the dialog is cancelled.
void CSearchDlg::textChanged()
{
    if (!text) return;
    const std::string typed = GetDlgItemText(IDC_SEARCH_TEXT);
    if (typed.size() > kSearchLimit) {
        const std::string back = *text;
        SetDlgItemText(IDC_SEARCH_TEXT, back.c_str());
        return;
    }
    *text = typed;
}

void CSearchDlg::OnOK()
{
    accepted = 1;
    if (!text || text->empty()) return;
    // findEntry compares this text with entries raised to capitals, so the search ignores case
    // only if this is done before the dialog closes.
    for (char& c : *text) c = char(std::toupper(static_cast<unsigned char>(c)));
    EndDialog(IDOK);
}
