// VYREDriverManager: the frame's manager (driver discovery, the property frame with its
// relaunch, the services the plug-ins use) and, as the frame's first page, the Drivers page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drvmanager/VyreInterfaces.h"
#include "platform/ui/PropertyPage.h"

namespace vyre {

class VYREDriverManager final : public IVYREDriverManager, public ui::PropertyPageBase {
public:
    explicit VYREDriverManager(com::Module& module);

    HRESULT QueryInterface(const com::IID& riid, void** out) override;
    ULONG AddRef() override { return refs_.add(); }
    ULONG Release() override;

    HRESULT OpenDriversConfiguration(CWnd* parent) override;
    HRESULT GetModuleVersion(const char* modulePath, VYREVersionInfo* info, ULONG langId, ULONG characterSet) override;
    HRESULT GetLanguageID(uint16_t* langId, unsigned resourceType) override;
    // A user who may not write the maker key is told so and nothing starts: E_ACCESSDENIED.
    // The command line is split into arguments (double quotes group), never given to a shell.
    // A blocking launch keeps the windows painted and the frame disabled until the end.
    HRESULT LaunchApplicationAndWait(CWnd* wnd, const char* commandLine, long extractPath, long blocking,
                                     long checkFileExists) override;
    HRESULT EnumDrivers(IVYREDriver** driver, int* number) override;
    HRESULT AddDriver(com::IUnknown* unknown) override;
    HRESULT RemoveDriver(IVYREDriver* driver) override;
    HRESULT QueryVYREDriverRegister(IVYREDriverRegister** reg) override;
    HRESULT RelaunchPropertySheet(long relaunch) override;
    HRESULT SetPropertySheetWindow(CWnd* sheet) override;

    // The Drivers page.
    HRESULT SetObjects(ULONG count, com::IUnknown** objects) override;
    HRESULT Activate(CWnd* parent, const CRect& rect, BOOL modal) override;
    HRESULT Apply() override;

    // The plug-ins' class ids, in the reverse order of the maker key's subkeys; false when the
    // register object or the maker key is missing (the latter told to the user).
    bool discoverDrivers(std::vector<com::CLSID>* list);
    long relaunchFlag() const { return relaunch_; }
    IVYREDriverManager* frameManager() const { return frameManager_; }

protected:
    std::unique_ptr<CDialog> createDialog(const DlgTemplate& t, CWnd* parent) override;

private:
    ~VYREDriverManager() override;
    void releaseDrivers();

    com::RefCount refs_;
    std::vector<IVYREDriver*> drivers_;
    IVYREDriverManager* frameManager_ = nullptr;
    long relaunch_ = 0;
    IVYREDriverRegister* register_ = nullptr;
    CWnd* sheet_ = nullptr;
    CWnd* pageParent_ = nullptr;
};

// A command line as its arguments: blanks separate them, double quotes group blanks into one.
std::vector<std::string> splitCommandLine(const std::string& line);
// The folder part of a path, its last "/" included; empty when it has none.
std::string folderOf(const std::string& path);
// Shows a module text in an OK box (code page 936 text, the module's caption).
void showMessage(const std::string& textCp936, unsigned type = 0);

}  // namespace vyre
