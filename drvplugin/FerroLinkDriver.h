// FerroLinkDriver, the plug-in's one class: the protocol driver as the driver manager sees it
// (IVYREDriver: its name, service and open names, read from the manager's registry values)
// and its property page (title and version, whether the driver opens, copyright, and the
// button that starts the driver's configuration program).
#pragma once

#include <memory>
#include <string>

#include "drvmanager/VyreInterfaces.h"
#include "platform/com/Com.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/PropertyPage.h"

namespace drvplugin {

// {EA70484F-2156-11D2-B1F3-00600817D7EE}
inline constexpr com::CLSID CLSID_FerroLinkDriver{
    0xEA70484F, 0x2156, 0x11D2, {0xB1, 0xF3, 0x00, 0x60, 0x08, 0x17, 0xD7, 0xEE}};

inline constexpr int IDD_FERROLINK_PAGE = 107;

const ui::ModuleResources& pluginResources();

class FerroLinkDriver;

// Dialog 107.
class FerroLinkDriverPage : public CDialog {
public:
    FerroLinkDriverPage(const DlgTemplate& t, CWnd* parent, FerroLinkDriver* owner, uint16_t langId);
    BOOL OnInitDialog() override;
    // Shows the texts computed at the exchange before, then computes them again.
    void exchange();
    void configure();
    const std::string& stateText() const { return state_; }

    // The configuration program's path: an absolute program as it is, else the folder, a "/"
    // unless it ends with one, and the program; the program alone when the folder is empty.
    static std::string configurationPath(const std::string& folder, const std::string& program);

private:
    void compute();
    FerroLinkDriver* owner_;
    uint16_t lang_;
    std::string service_, state_, title_, copyright_;
};

class FerroLinkDriver final : public vyre::IVYREDriver, public ui::PropertyPageBase {
public:
    explicit FerroLinkDriver(com::Module& module);
    com::HRESULT QueryInterface(const com::IID& riid, void** out) override;
    com::ULONG AddRef() override { return refs_.add(); }
    com::ULONG Release() override;

    com::HRESULT GetName(char* buffer, unsigned length) override;
    com::HRESULT GetServiceName(char* buffer, unsigned length) override;
    com::HRESULT GetOpenName(int driverNumber, char* buffer, unsigned length) override;
    com::HRESULT GetOpenNameCount(int* count) override;
    com::HRESULT SetDriverManager(com::IUnknown* manager) override;

    com::HRESULT SetObjects(com::ULONG count, com::IUnknown** objects) override;
    com::HRESULT Apply() override;

    vyre::IVYREDriverManager* manager() const { return manager_; }
    // The manager's register object with the own service selected; null without one.
    vyre::IVYREDriverRegister* selectedRegister();
    std::string serviceName() const;

protected:
    std::unique_ptr<CDialog> createDialog(const DlgTemplate& t, CWnd* parent) override;

private:
    ~FerroLinkDriver() override;
    // Reads a text value of the own service; S_OK with the buffer untouched without a manager.
    com::HRESULT readManagerValue(uint16_t id, char* buffer, unsigned length);

    com::RefCount refs_;
    vyre::IVYREDriverManager* manager_ = nullptr;
};

}  // namespace drvplugin
