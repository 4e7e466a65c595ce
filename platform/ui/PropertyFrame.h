// The modal property frame: one tab per page, created from a list of class ids, every page
// handed the same objects, and the buttons OK (IDOK), Cancel (IDCANCEL), Apply (ID_APPLY_NOW)
// and Help (IDHELP), which pages may hide or move through the frame (their parent's parent).
// OK applies the dirty pages and closes; so does a posted IDOK command.
#pragma once

#include <vector>

#include "platform/com/Com.h"
#include "platform/ui/PropertyPage.h"

class QTabWidget;

namespace ui {

// Runs the frame until it closes. Pages that cannot be created, or lack IPropertyPage, are left
// out; with none left nothing is shown and the result is E_INVALIDARG. langId 0: the user's.
// The caption is UTF-8; x and y place the frame relative to owner (screen when null).
com::HRESULT OleCreatePropertyFrame(CWnd* owner, int x, int y, const char* caption, com::ULONG objectCount,
                                    com::IUnknown** objects, com::ULONG pageCount, const com::CLSID* pages,
                                    uint16_t langId);

// The frame while it runs, for the pages and for tests (ModalDialogHook drivers get it).
class CPropertyFrame : public CDialog {
public:
    CPropertyFrame(CWnd* owner, const char* caption, uint16_t langId);
    ~CPropertyFrame() override;

    // Pages in the order of their tabs; the frame holds a reference to each.
    void addPage(IPropertyPage* page);
    int pageCount() const { return int(pages_.size()); }
    int activePage() const { return active_; }
    // Shows page index (activating it the first time).
    void setActivePage(int index);
    // The window a page was activated in (null before).
    CWnd* pageParent(int index) const;
    // Where the frame opens, relative to the owner's top-left corner (the screen's without one).
    void setPosition(int x, int y)
    {
        x_ = x;
        y_ = y;
    }
    // Applies every dirty page; false when one refused.
    bool applyAll();

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    class Site;
    struct Page;
    void layout();
    void pageDirty();
    // Deactivates the pages while their windows still stand.
    void deactivatePages();
    // Lets every page go.
    void releasePages();

    DlgTemplate template_;
    uint16_t langId_;
    std::vector<std::unique_ptr<Page>> pages_;
    int active_ = -1;
    QTabWidget* tabs_ = nullptr;
    CSize pageSize_;
    Site* site_ = nullptr;
    CWnd* owner_ = nullptr;
    int x_ = 0, y_ = 0;
};

}  // namespace ui
