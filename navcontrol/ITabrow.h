// The control's interface for a form that creates it through the class registry: the form
// gives its site (the container), makes the window and reaches the control and its properties.
#pragma once

#include "navcontrol/Tabrow.h"

namespace tabrow {

class ITabrow : public com::IUnknown {
public:
    static constexpr com::IID iid = IID__Tabrow;

    // The form the control sits on; it outlives the control's window.
    virtual com::HRESULT SetClientSite(Container* site) = 0;
    // Makes the control's window, a child of parent (after SetClientSite): a new control
    // (bag null) gets its initial properties, a loaded one reads them from the bag.
    virtual com::HRESULT CreateControl(CWnd* parent, const CRect& rect, UINT id, const PropertyBag* bag) = 0;
    // The control, null before CreateControl.
    virtual Tabrow* control() = 0;
};

}  // namespace tabrow
