// Property pages: the interface a page offers its frame, the frame's site of a page, and the
// standard behaviour most pages share (page information from the module's resources, the
// objects kept, a child dialog made from the page's template, the dirty flag).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/ModuleResources.h"

namespace ui {

// The frame's button ids, which pages may hide and move.
enum : int { ID_APPLY_NOW = 0x3021, IDHELP = 9 };

inline constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
inline constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;

struct PROPPAGEINFO {
    std::string title;  // UTF-8
    CSize size;         // pixels
    std::string docString;
    std::string helpFile;
    DWORD helpContext = 0;
};

// What the frame offers each page.
class IPropertyPageSite : public com::IUnknown {
public:
    static constexpr com::IID iid{0xB196B28C, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
    // PROPPAGESTATUS_DIRTY: the page has changes that Apply would store.
    virtual com::HRESULT OnStatusChange(DWORD flags) = 0;
    // The frame's language id.
    virtual com::HRESULT GetLocaleID(uint16_t* langId) = 0;
};

class IPropertyPage : public com::IUnknown {
public:
    static constexpr com::IID iid{0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
    virtual com::HRESULT SetPageSite(IPropertyPageSite* site) = 0;
    // Makes the page window a child of parent, in rect (parent's coordinates).
    virtual com::HRESULT Activate(CWnd* parent, const CRect& rect, BOOL modal) = 0;
    virtual com::HRESULT Deactivate() = 0;
    virtual com::HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
    // The objects the page edits; 0 objects: let them go.
    virtual com::HRESULT SetObjects(com::ULONG count, com::IUnknown** objects) = 0;
    virtual com::HRESULT Show(UINT cmd) = 0;
    virtual com::HRESULT Move(const CRect& rect) = 0;
    // S_OK when dirty, S_FALSE otherwise.
    virtual com::HRESULT IsPageDirty() = 0;
    virtual com::HRESULT Apply() = 0;
    virtual com::HRESULT Help(const char* helpDir) = 0;
};

// The standard page: a derived class adds its IUnknown (reference count, QueryInterface) and
// overrides what it does differently. The page's texts and dialog come from resources in the
// frame's language (English when the module lacks that language).
class PropertyPageBase : public IPropertyPage {
public:
    struct Ids {
        int dialog = 0;
        UINT title = 0, helpFile = 0, docString = 0;
        DWORD helpContext = 0;
    };
    PropertyPageBase(const ModuleResources& resources, const Ids& ids) : resources_(resources), ids_(ids) {}
    ~PropertyPageBase() override;

    com::HRESULT SetPageSite(IPropertyPageSite* site) override;
    com::HRESULT Activate(CWnd* parent, const CRect& rect, BOOL modal) override;
    com::HRESULT Deactivate() override;
    // E_POINTER for a null info; E_UNEXPECTED when the page's dialog is missing.
    com::HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    com::HRESULT SetObjects(com::ULONG count, com::IUnknown** objects) override;
    com::HRESULT Show(UINT cmd) override;
    com::HRESULT Move(const CRect& rect) override;
    com::HRESULT IsPageDirty() override { return dirty_ ? com::S_OK : com::S_FALSE; }
    // Clears the dirty flag.
    com::HRESULT Apply() override;
    com::HRESULT Help(const char*) override { return com::E_NOTIMPL; }

    // Sets the flag and tells the frame when it becomes dirty.
    void SetDirty(bool dirty);
    CDialog* pageDialog() const { return dialog_.get(); }
    const std::vector<com::IUnknown*>& objects() const { return objects_; }
    uint16_t language() const;
    const ModuleResources& resources() const { return resources_; }

protected:
    // The page window's object; a page with a dialog class of its own makes it here.
    virtual std::unique_ptr<CDialog> createDialog(const DlgTemplate& t, CWnd* parent);

private:
    void releaseObjects();
    const ModuleResources& resources_;
    Ids ids_;
    IPropertyPageSite* site_ = nullptr;
    std::vector<com::IUnknown*> objects_;
    std::unique_ptr<CDialog> dialog_;
    bool dirty_ = false;
};

// The size in pixels of a dialog made from t, with its font's base units.
CSize dialogPixelSize(const DlgTemplate& t);

}  // namespace ui
