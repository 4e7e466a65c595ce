// CConfigWindowModel: the configuration window's one transaction without a window: opened with
// the window, written by the dialogs it opens, committed by Validate or Yes at closing after
// the running and administrator-level checks, and never left open when the window ends.
#pragma once

#include <memory>

#include "workbench/config/CConfigDialogFrame.h"
#include "workbench/config/CConfigViewModel.h"

class vqApplication;

class CConfigWindowModel {
public:
    CConfigWindowModel(vqApplication* application, CConfigAccess* access);
    ~CConfigWindowModel();
    CConfigWindowModel(const CConfigWindowModel&) = delete;
    CConfigWindowModel& operator=(const CConfigWindowModel&) = delete;

    CConfigViewModel& view() { return view_; }
    bool changed() const { return changed_; }
    // A dialog of the window reported a change.
    void markChanged() { changed_ = true; }
    // False once the window has closed.
    bool isOpen() const { return open_; }

    // The dialog of the kind on show for the current row (instance 0 without one), inside the
    // window's transaction; null for a kind without a dialog here.
    std::unique_ptr<CConfigDialogFrame> dialogForEdit();
    // After the dialog closed by whatever button: a change marks the window and shows it.
    void dialogClosed(const CConfigDialogFrame& dialog);

    // Each returns true when the window closed.
    bool validate();
    bool cancel();
    bool close();

private:
    bool commit();
    void finish();

    vqApplication* application_;
    CConfigAccess* access_;
    CConfigViewModel view_;
    bool changed_ = false;
    bool open_ = true;
};
