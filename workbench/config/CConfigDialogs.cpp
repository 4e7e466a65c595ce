/*
 * Keeps one opener function per object kind in a table and runs the one a request asks for,
 * marking the window changed if the dialog reported a change inside it.
 */
#include "workbench/config/CConfigDialogs.h"

#include "workbench/config/CConfigWindowModel.h"

namespace {

CConfigDialogOpener& openerOf(CConfigViewModel::Kind kind)
{
    // A local static exists from the first call on, so dialogs can register during static
    // initialisation in any order. Check validKind before indexing.
    static CConfigDialogOpener openers[CConfigViewModel::RunStopInput + 1] = {};
    return openers[kind];
}

bool validKind(CConfigViewModel::Kind kind)
{
    return kind > CConfigViewModel::None && kind <= CConfigViewModel::RunStopInput;
}

}  // namespace

void registerConfigDialog(CConfigViewModel::Kind kind, CConfigDialogOpener opener)
{
    if (validKind(kind)) openerOf(kind) = opener;
}

bool hasConfigDialog(CConfigViewModel::Kind kind) { return validKind(kind) && openerOf(kind) != nullptr; }

bool openConfigDialog(const CConfigDialogRequest& request)
{
    if (!hasConfigDialog(request.kind)) return false;
    CConfigDialogResult local;
    CConfigDialogRequest r = request;
    if (!r.result) r.result = &local;
    // Without the window's model there is no window transaction to write into.
    if (!r.window) r.inWindow = false;
    const bool modified = openerOf(r.kind)(r);
    if (modified && r.inWindow) r.window->markChanged();
    return modified;
}
