/*
 * Keeps handlers by id and runs the one that matches an incoming message. Handlers for a single id
 * sit in maps, where registering again replaces the old one; ranges are appended to lists and
 * searched in the order they were added. OnCmdMsg tries the exact id first, then the ranges, and
 * returns FALSE when nothing matched, so the caller can try another target.
 */
#include "platform/ui/CCmdTarget.h"

void CCmdTarget::OnNotify(UINT id, UINT code, std::function<void()> handler)
{
    notify_[{id, code}] = std::move(handler);
}

void CCmdTarget::OnCommandRange(UINT first, UINT last, std::function<void(UINT)> handler)
{
    ranges_.push_back({first, last, std::move(handler)});
}

void CCmdTarget::OnUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> handler) { update_[id] = std::move(handler); }

void CCmdTarget::OnUpdateCommandUIRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler)
{
    updateRanges_.push_back({first, last, std::move(handler)});
}

bool CCmdTarget::HasCommandHandler(UINT id) const
{
    if (notify_.count({id, BN_CLICKED})) return true;
    for (const Range& r : ranges_)
        if (id >= r.first && id <= r.last) return true;
    return false;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, CCmdUI* ui)
{
    if (code == CN_UPDATE_COMMAND_UI) {
        if (!ui) return FALSE;
        auto u = update_.find(id);
        if (u != update_.end()) {
            u->second(ui);
            return TRUE;
        }
        for (const UpdateRange& r : updateRanges_)
            if (id >= r.first && id <= r.last) {
                r.handler(ui);
                return TRUE;
            }
        if (HasCommandHandler(id)) {
            ui->Enable(TRUE);
            return TRUE;
        }
        return FALSE;
    }
    auto n = notify_.find({id, static_cast<UINT>(code)});
    if (n != notify_.end()) {
        // Copy: a handler may replace itself while it runs.
        auto handler = n->second;
        handler();
        return TRUE;
    }
    if (code == BN_CLICKED)
        for (const Range& r : ranges_)
            if (id >= r.first && id <= r.last) {
                // Copied because the handler may add a range: growing the vector would destroy the
                // stored function while it is still running.
                auto handler = r.handler;
                handler(id);
                return TRUE;
            }
    return FALSE;
}
