/*
 * Runs the page setup dialog and the three dialogs opened from it for header and footer, cover
 * page and comments, with the templates they are drawn from. Page setup shows the values held by
 * the session's print manager and hands them back on OK, while two of its buttons store the fields
 * in the PrnDefaults section of mz462.ini or refill them from it. The other three edit the
 * session's print profile, and the header and footer dialog also passes its titles to the print
 * manager. The session pointer must be set before a dialog runs, because filling the fields
 * already goes through it.
 */
#include "workbench/printing/CPrintSetup.h"

#include <cstdlib>
#include <memory>

#include "common/vqPrintManager.h"
#include "common/vqString.h"
#include "common/vqUserProfile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DocView.h"
#include "workbench/printing/CPrintDialogs.h"
#include "workbench/shell/CPrintDefaults.h"
#include "workbench/shell/CSessionManager.h"

namespace {

constexpr DWORD kDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU;
// Logged by SaveSettings() when output goes to a file and the name is blank.
constexpr long kEmptyFileName = 3752;

// Items with id -1 are labels the code never addresses. WS_GROUP on the printer button opens the
// radio group and WS_GROUP on the file name edit closes it, so the two output buttons exclude each
// other and nothing else.
const DlgTemplate setupTemplate = {
    IDD_PRINT_SETUP,
    "Mise en page",
    kDialog,
    300,
    170,
    {
        {1541, CtlKind::GroupBox, "&Marges", 8, 6, 136, 64},
        {-1, CtlKind::Static, "Haut", 16, 20, 30, 10},
        {IDC_SETUP_TOP, CtlKind::Edit, "", 48, 18, 30, 12, ES_AUTOHSCROLL},
        {-1, CtlKind::Static, "Bas", 16, 36, 30, 10},
        {IDC_SETUP_BOTTOM, CtlKind::Edit, "", 48, 34, 30, 12, ES_AUTOHSCROLL},
        {-1, CtlKind::Static, "lignes", 82, 28, 28, 10},
        {-1, CtlKind::Static, "Gauche", 16, 52, 30, 10},
        {IDC_SETUP_LEFT, CtlKind::Edit, "", 48, 50, 30, 12, ES_AUTOHSCROLL},
        {-1, CtlKind::Static, "Droit", 82, 52, 22, 10},
        {IDC_SETUP_RIGHT, CtlKind::Edit, "", 104, 50, 30, 12, ES_AUTOHSCROLL},
        {1560, CtlKind::GroupBox, "Ajustement page", 8, 74, 136, 44},
        {-1, CtlKind::Static, "Haut", 16, 88, 30, 10},
        {IDC_SETUP_TOP_ADJUST, CtlKind::Edit, "", 48, 86, 30, 12, ES_AUTOHSCROLL},
        {-1, CtlKind::Static, "lignes", 82, 88, 28, 10},
        {-1, CtlKind::Static, "Gauche", 16, 104, 30, 10},
        {IDC_SETUP_LEFT_ADJUST, CtlKind::Edit, "", 48, 102, 30, 12, ES_AUTOHSCROLL},
        {-1, CtlKind::Static, "car.", 82, 104, 28, 10},
        {1548, CtlKind::GroupBox, "&Sortie vers", 152, 6, 140, 64},
        {IDC_SETUP_PRINTER, CtlKind::Radio, "Imprimante", 160, 18, 80, 12, WS_GROUP},
        {IDC_SETUP_FILE, CtlKind::Radio, "Fichier", 160, 34, 80, 12},
        {IDC_SETUP_FILE_NAME, CtlKind::Edit, "", 160, 50, 124, 12, DWORD(WS_GROUP) | DWORD(ES_AUTOHSCROLL)},
        {IDC_SETUP_CONFIGURE, CtlKind::Button, "Configuration", 152, 76, 64, 14},
        {IDC_SETUP_PRINTER_NAME, CtlKind::Static, "nom de l'imprimante", 152, 94, 130, 10},
        {IDC_SETUP_PAPER, CtlKind::Static, "A4 ou lettre", 152, 106, 130, 10},
        {IDC_SETUP_COMBO, CtlKind::ComboBox, "", 222, 77, 70, 12},
        {IDC_SETUP_SAVE, CtlKind::Button, "E&nregistrer", 8, 126, 64, 14},
        {IDC_SETUP_RESTORE, CtlKind::Button, "&Restituer", 80, 126, 64, 14},
        {IDC_SETUP_HEADER, CtlKind::Button, "&En-tête", 152, 126, 36, 14},
        {IDC_SETUP_COVER, CtlKind::Button, "&Page de garde", 190, 126, 54, 14},
        {IDC_SETUP_COMMENTS, CtlKind::Button, "&Commentaires", 246, 126, 50, 14},
        {IDOK, CtlKind::DefButton, "&OK", 80, 148, 56, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 152, 148, 56, 14},
    },
};
// Objects of one source file are initialised from top to bottom, so the template must stay above
// its registration.
const ui::DialogTemplateRegistration setupRegistration(setupTemplate);

// Indexes 0 to 2 are the top edits and 3 to 5 the bottom ones. kTitleLines is read with the same
// index, so both arrays must keep the same order.
const char* const kTitleKeys[6] = {"@TopTitle1",    "@TopTitle2",    "@TopTitle3",
                                   "@BottomTitle1", "@BottomTitle2", "@BottomTitle3"};
// Where each title key goes: top lines 1 to 3, bottom lines 6, 5 and 4 in that order.
constexpr struct {
    bool top;
    int line;
} kTitleLines[6] = {{true, 1}, {true, 2}, {true, 3}, {false, 6}, {false, 5}, {false, 4}};
// In the order of the labels in headerTemplate() and of the edits counted from
// IDC_HEADER_DESIGNER. buildString() wants the date third, so OnOK() rearranges the values.
const char* const kBlockKeys[6] = {"@Designer", "@Company", "@Program", "@Revision", "@Date", "@PLC"};

// Builds the template in code because its rows repeat. Ids are made by adding the row number to
// the first one, so the ids of each set of edits must be consecutive.
DlgTemplate headerTemplate()
{
    DlgTemplate t{IDD_PRINT_HEADER, "Configuration de l'impression - En-tête/Pied de page", kDialog, 300, 220, {}};
    t.items.push_back({1562, CtlKind::GroupBox, "Lignes En-tête", 8, 6, 284, 56});
    for (int i = 0; i < 3; ++i)
        t.items.push_back({int(IDC_HEADER_TOP1) + i, CtlKind::Edit, "", 16, 18 + i * 14, 268, 12, ES_AUTOHSCROLL});
    t.items.push_back({1563, CtlKind::GroupBox, "Lignes Pied de page", 8, 66, 284, 56});
    for (int i = 0; i < 3; ++i)
        t.items.push_back({int(IDC_HEADER_BOTTOM1) + i, CtlKind::Edit, "", 16, 78 + i * 14, 268, 12, ES_AUTOHSCROLL});
    const char* labels[6] = {"Concepteur :", "Entreprise :", "Programme :", "Révision :", "Date :", "AP :"};
    for (int i = 0; i < 6; ++i) {
        // Two columns of three rows: i = 3, the revision, lands in the right column of the second
        // row, at x = 154 and y = 144.
        const int x = 8 + (i % 2) * 146, y = 128 + (i / 2) * 16;
        t.items.push_back({-1, CtlKind::Static, labels[i], x, y + 2, 48, 10});
        t.items.push_back({int(IDC_HEADER_DESIGNER) + i, CtlKind::Edit, "", x + 50, y, 88, 12, ES_AUTOHSCROLL});
    }
    t.items.push_back({-1, CtlKind::Static, "Section :", 8, 180, 48, 10});
    t.items.push_back({1577, CtlKind::Static, "Nom Section", 58, 180, 80, 10});
    t.items.push_back({-1, CtlKind::Static, "Numéro de Page :", 154, 180, 64, 10});
    t.items.push_back({1578, CtlKind::Static, "Numéro de Page", 220, 180, 70, 10});
    t.items.push_back({IDOK, CtlKind::DefButton, "&OK", 90, 198, 56, 14});
    t.items.push_back({IDCANCEL, CtlKind::Button, "&Annuler", 156, 198, 56, 14});
    return t;
}
const DlgTemplate headerDialog = headerTemplate();
const ui::DialogTemplateRegistration headerRegistration(headerDialog);

// The title is a single-line edit; the four others are multi-line, since their values are stored
// as texts of several lines.
const DlgTemplate coverDialog = {
    IDD_PRINT_COVER,
    "Configuration de l'impression - Page de garde",
    kDialog,
    280,
    230,
    {
        {-1, CtlKind::Static, "Titre", 8, 10, 40, 10},
        {IDC_COVER_TITLE, CtlKind::Edit, "", 62, 8, 210, 12, ES_AUTOHSCROLL},
        {-1, CtlKind::Static, "Date", 8, 28, 40, 10},
        {IDC_COVER_DATE, CtlKind::Edit, "", 62, 26, 210, 26, ES_MULTILINE},
        {-1, CtlKind::Static, "Auteur", 8, 58, 40, 10},
        {IDC_COVER_AUTHOR, CtlKind::Edit, "", 62, 56, 210, 26, ES_MULTILINE},
        {-1, CtlKind::Static, "Version", 8, 88, 40, 10},
        {IDC_COVER_VERSION, CtlKind::Edit, "", 62, 86, 210, 26, ES_MULTILINE},
        {-1, CtlKind::Static, "Commentaires", 8, 118, 50, 10},
        {IDC_COVER_COMMENTS, CtlKind::Edit, "", 62, 116, 210, 84, ES_MULTILINE},
        {IDOK, CtlKind::DefButton, "&OK", 80, 208, 56, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 146, 208, 56, 14},
    },
};
const ui::DialogTemplateRegistration coverRegistration(coverDialog);

const DlgTemplate commentsDialog = {
    IDD_PRINT_COMMENTS,
    "Configuration de l'impression - Commentaires",
    kDialog,
    300,
    200,
    {
        {IDC_COMMENTS_TEXT, CtlKind::Edit, "", 8, 8, 284, 162, ES_MULTILINE},
        {IDOK, CtlKind::DefButton, "&OK", 90, 178, 56, 14},
        {IDCANCEL, CtlKind::Button, "&Annuler", 156, 178, 56, 14},
    },
};
const ui::DialogTemplateRegistration commentsRegistration(commentsDialog);

// For one-line entries, up to 131 characters; the last byte of the zeroed buffer is kept for the
// terminator. An entry that is absent reads as empty.
std::string readString(vqUserProfile& p, const char* key)
{
    char buffer[132] = {};
    p.getString(key, "", buffer, sizeof buffer - 1);
    return buffer;
}

std::string readText(vqUserProfile& p, const char* key)
{
    // The returned block belongs to this function: it is copied and then released with free(). A
    // null result is taken as an empty text.
    char* text = p.getTextN(key);
    if (!text) return {};
    std::string out(text);
    std::free(text);
    // Every line of an item comes back with its CR LF; the edit shows the last line without
    // one, so that showing and saving again does not add a line.
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
    return out;
}

// Matches the exact portrait sizes only.
const char* paperName(const PRINTDLG& pd)
{
    // Paper sizes in tenths of a millimetre: A4 is 2100 x 2970, Letter 2159 x 2794.
    if (pd.paperWidth == 2100 && pd.paperLength == 2970) return "A4";
    if (pd.paperWidth == 2159 && pd.paperLength == 2794) return "Letter";
    // Any other size ends here, A4 turned on its side (2970 x 2100) included; showPrinter() then
    // leaves the paper label as it was.
    return nullptr;
}

}  // namespace

