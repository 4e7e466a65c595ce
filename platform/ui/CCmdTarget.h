// Command targets: objects that take commands (menu and accelerator ids,
// control notifications) and answer command-UI updates. Handlers are
// registered by id, usually in the constructor, in place of a message map.
#pragma once

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/ui/uiTypes.h"

// What a command-UI update asks: enable and check the item of command m_nID.
class CCmdUI {
public:
    UINT m_nID = 0;
    bool enabled = true;
    int checked = 0;
    bool handled = false;

    void Enable(BOOL on = TRUE)
    {
        enabled = on != 0;
        handled = true;
    }
    void SetCheck(int check = 1)
    {
        checked = check;
        handled = true;
    }
    void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
};

// Code passed to OnCmdMsg for an update instead of a notification code.
constexpr int CN_UPDATE_COMMAND_UI = -1;

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // A command or control notification (code BN_CLICKED, that is 0, for menu commands).
    void OnCommandId(UINT id, std::function<void()> handler) { OnNotify(id, BN_CLICKED, std::move(handler)); }
    void OnNotify(UINT id, UINT code, std::function<void()> handler);
    void OnCommandRange(UINT first, UINT last, std::function<void(UINT)> handler);
    void OnUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> handler);
    void OnUpdateCommandUIRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler);

    // Runs this object's handler for (id, code) or, with CN_UPDATE_COMMAND_UI, its
    // update handler; TRUE when it had one. A command with a handler and no update
    // handler is enabled. Frames override it to route through views and documents.
    virtual BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui);

    bool HasCommandHandler(UINT id) const;

private:
    struct Range {
        UINT first, last;
        std::function<void(UINT)> handler;
    };
    struct UpdateRange {
        UINT first, last;
        std::function<void(CCmdUI*)> handler;
    };
    std::map<std::pair<UINT, UINT>, std::function<void()>> notify_;
    std::vector<Range> ranges_;
    std::map<UINT, std::function<void(CCmdUI*)>> update_;
    std::vector<UpdateRange> updateRanges_;
};
