/*
 * Supplies the default life of a property page. Activate builds a child dialog from the template
 * in the site's language, Show and Move act on it, and Deactivate destroys it. The site and the
 * edited objects are held by counted references until replaced or the page is destroyed, and
 * SetDirty reports unsaved changes to the site.
 */
#include "platform/ui/PropertyPage.h"

#include <algorithm>

#include <QFontMetrics>
#include <QWidget>

#include "platform/ui/LanguageId.h"
#include "platform/ui/uiText.h"

namespace ui {

// Dialog units are a quarter of the average letter width and an eighth of the font height. If the
// 52 letters measure 364 pixels, baseX is (364 / 26 + 1) / 2 = 7, and a width of 212 units gives
// 212 * 7 / 4 = 371 pixels.
CSize dialogPixelSize(const DlgTemplate& t)
{
    // The base units as CDialog measures them for the template's font.
    const QFont f = mapFont(t.font, (t.pointSize * 96 + 36) / 72, 400, false);
    const QFontMetrics fm(f);
    const int baseX =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    const int baseY = fm.height();
    int cx = t.cx, cy = t.cy;
    // A missing extent is taken from the farthest item edge plus a margin of 7 units: items
    // reaching x = 200 give a width of 207.
    if (!cx || !cy) {
        int maxX = 0, maxY = 0;
        for (const DlgItem& item : t.items) {
            maxX = std::max(maxX, item.x + item.cx);
            maxY = std::max(maxY, item.y + item.cy);
        }
        if (!cx) cx = maxX + 7;
        if (!cy) cy = maxY + 7;
    }
    return CSize(cx * baseX / 4, cy * baseY / 8);
}

PropertyPageBase::~PropertyPageBase()
{
    dialog_.reset();
    releaseObjects();
    if (site_) site_->Release();
}

uint16_t PropertyPageBase::language() const
{
    uint16_t lang = 0;
    // A failed call or a language of 0 falls through to the user's language.
    if (site_ && com::SUCCEEDED(site_->GetLocaleID(&lang)) && lang) return lang;
    return userLanguageId();
}

com::HRESULT PropertyPageBase::SetPageSite(IPropertyPageSite* site)
{
    // AddRef comes first, so setting the same site again can't destroy it in between.
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return com::S_OK;
}

com::HRESULT PropertyPageBase::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info) return com::E_POINTER;
    const uint16_t lang = language();
    const DlgTemplate* t = resources_.findDialog(ids_.dialog, lang);
    if (!t) return com::E_UNEXPECTED;
    info->title = resources_.loadString(ids_.title, lang);
    info->docString = resources_.loadString(ids_.docString, lang);
    info->helpFile = resources_.loadString(ids_.helpFile, lang);
    info->helpContext = ids_.helpContext;
    info->size = dialogPixelSize(*t);
    return com::S_OK;
}

void PropertyPageBase::releaseObjects()
{
    for (com::IUnknown* o : objects_) o->Release();
    objects_.clear();
}

com::HRESULT PropertyPageBase::SetObjects(com::ULONG count, com::IUnknown** objects)
{
    if (count && !objects) return com::E_POINTER;
    releaseObjects();
    for (com::ULONG i = 0; i < count; ++i) {
        // Null entries are dropped, so objects() can be shorter than count.
        if (!objects[i]) continue;
        objects[i]->AddRef();
        objects_.push_back(objects[i]);
    }
    return com::S_OK;
}

std::unique_ptr<CDialog> PropertyPageBase::createDialog(const DlgTemplate& t, CWnd* parent)
{
    return std::make_unique<CDialog>(t, parent);
}

com::HRESULT PropertyPageBase::Activate(CWnd* parent, const CRect& rect, BOOL)
{
    if (!parent || !parent->widget()) return com::E_INVALIDARG;
    const DlgTemplate* t = resources_.findDialog(ids_.dialog, language());
    if (!t) return com::E_UNEXPECTED;
    // A repeated Activate replaces the dialog; if creation then fails, the page is left without
    // one, and Show and Move return E_UNEXPECTED.
    dialog_.reset();
    std::unique_ptr<CDialog> dialog = createDialog(*t, parent);
    if (!dialog || !dialog->Create(0, parent)) return com::E_FAIL;
    dialog_ = std::move(dialog);
    if (QWidget* w = dialog_->widget()) {
        w->move(rect.left, rect.top);
        w->show();
    }
    return com::S_OK;
}

com::HRESULT PropertyPageBase::Deactivate()
{
    // The window is destroyed while the dialog object is still whole, so overrides in a derived
    // dialog class can still run.
    if (dialog_) dialog_->DestroyWindow();
    dialog_.reset();
    return com::S_OK;
}

com::HRESULT PropertyPageBase::Show(UINT cmd)
{
    if (!dialog_ || !dialog_->IsWindow()) return com::E_UNEXPECTED;
    dialog_->ShowWindow(int(cmd));
    return com::S_OK;
}

com::HRESULT PropertyPageBase::Move(const CRect& rect)
{
    if (!dialog_ || !dialog_->IsWindow()) return com::E_UNEXPECTED;
    dialog_->MoveWindow(rect);
    return com::S_OK;
}

com::HRESULT PropertyPageBase::Apply()
{
    // Nothing is stored here; an override that writes the edits back must clear the flag too, or
    // the next applyAll applies the page again.
    SetDirty(false);
    return com::S_OK;
}

void PropertyPageBase::SetDirty(bool dirty)
{
    // Only the step from clean to dirty is reported, so repeated edits send one notice until the
    // flag is cleared.
    const bool became = dirty && !dirty_;
    dirty_ = dirty;
    if (became && site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
}

}  // namespace ui
