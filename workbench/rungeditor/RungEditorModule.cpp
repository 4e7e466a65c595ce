// The rung editor's registration with the shell: template 135, the frame's menu, accelerators and
// its two bars, and the ladder view's header dialog.
#include <iterator>

#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/Resources.h"
#include "workbench/ladderview/CLadderView.h"
#include "workbench/rungeditor/CRungDialogs.h"
#include "workbench/rungeditor/CRungView.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/ShellModules.h"

namespace {

// Connects the rung editor to the shell and opens it on a chosen rung. registerModule hands over
// the template factory, the key and button tables, two drawn image strips and the header dialog
// callback, while the frame's menu is built in makeTemplate, just before the template that goes
// with it. openRungEditor passes its request through the program's vqRungBuilder: the rung number
// and insert flag must be stored there before the editor is created, because the editing model
// picks them up as it is constructed.
constexpr long kInsertTitle = 5163;
constexpr long kEditTitle = 5168;

constexpr BYTE V = FVIRTKEY;
constexpr BYTE S = FVIRTKEY | FSHIFT;
constexpr BYTE C = FVIRTKEY | FCONTROL;

// The function keys run parallel to the palette bar: F1 to F10 send its first ten commands in
// order, and Shift+F2 to Shift+F10 the nine after its first separator. A command changed here must
// change in kPaletteBar too, or key and button part ways.
const AccelTable kAccelerators = {
    ID_RUNG_RESOURCE,
    {
        {V, VK_F1, ID_HELP_INDEX},
        {V, VK_F2, 32849},
        {V, VK_F3, 32850},
        {V, VK_F4, 32851},
        {V, VK_F5, 32934},
        {V, VK_F6, 32853},
        {V, VK_F7, 32854},
        {V, VK_F8, 32855},
        {V, VK_F9, 32856},
        {V, VK_F10, 32857},
        {S, VK_F2, 32858},
        {S, VK_F3, 32859},
        {S, VK_F4, 32860},
        {S, VK_F5, 32861},
        {S, VK_F6, 32862},
        {S, VK_F7, 32863},
        {S, VK_F8, 32864},
        {S, VK_F9, 32865},
        {S, VK_F10, ID_RUNG_EXTENDED},
        {C, VK_RETURN, ID_RUNG_VALIDATE},
        {C, 'A', ID_RUNG_NEW},
        {C, VK_UP, ID_RUNG_PREVIOUS},
        {C, VK_DOWN, ID_RUNG_NEXT},
        {C, VK_F5, ID_PLC_STOP},
        {C, VK_F6, ID_ANIMATION},
    },
};

const ToolBarResource kCommandBar = {
    int(ID_RUNG_RESOURCE),
    22,
    18,
    {ID_RUNG_VALIDATE, ID_RUNG_CANCEL, ID_SEPARATOR, ID_RUNG_NEW, ID_RUNG_ERASE, ID_SEPARATOR, ID_RUNG_PREVIOUS,
     ID_RUNG_NEXT, ID_SEPARATOR, ID_RUNG_TOGGLE_GRID, ID_SEPARATOR, ID_HELP_INDEX},
};
// One sign for each button that is not a separator, in bar order: eight commands, eight signs. A
// button added to kCommandBar without a sign here shifts the pictures of those after it.
const char* const kCommandSigns[] = {"OK", "X", "+R", "Ef", "<<", ">>", "#", "?"};

// The element name box goes before the last button, at index 21.
const ToolBarResource kPaletteBar = {
    int(ID_RUNG_PALETTE),
    26,
    18,
    {ID_HELP_INDEX, 32849,         32850, 32851, 32934, 32853, 32854, 32855, 32856, 32857,
     ID_SEPARATOR,  32858,         32859, 32860, 32861, 32862, 32863, 32864, 32865, ID_RUNG_EXTENDED,
     ID_SEPARATOR,  ID_RUNG_UNUSED},
};
const char* const kPaletteSigns[] = {"?",  "-||-", "-|/|-", "-|P|-", "-|N|-", "---", "|",  "x|", "===", "<>",
                                     "()", "(/)",  "(R)",   "(S)",   ">>",    "OPE", "TM", "C",  "...", " "};

// Draws the signs side by side into one strip, sign i starting at x = w * i. Eight signs of width
// 22 give a strip 176 wide, with the "#" sign, index 6, at 132 to 154.
void registerImages(UINT id, const char* const* signs, int n, int w, int h)
{
    // A bitmap already registered under this id is kept, so real artwork takes precedence and a
    // repeated call draws nothing.
    if (ui::findBitmap(int(id))) return;
    CImageDC dc(w * n, h, RGB(192, 192, 192));
    CFont font;
    font.CreateFont(-9, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < n; ++i) {
        CRect r(w * i, 0, w * i + w, h);
        dc.DrawText(signs[i], -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ui::registerBitmap(int(id), dc.image());
}

// Menu 135: the main frame's with the rung commands in the tools menu.
void registerMenu()
{
    // Static because the registry is given its address, which has to stay valid after this
    // function returns.
    static MenuResource menu;
    if (ui::findMenu(int(ID_RUNG_RESOURCE))) return;
    const MenuResource* main = ui::findMenu(IDR_MAINFRAME);
    if (!main) return;
    using M = MenuItem;
    // Works on a copy, so the commands added below do not show up in the main frame's own menu.
    // The copy also brings the main id along, hence the new id on the next line.
    menu = *main;
    menu.id = int(ID_RUNG_RESOURCE);
    for (MenuItem& top : menu.items) {
        // The match is on the exact text, ampersand included. If the main menu's entry is renamed,
        // menu 135 is still registered but lacks the rung commands.
        if (top.text != "&Outils") continue;
        top.popup.push_back(M::sep());
        top.popup.push_back(M::item("Valider &réseau\tCtrl+Enter", ID_RUNG_VALIDATE));
        top.popup.push_back(M::item("&Annuler réseau", ID_RUNG_CANCEL));
        top.popup.push_back(M::item("&Nouveau réseau\tCtrl+A", ID_RUNG_NEW));
        top.popup.push_back(M::item("E&ffacer réseau", ID_RUNG_ERASE));
        top.popup.push_back(M::item("&Précédent réseau\tCtrl+Up", ID_RUNG_PREVIOUS));
        top.popup.push_back(M::item("Pr&ochain réseau\tCtrl+Down", ID_RUNG_NEXT));
        top.popup.push_back(M::item("Basculer &grille", ID_RUNG_TOGGLE_GRID));
    }
    ui::registerMenu(&menu);
}

std::unique_ptr<CDocTemplate> makeTemplate(UINT resourceId, const char* docString)
{
    registerMenu();
    return makeDocTemplate<CRung_Doc, CRung_Frm, CRung_View>(resourceId, docString);
}

bool editHeader(CWnd* parent, vqLadderGrid& grid, vqLineArray& program)
{
    CRungHeaderDlg dlg(parent);
    dlg.grid = &grid;
    dlg.program = &program;
    if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) dlg.session = main->session;
    // DoModal gives -1 when the dialog could not be shown, so true means that it ran, not that the
    // user accepted it; Cancel gives true as well.
    return dlg.DoModal() != -1;
}

}  // namespace

namespace rungeditor {

CDocument* openRungEditor(CMainFrame& frame, int rung, bool insertBefore)
{
    if (!frame.session || !frame.session->currentApplication()) return nullptr;
    vqRungBuilder& rb = *frame.session->currentApplication()->GetLA()->getRB();
    // Both flags count: the builder's is held by a living editing model, the frame's by the editor
    // window. Either one refuses a second editor, before the running one's rung number and mode
    // are overwritten below.
    if (rb.rungEditorOpen || frame.rungEditorOpen) return nullptr;
    rb.editRung = rung;
    rb.insertMode = insertBefore ? 1 : 0;
    return frame.openEditor("Rung", insertBefore ? kInsertTitle : kEditTitle, &frame.rungEditorOpen);
}

void registerModule()
{
    shell::registerTemplate(ID_RUNG_RESOURCE, &makeTemplate);
    ui::registerAccelerators(&kAccelerators);
    ui::registerToolBar(&kCommandBar);
    ui::registerToolBar(&kPaletteBar);
    registerImages(ID_RUNG_RESOURCE, kCommandSigns, int(std::size(kCommandSigns)), 22, 18);
    registerImages(ID_RUNG_PALETTE, kPaletteSigns, int(std::size(kPaletteSigns)), 26, 18);
    ladderview::setHeaderEditor(&editHeader);
}

}  // namespace rungeditor