// ---- page setup ----

CPrintsetup::CPrintsetup(CWnd* parent) : CDialog(setupTemplate, parent)
{
    // Each button is tied to its method here. The three profile dialogs share one method and
    // differ only in the number passed.
    OnCommandId(IDC_SETUP_CONFIGURE, [this] { OnPrnSetupCfg(); });
    OnCommandId(IDC_SETUP_SAVE, [this] { saveDefault(); });
    OnCommandId(IDC_SETUP_RESTORE, [this] { RestoreDefaults(); });
    OnCommandId(IDC_SETUP_HEADER, [this] { runProfileDialog(0); });
    OnCommandId(IDC_SETUP_COVER, [this] { runProfileDialog(1); });
    OnCommandId(IDC_SETUP_COMMENTS, [this] { runProfileDialog(2); });
    // Choosing file output puts this name in the field in place of whatever it held.
    OnCommandId(IDC_SETUP_FILE, [this] { SetDlgItemText(IDC_SETUP_FILE_NAME, "default.txt"); });
}

vqPrintManager& CPrintsetup::manager() const { return session->printManager(); }

// Does nothing until OnPrnSetupCfg() has obtained a printer, so the labels keep what was put there
// before.
void CPrintsetup::showPrinter()
{
    if (!hasPrinter) return;
    SetDlgItemText(IDC_SETUP_PRINTER_NAME, printer.printerName.c_str());
    if (const char* paper = paperName(printer)) SetDlgItemText(IDC_SETUP_PAPER, paper);
}

