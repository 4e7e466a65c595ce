// The list editor's registration with the shell: templates 132 and 137, the list frame's
// menu, accelerators and toolbar, and the main frame's errors-window command.
#include "model/program/vqApplication.h"

#include <QImage>

#include "platform/ui/Resources.h"
#include "workbench/listeditor/CErrorsWnd.h"
#include "workbench/listeditor/CListView.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/ShellModules.h"
#include "workbench/shell/TextView.h"

namespace {

// Hands the shell what it needs to open the list and errors windows and gives the list frame its
// own command resources. registerModule passes factories for the two templates and a callback that
// wires the errors command into the main frame. registerResources stores the list resources under
// the same id as the list template, so accelerators, toolbar, bitmap and menu have to keep the
// number 132 in common. Its menu is a copy of the main frame's, so that one must be registered
// before it.
constexpr UINT kListId = 132;
constexpr UINT kErrorsId = 137;
constexpr long kErrorsTitle = 3347;

// FVIRTKEY is part of all four combinations, so the key column holds virtual-key codes. The
// letters fit too, because the virtual-key code of a letter equals its capital in ASCII.
constexpr BYTE V = FVIRTKEY;
constexpr BYTE S = FVIRTKEY | FSHIFT;
constexpr BYTE C = FVIRTKEY | FCONTROL;
constexpr BYTE A = FVIRTKEY | FALT;

// F1 stays the main frame's help key.
const AccelTable listAccelerators = {
    int(kListId),
    {
        {S, VK_F1, 32929},  {A, VK_F1, 32831},  {V, VK_F2, 32818}, {S, VK_F2, 32930}, {C, VK_F2, 32958},
        {A, VK_F2, 32832},  {V, VK_F3, 32819},  {S, VK_F3, 32931}, {C, VK_F3, 32959}, {A, VK_F3, 32833},
        {V, VK_F4, 32820},  {S, VK_F4, 32932},  {A, VK_F4, 32834}, {V, VK_F5, 32821}, {S, VK_F5, 32933},
        {C, VK_F5, 32917},  {A, VK_F5, 32835},  {V, VK_F6, 32822}, {C, VK_F6, 32919}, {A, VK_F6, 32836},
        {V, VK_F7, 32823},  {S, VK_F7, 32827},  {A, VK_F7, 32837}, {V, VK_F8, 32824}, {S, VK_F8, 32828},
        {A, VK_F8, 32838},  {V, VK_F9, 32825},  {S, VK_F9, 32829}, {A, VK_F9, 32839}, {V, VK_F10, 32826},
        {S, VK_F10, 32830}, {A, VK_F10, 32840}, {C, 'C', 32894},   {C, 'F', 32896},   {C, 'R', 32897},
        {C, 'V', 32895},    {C, 'X', 32893},    {C, 'Z', 32892},
    },
};

// The button groups follow the function keys of the accelerator table. F2 sends 32818, the button
// labelled LD, Shift+F1 sends 32929 (JMP), Shift+F7 sends 32827 (TM) and Alt+F1 sends 32831 (L).
// An id changed here needs the same change there.
const ToolBarResource listToolBar = {
    int(kListId),
    16,
    18,
    {ID_HELP_LIST, 32818, 32819, 32820, 32821, 32822,        32823, 32824, 32825, 32826, ID_SEPARATOR,
     32929,        32930, 32931, 32932, 32933, ID_SEPARATOR, 32827, 32828, 32829, 32830, ID_SEPARATOR,
     32831,        32832, 32833, 32834, 32835, 32836,        32837, 32838, 32839, 32840},
};

// One short label a button, in the toolbar's order without the separators.
const char* const kButtonLabels[] = {"?",   "LD", "ST", "AND", "OR", "XOR", "IN",  "MPS", "BLK", "SR",
                                     "JMP", "I",  "Q",  "M",   "S",  "TM",  "MRD", "OB",  "RET", "L",
                                     "IW",  "QW", "MW", "SW",  "KW", "C",   "MPP", "EB",  "END"};

std::unique_ptr<CDocTemplate> makeList(UINT id, const char* docString)
{
    return makeDocTemplate<CList_Doc, CList_Frm, CList_View>(id, docString);
}

std::unique_ptr<CDocTemplate> makeErrors(UINT id, const char* docString)
{
    return makeDocTemplate<CErrors_Doc, CErrors_Frm, CErrors_View>(id, docString);
}

void addFrameCommands(CMainFrame& frame)
{
    // The two handlers run long after this function has returned, so they copy this pointer. The
    // frame has to live as long as its handlers.
    CMainFrame* f = &frame;
    f->OnCommandId(ID_ERROR_LIST, [f] {
        // An errors window that already exists is brought to the front, so the command does not
        // open a second one.
        if (f->errorsFrame) {
            f->errorsFrame->MDIActivate();
            return;
        }
        // openEditor gets the address of errorsOpen, the same flag the update handler below tests.
        f->openEditor("Error", kErrorsTitle, &f->errorsOpen);
    });
    f->OnUpdateCommandUI(ID_ERROR_LIST, [f](CCmdUI* ui) {
        // All three conditions must hold: openCount 1 without monitoring and without an open
        // errors window enables the item, while openCount 0 greys it. The session pointer is used
        // unchecked and must be set before the first update.
        ui->Enable(f->session->openCount != 0 && !f->session->monitoring && !f->errorsOpen);
    });
}

}  // namespace

namespace listeditor {

void registerResources()
{
    ui::registerAccelerators(&listAccelerators);
    ui::registerToolBar(&listToolBar);
    // The lookup keeps a second call from drawing the labels again.
    if (!ui::findBitmap(kListId)) {
        // This gives 29, the number of ids in listToolBar without its three separators. Adding a
        // button means adding its label at the same position, or the later pictures move to the
        // wrong buttons.
        const int n = int(sizeof kButtonLabels / sizeof kButtonLabels[0]);
        const QImage well = textview::labelImages(kButtonLabels, n, 18);
        ui::registerBitmap(kListId, well);
    }
    // The list frame's menu is the main frame's with the display switches in the tools menu.
    if (!ui::findMenu(int(kListId))) {
        // Without a main menu nothing is registered, and a later call can still build the list
        // menu because the lookup above keeps finding none.
        if (const MenuResource* main = ui::findMenu(IDR_MAINFRAME)) {
            // Static, because registerMenu receives its address and the menu must outlast this
            // call.
            static MenuResource menu;
            menu = *main;
            menu.id = int(kListId);
            for (MenuItem& top : menu.items) {
                // The tools menu is found by its exact text. If that title changes in the main
                // menu, the three items below are left out without any message.
                if (top.text != "&Outils") continue;
                top.popup.push_back(MenuItem::sep());
                // The text after the tab only displays the shortcut. The key itself works through
                // the Ctrl+F2 entry with 32958 in listAccelerators, and Ctrl+F3 pairs with 32959
                // in the same way.
                top.popup.push_back(MenuItem::item("Montrer &symboles\tCtrl+F2", 32958));
                top.popup.push_back(MenuItem::item("Montrer re&pères\tCtrl+F3", 32959));
                top.popup.push_back(MenuItem::item("T&able des Etapes Grafcet", 32960));
            }
            ui::registerMenu(&menu);
        }
    }
}

void registerModule()
{
    shell::registerTemplate(kListId, makeList);
    shell::registerTemplate(kErrorsId, makeErrors);
    shell::registerFrameCommands(addFrameCommands);
}

}  // namespace listeditor
