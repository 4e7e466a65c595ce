#include "workbench/shell/CMainApp.h"

#include "platform/ui/CDialog.h"
#include <cstdlib>

#include "common/vqMessageTable.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtPrinter.h"
#include "platform/ui/StatusProgress.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/ShellModules.h"

namespace {

const DlgTemplate aboutTemplate = {
    IDD_ABOUTBOX,
    "A propos de MZ4-62Win",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    180,
    62,
    {
        {-1, CtlKind::Static, "MZ4-62Win", 12, 10, 150, 10},
        {-1, CtlKind::Static, "Programmation et mise en service des automates MZ4-62", 12, 24, 160, 10},
        {IDOK, CtlKind::DefButton, "&OK", 124, 42, 50, 14},
    },
};

class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(aboutTemplate) {}
};

}  // namespace

CMainApp::CMainApp() : CWinApp(nullptr) {}

CMainApp::~CMainApp()
{
    if (m_pMainWnd) m_pMainWnd->DestroyWindow();
    if (printer_ && vqPrinter::installed() == printer_.get()) vqPrinter::install(nullptr);
    if (pump_ && vqProgressPump::installed() == pump_.get()) vqProgressPump::install(nullptr);
    ui::uninstallStatusMessageBox();
    ui::removeStandardTexts();
}

const std::vector<CMainApp::TemplateRow>& CMainApp::templateRows()
{
    // The editors' documents, frames and views: a row without a maker takes the one its module
    // registered (see ShellModules.h).
    static const std::vector<TemplateRow> rows = {
        {131, "\nLadder\nLadder\n\n\nMz462Win.Document\nLadder Document", nullptr},
        {132, "\nList\nList\n\n\nMz462Win.Document\nList Document", nullptr},
        {130, "\nConfig\nConfig\n\n\nMz462Win.Document\nConfig Document", nullptr},
        {136, "\nRefCross\nRefCross\n\n\nMz462Win.Document\nRefCross Document", nullptr},
        {133, "\nData\nData\n\n\nMz462Win.Document\nData Document", nullptr},
        {137, "\nError\nError\n\n\nMz4Win.Document\nError Document", nullptr},
        {135, "\nRung\nRung\n\n\nMz462Win.Document\nRung Document", nullptr},
        {134, "\nSymb\nSymb\n\n\nMz462Win.Document\nSymb Document", nullptr},
    };
    return rows;
}

void CMainApp::addDocTemplates()
{
    for (const TemplateRow& row : templateRows()) {
        shell::TemplateMaker make = row.make ? row.make : shell::registeredTemplate(row.resourceId);
        if (make) AddDocTemplate(make(row.resourceId, row.docString));
    }
}

BOOL CMainApp::InitInstance()
{
    shell::registerResources();
    ui::installStatusMessageBox();
    // The platform's own texts (standard buttons, file dialogs) speak the messages' language;
    // without Qt's translations they stay English.
    ui::installStandardTexts(vqMessageTable::languageId);
    // The print manager's printer: the default printer, or the PDF file MZ_PRINT_PDF names.
    printer_ = std::make_unique<ui::QtPrinter>();
    if (const char* pdf = std::getenv("MZ_PRINT_PDF"); pdf && *pdf) printer_->setPdfOutput(pdf);
    vqPrinter::install(printer_.get());
    // Progress steps keep the windows painted through this pump.
    pump_ = std::make_unique<ui::PaintOnlyPump>();
    vqProgressPump::install(pump_.get());
    AfxEnableControlContainer();
    Enable3dControls();
    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(4);
    addDocTemplates();
    OnCommandId(ID_APP_ABOUT, [this] { OnAppAbout(); });

    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        // A frame whose creation failed is not a window: nothing deletes it but us.
        if (frame->IsWindow()) frame->DestroyWindow();
        else delete frame;
        return FALSE;
    }
    m_pMainWnd = frame;
    frame->widget()->resize(900, 600);
    frame->ShowWindow(m_nCmdShow);
    frame->UpdateWindow();
    return TRUE;
}

void CMainApp::OnAppAbout()
{
    CAboutDlg about;
    about.DoModal();
}
