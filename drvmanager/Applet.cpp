/*
 * Turns control-panel messages into calls on applet objects. Constructing an applet links it into
 * a list and destroying it unlinks it, so the applets on offer are simply the objects alive at
 * that moment. controlPanelEntry() walks the list for the init, count and exit messages, and looks
 * up one applet by lParam1 for the messages that concern a single one. An applet method returns
 * nonzero for handled, which the entry turns into the 0 that the control panel expects. The list
 * has no lock of its own.
 */
#include "drvmanager/Applet.h"

#include <cstring>

#include "drvmanager/VyreResources.h"
#include "platform/com/Server.h"
#include "platform/ui/LanguageId.h"

namespace vyre {

namespace {
// Constant-initialised, so it is already null when the first applet with static storage is
// constructed, whatever the order of the source files.
ControlPanelApplet* g_head = nullptr;
}

ControlPanelApplet::ControlPanelApplet(int32_t iconId, int32_t nameId, int32_t infoId)
    : iconId_(iconId), nameId_(nameId), infoId_(infoId), next_(g_head)
{
    g_head = this;
}

ControlPanelApplet::~ControlPanelApplet()
{
    // p points at the link, not at the node, so unlinking the head and unlinking a later applet
    // are the same assignment.
    for (ControlPanelApplet** p = &g_head; *p; p = &(*p)->next_)
        if (*p == this) {
            *p = next_;
            break;
        }
}

ControlPanelApplet* ControlPanelApplet::first() { return g_head; }

ControlPanelApplet* ControlPanelApplet::at(LPARAM index)
{
    if (index < 0) return nullptr;
    ControlPanelApplet* a = g_head;
    // With two applets, index 1 gives the one constructed first, and index 2 runs off the end to
    // null, which controlPanelEntry() answers with 1.
    for (LPARAM i = 0; a && i < index; ++i) a = a->next_;
    return a;
}

int ControlPanelApplet::Inquire(CPLINFO* info)
{
    if (!info) return 0;
    info->idIcon = iconId_;
    info->idName = nameId_;
    info->idInfo = infoId_;
    info->lData = 0;
    return 1;
}

int ControlPanelApplet::NewInquire(NEWCPLINFOA* info)
{
    // A caller whose structure has another size is turned away before anything is written, since
    // the fields filled below could lie outside it.
    if (!info || info->dwSize != sizeof(NEWCPLINFOA)) return 0;
    info->dwSize = sizeof(NEWCPLINFOA);
    info->dwFlags = info->dwHelpContext = 0;
    info->lData = 0;
    info->hIcon = uint32_t(iconId_);
    info->szHelpFile[0] = 0;
    const uint16_t lang = ui::userLanguageId();
    resources().loadString(UINT(nameId_), lang, info->szName, int(sizeof info->szName));
    resources().loadString(UINT(infoId_), lang, info->szInfo, int(sizeof info->szInfo));
    return 1;
}

DriverManagerApplet::~DriverManagerApplet()
{
    if (manager_) manager_->Release();
}

int DriverManagerApplet::DblClk(CWnd* hwnd, LPARAM)
{
    ComPtr<com::IUnknown> unknown;
    if (com::FAILED(com::CoCreateInstance(CLSID_VYREDriverManager, nullptr, com::CLSCTX_INPROC_SERVER,
                                          com::IUnknown::iid, unknown.outVoid())) ||
        !unknown)
        return 0;
    void* p = nullptr;
    if (com::SUCCEEDED(unknown->QueryInterface(IVYREDriverManager::iid, &p)) && p) {
        // The reference from QueryInterface() passes to manager_ and outlives this call: it is
        // given up by Stop(), by the next double-click or by the destructor.
        if (manager_) manager_->Release();
        manager_ = static_cast<IVYREDriverManager*>(p);
        manager_->OpenDriversConfiguration(hwnd);
    }
    return 1;
}

int DriverManagerApplet::Stop(LPARAM)
{
    if (manager_) manager_->Release();
    // Cleared so that the destructor or a later double-click does not release the same reference
    // again.
    manager_ = nullptr;
    return 1;
}

int32_t controlPanelEntry(CWnd* hwndCPl, UINT message, LPARAM lParam1, LPARAM lParam2)
{
    auto handled = [](int r) { return r ? 0 : 1; };
    switch (message) {
    case CPL_INIT:
        // The first applet that refuses ends the walk, so those after it are not initialised.
        for (ControlPanelApplet* a = ControlPanelApplet::first(); a; a = a->next())
            if (!a->Init()) return 0;
        return 1;
    case CPL_GETCOUNT: {
        int32_t n = 0;
        for (ControlPanelApplet* a = ControlPanelApplet::first(); a; a = a->next()) ++n;
        return n;
    }
    case CPL_INQUIRE: {
        ControlPanelApplet* a = ControlPanelApplet::at(lParam1);
        return a ? handled(a->Inquire(reinterpret_cast<CPLINFO*>(lParam2))) : 1;
    }
    case CPL_SELECT: return 0;
    case CPL_DBLCLK: {
        ControlPanelApplet* a = ControlPanelApplet::at(lParam1);
        return a ? handled(a->DblClk(hwndCPl, lParam2)) : 1;
    }
    case CPL_STOP: {
        ControlPanelApplet* a = ControlPanelApplet::at(lParam1);
        return a ? handled(a->Stop(lParam2)) : 1;
    }
    case CPL_EXIT: {
        int32_t result = 0;
        // Unlike CPL_INIT, a refusal does not end the walk: each applet gets its Exit() call and
        // the failure is only remembered.
        for (ControlPanelApplet* a = ControlPanelApplet::first(); a; a = a->next())
            if (!a->Exit()) result = 1;
        return result;
    }
    case CPL_NEWINQUIRE: {
        ControlPanelApplet* a = ControlPanelApplet::at(lParam1);
        return a ? handled(a->NewInquire(reinterpret_cast<NEWCPLINFOA*>(lParam2))) : 1;
    }
    case CPL_STARTWPARMS: {
        ControlPanelApplet* a = ControlPanelApplet::at(lParam1);
        return a ? handled(a->StartWithParams(hwndCPl, lParam2)) : 1;
    }
    default: return 0;
    }
}

}  // namespace vyre