BOOL CPrintsetup::OnInitDialog()
{
    CDialog::OnInitDialog();
    const bool toFile = manager().PrintOrF() == 1;
    CheckDlgButton(IDC_SETUP_FILE, toFile ? 1 : 0);
    CheckDlgButton(IDC_SETUP_PRINTER, toFile ? 0 : 1);
    DisplaySettings();
    // Has to follow DisplaySettings(), which sets the paper label from the print manager: the
    // paper of a known printer then takes precedence.
    showPrinter();
    return TRUE;
}

void CPrintsetup::DisplaySettings()
{
    vqPrintManager& p = manager();
    // Shown also without saved defaults, so that OK keeps the margins in force.
    const int values[6] = {p.TopMargin(),   p.BottomMargin(), p.LeftMargin(),
                           p.RightMargin(), p.TopAdjust(),    p.LeftAdjust()};
    const int ids[6] = {IDC_SETUP_TOP,   IDC_SETUP_BOTTOM,     IDC_SETUP_LEFT,
                        IDC_SETUP_RIGHT, IDC_SETUP_TOP_ADJUST, IDC_SETUP_LEFT_ADJUST};
    // The cast makes a negative value a large number: -1 shows as 4294967295. That is beyond an
    // int, so unsignedField() reads it back as 0.
    for (int i = 0; i < 6; ++i) SetDlgItemText(ids[i], std::to_string(static_cast<unsigned>(values[i])).c_str());
    // PRN is the printer device's name, not a file the user chose, so it is kept out of the file
    // name field.
    if (std::string(p.FileName().charText()) != "PRN") SetDlgItemText(IDC_SETUP_FILE_NAME, p.FileName().charText());
    // Only the first character is tested, which is enough to tell the "8-1/2 x 11" that
    // saveDefault() writes from "A4".
    SetDlgItemText(IDC_SETUP_PAPER, p.GetFormat()[0] == '8' ? "Letter" : "A4");
}

