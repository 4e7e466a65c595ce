// The control-panel side of the module: the applets behind CPlApplet, one module-wide list
// with the applet constructed last at index 0.
#pragma once

#include <cstdint>

#include "drvmanager/VyreInterfaces.h"
#include "platform/ui/uiTypes.h"

namespace vyre {

enum : UINT {
    CPL_INIT = 1,
    CPL_GETCOUNT = 2,
    CPL_INQUIRE = 3,
    CPL_SELECT = 4,
    CPL_DBLCLK = 5,
    CPL_STOP = 6,
    CPL_EXIT = 7,
    CPL_NEWINQUIRE = 8,
    CPL_STARTWPARMS = 9,
};

struct CPLINFO {
    int32_t idIcon = 0;
    int32_t idName = 0;
    int32_t idInfo = 0;
    int32_t lData = 0;
};

// The icon stands as its resource id of the module.
struct NEWCPLINFOA {
    uint32_t dwSize = 0;
    uint32_t dwFlags = 0;
    uint32_t dwHelpContext = 0;
    int32_t lData = 0;
    uint32_t hIcon = 0;
    char szName[32] = {};
    char szInfo[64] = {};
    char szHelpFile[128] = {};
};
static_assert(sizeof(NEWCPLINFOA) == 244);

class ControlPanelApplet {
public:
    ControlPanelApplet(int32_t iconId, int32_t nameId, int32_t infoId);
    virtual ~ControlPanelApplet();
    ControlPanelApplet(const ControlPanelApplet&) = delete;
    ControlPanelApplet& operator=(const ControlPanelApplet&) = delete;

    virtual int Init() { return 1; }
    virtual int Inquire(CPLINFO* info);
    virtual int NewInquire(NEWCPLINFOA* info);
    virtual int DblClk(CWnd* hwnd, LPARAM lData) = 0;
    virtual int StartWithParams(CWnd* hwnd, LPARAM) { return DblClk(hwnd, 0); }
    virtual int Stop(LPARAM) { return 1; }
    virtual int Exit() { return 1; }

    // The list, from index 0.
    static ControlPanelApplet* first();
    ControlPanelApplet* next() const { return next_; }
    static ControlPanelApplet* at(LPARAM index);

protected:
    int32_t iconId_, nameId_, infoId_;

private:
    ControlPanelApplet* next_;
};

// Opens the driver property frame through a VYREDriverManager.
class DriverManagerApplet final : public ControlPanelApplet {
public:
    DriverManagerApplet() : ControlPanelApplet(201, 101, 102) {}
    ~DriverManagerApplet() override;
    int Init() override { return 1; }
    // 0 (not handled) when the manager cannot be created. A manager kept from an earlier
    // double-click is released first.
    int DblClk(CWnd* hwnd, LPARAM lData) override;
    int Stop(LPARAM lData) override;
    IVYREDriverManager* manager() const { return manager_; }

private:
    IVYREDriverManager* manager_ = nullptr;
};

// The control panel's entry, as the module exports it.
int32_t controlPanelEntry(CWnd* hwndCPl, UINT message, LPARAM lParam1, LPARAM lParam2);

}  // namespace vyre
