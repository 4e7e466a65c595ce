// The program model before any header that brings in Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"

#include "workbench/xref/XrefModule.h"

#include <map>
#include <memory>

#include "platform/ui/Resources.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/ShellModules.h"
#include "workbench/xref/CSymbolWnd.h"
#include "workbench/xref/CXrefTable.h"
#include "workbench/xref/CXrefWnd.h"

namespace {

constexpr long kCrossRefTitle = 2508;
constexpr long kSymbolTitle = 3345;

// Owns the options records, while crossRefCriteria in each frame only borrows a pointer into it.
// The unique_ptr keeps a record at its address when the map takes in other frames.
std::map<CMainFrame*, std::unique_ptr<CXrefOptions>>& optionRecords()
{
    static std::map<CMainFrame*, std::unique_ptr<CXrefOptions>> m;
    return m;
}

// The main frame's menu with the window's own popup before the last one.
void registerMenu(MenuResource& menu, int id, MenuItem popup)
{
    // A non-zero id marks a menu already built: a second call neither inserts the popup twice nor
    // registers the menu again.
    if (menu.id != 0) return;
    menu.id = id;
    if (const MenuResource* main = ui::findMenu(IDR_MAINFRAME)) menu.items = main->items;
    // Taken after the items are copied, since the assignment would invalidate an earlier iterator.
    // With items A, B, C the popup lands between B and C. With one item or none, as when the main
    // menu is not found, it goes to the end.
    const auto at = menu.items.size() >= 2 ? menu.items.end() - 1 : menu.items.end();
    menu.items.insert(at, std::move(popup));
    ui::registerMenu(&menu);
}

std::unique_ptr<CDocTemplate> makeCrossRefTemplate(UINT resourceId, const char* docString)
{
    using M = MenuItem;
    // Static because registerMenu passes on its address, and because its id must keep its value
    // from one call to the next.
    static MenuResource menu;
    registerMenu(menu, xref::IDR_CROSSREF,
                 M::sub("&Références", {
                                           M::item("&Générer références croisées\tCtrl+G", xref::ID_XREF_GENERATE),
                                           M::sep(),
                                           M::item("Trier par &opérande", xref::ID_XREF_SORT_OPERAND),
                                           M::item("Trier par &symbole", xref::ID_XREF_SORT_SYMBOL),
                                           M::item("Trier par &ligne/réseau", xref::ID_XREF_SORT_NUMBER),
                                           M::item("Trier par opé&rateur", xref::ID_XREF_SORT_OPERATOR),
                                       }));
    static const AccelTable keys = {xref::IDR_CROSSREF, {{FVIRTKEY | FCONTROL, 'G', xref::ID_XREF_GENERATE}}};
    ui::registerAccelerators(&keys);
    return makeDocTemplate<CCR_Doc, CCR_Frm, CCR_View>(resourceId, docString);
}

std::unique_ptr<CDocTemplate> makeSymbolTemplate(UINT resourceId, const char* docString)
{
    using M = MenuItem;
    static MenuResource menu;
    registerMenu(menu, xref::IDR_SYMBOLS,
                 M::sub("S&ymboles", {
                                         M::item("&Insérer\tIns", xref::ID_SYMBOL_INSERT),
                                         M::item("&Effacer\tDel", xref::ID_SYMBOL_DELETE),
                                         M::sep(),
                                         M::item("Rec&hercher\tCtrl+F", xref::ID_SYMBOL_FIND),
                                         M::sep(),
                                         M::item("Trier par &repère", xref::ID_SYMBOL_SORT_ADDRESS),
                                         M::item("Trier par &symbole", xref::ID_SYMBOL_SORT_SYMBOL),
                                     }));
    static const AccelTable keys = {xref::IDR_SYMBOLS,
                                    {{FVIRTKEY, VK_INSERT, xref::ID_SYMBOL_INSERT},
                                     {FVIRTKEY, VK_DELETE, xref::ID_SYMBOL_DELETE},
                                     {FVIRTKEY | FCONTROL, 'F', xref::ID_SYMBOL_FIND}}};
    ui::registerAccelerators(&keys);
    return makeDocTemplate<CSymb_Doc, CSymb_Frm, CSymb_View>(resourceId, docString);
}

void addFrameCommands(CMainFrame& frame)
{
    CMainFrame* f = &frame;
    // True only with a session that has something open, is not monitoring, and whose window is not
    // open yet. The flag is passed in at each update, so the command goes grey while its window is
    // up and comes back afterwards.
    auto enabled = [f](bool open) {
        return f->session && f->session->openCount != 0 && !f->session->monitoring && !open;
    };
    frame.OnCommandId(ID_CROSS_REFERENCES, [f] { f->openEditor("RefCross", kCrossRefTitle, &f->crossRefOpen); });
    frame.OnUpdateCommandUI(ID_CROSS_REFERENCES, [f, enabled](CCmdUI* ui) { ui->Enable(enabled(f->crossRefOpen)); });
    frame.OnCommandId(ID_SYMBOL_EDITOR, [f] { f->openEditor("Symb", kSymbolTitle, &f->symbolEditorOpen); });
    frame.OnUpdateCommandUI(ID_SYMBOL_EDITOR, [f, enabled](CCmdUI* ui) { ui->Enable(enabled(f->symbolEditorOpen)); });
}

// The table goes with the application; the options with the frame.
void releaseFrameData(CMainFrame& frame, bool frameGoes)
{
    // Deleting null does nothing, so a frame that never made a table passes too. The pointer is
    // cleared because this function may run again for the same frame, first for the application
    // and later with frameGoes set.
    delete frame.crossRefTable;
    frame.crossRefTable = nullptr;
    if (!frameGoes) return;
    // Destroys the record that crossRefCriteria points to, hence the reset on the next line:
    // optionsOf takes a non-null pointer as a live record. When only the application goes, the
    // record stays and the next window starts with the same settings.
    optionRecords().erase(&frame);
    frame.crossRefCriteria = nullptr;
}

}  // namespace

namespace xref {

CXrefOptions& optionsOf(CMainFrame& frame)
{
    // The frame's pointer, not the map, decides whether a record exists. Assigning to the slot
    // also replaces a record still held under the same frame address.
    if (!frame.crossRefCriteria) {
        auto& slot = optionRecords()[&frame];
        slot = std::make_unique<CXrefOptions>();
        frame.crossRefCriteria = slot.get();
    }
    return *frame.crossRefCriteria;
}

void registerModule()
{
    ui::setString(IDS_SYMBOL_HEADER, "Repère    Symbole                           Commentaires\n");
    // The shell receives the maker functions, not finished templates; a menu and its accelerators
    // are built when the maker runs.
    shell::registerTemplate(IDR_CROSSREF, makeCrossRefTemplate);
    shell::registerTemplate(IDR_SYMBOLS, makeSymbolTemplate);
    shell::registerFrameCommands(addFrameCommands);
    shell::registerFrameRelease(releaseFrameData);
}

}  // namespace xref