// Moves the fields into the print manager. Text that is not an unsigned number becomes 0 instead
// of stopping the save; the only failure reported from here is a blank file name.
vqStatus CPrintsetup::SaveSettings()
{
    vqPrintManager& p = manager();
    p.TopMargin(printing::unsignedField(GetDlgItemText(IDC_SETUP_TOP)));
    p.BottomMargin(printing::unsignedField(GetDlgItemText(IDC_SETUP_BOTTOM)));
    p.LeftMargin(printing::unsignedField(GetDlgItemText(IDC_SETUP_LEFT)));
    p.RightMargin(printing::unsignedField(GetDlgItemText(IDC_SETUP_RIGHT)));
    p.LeftAdjust(printing::unsignedField(GetDlgItemText(IDC_SETUP_LEFT_ADJUST)));
    p.TopAdjust(printing::unsignedField(GetDlgItemText(IDC_SETUP_TOP_ADJUST)));
    vqStatus st;
    if (IsDlgButtonChecked(IDC_SETUP_PRINTER)) {
        p.PrinterOrFile(0);
    } else {
        p.PrinterOrFile(1);
        p.Before("");
        p.After("");
        const std::string typed = GetDlgItemText(IDC_SETUP_FILE_NAME);
        vqString name(typed.c_str()), compressed;
        // The compressed copy serves only to detect a name made of nothing but blanks, whether
        // that leaves an empty string or one blank. The name is stored as typed.
        name.compress(compressed);
        if (compressed.length() == 0 || std::string(compressed.charText()) == " ") {
            st.log(kEmptyFileName);
            return st;
        }
        p.FileName(typed.c_str());
    }
    // Called last, once all the margins and the output choice are in the manager.
    applyMarginRule(p);
    return st;
}

