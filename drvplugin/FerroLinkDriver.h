// FerroLinkDriver, the plug-in's one class. Its driver interface and property page come with
// the plug-in object; until then it answers IUnknown only.
#pragma once

#include "platform/com/Com.h"

namespace drvplugin {

// {EA70484F-2156-11D2-B1F3-00600817D7EE}
inline constexpr com::CLSID CLSID_FerroLinkDriver{
    0xEA70484F, 0x2156, 0x11D2, {0xB1, 0xF3, 0x00, 0x60, 0x08, 0x17, 0xD7, 0xEE}};

class FerroLinkDriver final : public com::IUnknown {
public:
    explicit FerroLinkDriver(com::Module& module) : refs_(module) {}
    com::HRESULT QueryInterface(const com::IID& riid, void** out) override;
    com::ULONG AddRef() override { return refs_.add(); }
    com::ULONG Release() override;

private:
    ~FerroLinkDriver() override = default;
    com::RefCount refs_;
};

}  // namespace drvplugin
