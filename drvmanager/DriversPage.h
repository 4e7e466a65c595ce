// The Drivers page (dialog 106): the installed drivers, the system's versions, and the
// installer and uninstaller of the selected driver, after whose start the frame closes.
#pragma once

#include <string>

#include "drvmanager/VyreInterfaces.h"
#include "platform/ui/CDialog.h"

namespace vyre {

class VYREDriverManager;

class DriversPage : public CDialog {
public:
    // page: the page instance that owns this dialog; frame: the frame's manager (a reference
    // is taken).
    DriversPage(const DlgTemplate& t, CWnd* parent, VYREDriverManager* page, IVYREDriverManager* frame,
                uint16_t langId);
    ~DriversPage() override;

    BOOL OnInitDialog() override;
    // Computes the texts and the driver list and shows them.
    void exchangeData();
    void installDriver();
    void uninstallDriver();

    // The installer a driver's installation source names: the folder, a "/" unless it ends
    // with one, and the setup script; empty when the folder is.
    static std::string installerPath(const std::string& sourceFolder);

private:
    IVYREDriver* selectedDriver() const;
    void closeFrame(long relaunch);

    VYREDriverManager* page_;
    IVYREDriverManager* frame_;
    uint16_t lang_;
};

// The manager's product name and copyright text, as the Drivers page read them from its
// version record (for the Test page's About box).
std::string managerProductName();
std::string managerCopyright();

}  // namespace vyre