void CPrintsetup::OnOK()
{
    vqStatus st = SaveSettings();
    if (!st) st.show(0);
    EndDialog(IDOK);
}

// Stores what the fields show, not what the manager holds, so edits not yet confirmed with OK are
// saved too. The margins stay out of the manager until OK.
void CPrintsetup::saveDefault()
{
    vqUserProfile section("PrnDefaults", "mz462.ini", "PATH");
    const struct {
        const char* key;
        int id;
    } numbers[6] = {{"TopMargin", IDC_SETUP_TOP},        {"BottomMargin", IDC_SETUP_BOTTOM},
                    {"LeftMargin", IDC_SETUP_LEFT},      {"RightMargin", IDC_SETUP_RIGHT},
                    {"TopAdjust", IDC_SETUP_TOP_ADJUST}, {"LeftAdjust", IDC_SETUP_LEFT_ADJUST}};
    // Goes through the same conversion as SaveSettings(), so a field holding "abc" is stored as 0.
    for (const auto& n : numbers) section.setInteger(n.key, printing::unsignedField(GetDlgItemText(n.id)));
    // Names keep their blanks: the settings file holds them, and they read back as typed.
    section.setString("File", GetDlgItemText(IDC_SETUP_FILE_NAME).c_str());
    section.setString("Printer", GetDlgItemText(IDC_SETUP_PRINTER_NAME).c_str());
    const bool printerChosen = IsDlgButtonChecked(IDC_SETUP_PRINTER) != 0;
    section.setString("PrinterOrFile", printerChosen ? "0" : "1");
    // The output choice, unlike the other fields, takes effect in the manager at once.
    manager().PrinterOrFile(printerChosen ? 0 : 1);
    // The label is compared by its text, so it must read exactly "A4", as DisplaySettings(),
    // showPrinter() and RestoreDefaults() write it. Anything else is stored as the Letter size.
    section.setString("PageSetup", GetDlgItemText(IDC_SETUP_PAPER) == "A4" ? "A4" : "8-1/2 x 11");
}

