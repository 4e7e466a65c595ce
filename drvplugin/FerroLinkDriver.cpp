#include "drvplugin/FerroLinkDriver.h"

namespace drvplugin {

com::HRESULT FerroLinkDriver::QueryInterface(const com::IID& riid, void** out)
{
    if (!out) return com::E_POINTER;
    if (riid == com::IUnknown::iid) {
        *out = static_cast<com::IUnknown*>(this);
        AddRef();
        return com::S_OK;
    }
    *out = nullptr;
    return com::E_NOINTERFACE;
}

com::ULONG FerroLinkDriver::Release()
{
    const com::ULONG left = refs_.release();
    if (left == 0) delete this;
    return left;
}

}  // namespace drvplugin