// Refills the dialog's fields only; the print manager gets the values when OK runs SaveSettings().
void CPrintsetup::RestoreDefaults()
{
    vqUserProfile section("PrnDefaults", "mz462.ini", "PATH");
    const bool present = section.validSection() != 0;
    const struct {
        const char* key;
        int id;
        int fallback;
    } numbers[6] = {{"TopMargin", IDC_SETUP_TOP, 0},        {"BottomMargin", IDC_SETUP_BOTTOM, 3},
                    {"LeftMargin", IDC_SETUP_LEFT, 0},      {"RightMargin", IDC_SETUP_RIGHT, 0},
                    {"TopAdjust", IDC_SETUP_TOP_ADJUST, 1}, {"LeftAdjust", IDC_SETUP_LEFT_ADJUST, 1}};
    for (const auto& n : numbers) {
        // The fallback is used both when the whole section is missing and when a single key is:
        // without a saved BottomMargin the field shows 3.
        const int v = present ? section.getInteger(n.key, n.fallback) : n.fallback;
        SetDlgItemText(n.id, std::to_string(static_cast<unsigned>(v)).c_str());
    }
    // Only "1" means a file, so a missing entry selects the printer.
    const bool toFile = readString(section, "PrinterOrFile") == "1";
    CheckDlgButton(IDC_SETUP_FILE, toFile ? 1 : 0);
    CheckDlgButton(IDC_SETUP_PRINTER, toFile ? 0 : 1);
    // The saved name is shown only for file output; with the printer selected the field is
    // emptied.
    SetDlgItemText(IDC_SETUP_FILE_NAME, toFile ? readString(section, "File").c_str() : "");
    // The stored "8-1/2 x 11" comes back as "Letter", and so does a missing entry.
    SetDlgItemText(IDC_SETUP_PAPER, readString(section, "PageSetup") == "A4" ? "A4" : "Letter");
    SetDlgItemText(IDC_SETUP_PRINTER_NAME, readString(section, "Printer").c_str());
}

void CPrintsetup::OnPrnSetupCfg()
{
    // The printer setup belongs to the application object; without one the button has no effect.
    if (!application) return;
    application->OnFilePrintSetup();
    // Asked again after each setup, as the user may have changed the printer or its paper. A zero
    // result also clears hasPrinter, and showPrinter() then leaves the labels alone.
    hasPrinter = application->GetPrinterDeviceDefaults(&printer) != 0;
    showPrinter();
}

// 0 is header and footer, 1 the cover page, any other number the comments.
void CPrintsetup::runProfileDialog(int which)
{
    std::unique_ptr<CProfileDlg> dlg;
    if (which == 0) dlg = std::make_unique<CHeaderFooterDlg>(this);
    else if (which == 1) dlg = std::make_unique<CCoverPageDlg>(this);
    else dlg = std::make_unique<CCommentsDlg>(this);
    // Must precede DoModal(): each dialog's OnInitDialog() asks the session for the profile path.
    dlg->session = session;
    dlg->DoModal();
}

// ---- the print profile ----

CHeaderFooterDlg::CHeaderFooterDlg(CWnd* parent) : CProfileDlg(headerDialog, parent) {}

BOOL CHeaderFooterDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Kept in the dialog so that OnOK() writes to the same profile that was read here.
    profilePath = session->printProfilePath();
    vqUserProfile profile("Header.Footer", profilePath.c_str(), nullptr);
    vqPrintManager& p = session->printManager();
    // The profile's titles are in force from the moment the dialog opens.
    for (int i = 0; i < 6; ++i) {
        const std::string v = readString(profile, kTitleKeys[i]);
        if (kTitleLines[i].top) p.TopTitle(kTitleLines[i].line, v.c_str());
        else p.BottomTitle(kTitleLines[i].line, v.c_str());
    }
    for (int i = 0; i < 3; ++i) {
        SetDlgItemText(IDC_HEADER_TOP1 + i, p.TopTitle(i + 1).charText());
        SetDlgItemText(IDC_HEADER_BOTTOM1 + i, p.BottomTitle(6 - i).charText());
    }
    for (int i = 0; i < 6; ++i) SetDlgItemText(IDC_HEADER_DESIGNER + i, readString(profile, kBlockKeys[i]).c_str());
    return TRUE;
}

void CHeaderFooterDlg::OnOK()
{
    vqUserProfile profile("Header.Footer", profilePath.c_str(), nullptr);
    vqPrintManager& p = session->printManager();
    for (int i = 0; i < 6; ++i) {
        const int id = i < 3 ? IDC_HEADER_TOP1 + i : IDC_HEADER_BOTTOM1 + (i - 3);
        const std::string v = GetDlgItemText(id);
        profile.setString(kTitleKeys[i], v.c_str());
        if (kTitleLines[i].top) p.TopTitle(kTitleLines[i].line, v.c_str());
        else p.BottomTitle(kTitleLines[i].line, v.c_str());
    }
    // The values are kept as well as stored, because the two composed footer lines below need all
    // six at once.
    std::string block[6];
    for (int i = 0; i < 6; ++i) {
        block[i] = GetDlgItemText(IDC_HEADER_DESIGNER + i);
        profile.setString(kBlockKeys[i], block[i].c_str());
    }
    char line1[vqPrintManager::buildLine1Size] = {}, line2[vqPrintManager::buildLine2Size] = {};
    // Designer, company, date, program, revision, PLC.
    p.buildString(block[0].c_str(), block[1].c_str(), block[4].c_str(), block[2].c_str(), block[3].c_str(),
                  block[5].c_str(), line1, line2);
    p.BottomTitle(3, line1);
    p.BottomTitle(2, line2);
    EndDialog(IDOK);
}

CCoverPageDlg::CCoverPageDlg(CWnd* parent) : CProfileDlg(coverDialog, parent) {}

namespace {
// Pairs each multi-line edit with its profile entry. Loading and saving both walk this table, and
// printCoverPage() reads the same keys, so a key renamed here must be renamed there.
constexpr struct {
    int id;
    const char* key;
} kCoverItems[4] = {
    {IDC_COVER_DATE, "@Date"},
    {IDC_COVER_AUTHOR, "@Author"},
    {IDC_COVER_VERSION, "@Version"},
    {IDC_COVER_COMMENTS, "@CoverComments"},
};
}  // namespace

BOOL CCoverPageDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    profilePath = session->printProfilePath();
    vqUserProfile profile("Cover", profilePath.c_str(), nullptr);
    // The title is a one-line entry and goes through readString(); the others may hold several
    // lines and need readText().
    SetDlgItemText(IDC_COVER_TITLE, readString(profile, "@Title").c_str());
    for (const auto& item : kCoverItems) SetDlgItemText(item.id, readText(profile, item.key).c_str());
    return TRUE;
}

void CCoverPageDlg::OnOK()
{
    vqUserProfile profile("Cover", profilePath.c_str(), nullptr);
    profile.setString("@Title", GetDlgItemText(IDC_COVER_TITLE).c_str());
    // Pairs with readText(), which drops the last CR LF on loading, so opening and confirming
    // unchanged text does not lengthen it.
    for (const auto& item : kCoverItems) profile.saveText(item.key, GetDlgItemText(item.id).c_str());
    EndDialog(IDOK);
}

CCommentsDlg::CCommentsDlg(CWnd* parent) : CProfileDlg(commentsDialog, parent) {}

BOOL CCommentsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    profilePath = session->printProfilePath();
    vqUserProfile profile("Comments", profilePath.c_str(), nullptr);
    // The whole page is a single entry of several lines, the one printComments() prints after the
    // cover.
    SetDlgItemText(IDC_COMMENTS_TEXT, readText(profile, "@Comments").c_str());
    return TRUE;
}

void CCommentsDlg::OnOK()
{
    vqUserProfile profile("Comments", profilePath.c_str(), nullptr);
    // Written to the path read in OnInitDialog(). Only the profile changes here; the print job
    // reads the text from there when it runs.
    profile.saveText("@Comments", GetDlgItemText(IDC_COMMENTS_TEXT).c_str());
    EndDialog(IDOK);
}
