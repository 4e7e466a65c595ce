// Message boxes and the common file dialogs. Texts are code page 936 unless
// given as ui::Utf8. The test hooks (TestHooks.h) answer them without showing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/uiText.h"
#include "platform/ui/uiTypes.h"

class CWnd;

namespace ui {

struct MessageBoxRequest {
    std::string text;       // code page 936
    std::string caption;    // code page 936
    UINT type = MB_OK;      // buttons, icon and default button
    std::vector<long> ids;  // numbers of the status messages shown, when from a status
    // Own names of the buttons (code page 936), in the box's order (OK, Cancel; Yes, No; ...);
    // a missing or empty name leaves the button its standard text.
    std::vector<std::string> buttonNames;
    // What the buttons say (UTF-8), in order: filled in for the records of the test hook.
    std::vector<std::string> shownButtons;
};

// The texts the box's buttons show (UTF-8), in order.
std::vector<std::string> messageBoxButtons(const MessageBoxRequest& request);

// Loads Qt's own translations (the standard buttons of the boxes, the file dialogs) for the
// language langId from folder (empty: Qt's translations folder), in place of any loaded
// before; English needs none. False, with Qt's English texts, when they are not installed.
bool installStandardTexts(uint16_t langId, const std::string& folder = std::string());
// Back to Qt's English texts.
void removeStandardTexts();

// Shows the box (or hands it to the hook) and returns IDOK, IDCANCEL, IDYES or IDNO.
int messageBox(const MessageBoxRequest& request, CWnd* owner = nullptr);

// The box behind vqStatus::show and question for the whole program; returns
// the previous one (tests uninstall it by installing that one back).
void installStatusMessageBox();
void uninstallStatusMessageBox();

}  // namespace ui

// The program's caption for boxes without one is the application's name.
int AfxMessageBox(const char* textCp936, UINT type = MB_OK, UINT helpId = 0);
int MessageBox(CWnd* owner, const char* textCp936, const char* captionCp936, UINT type);

// The common open and save dialogs, on one record as the platform's.
enum : DWORD {
    OFN_OVERWRITEPROMPT = 0x2,
    OFN_HIDEREADONLY = 0x4,
    OFN_FILEMUSTEXIST = 0x1000,
    OFN_PATHMUSTEXIST = 0x800
};

struct OPENFILENAME {
    DWORD lStructSize = 76;
    CWnd* hwndOwner = nullptr;
    // Pairs of description and pattern ("Application (*.mz4)", "*.mz4"), UTF-8.
    std::vector<std::pair<std::string, std::string>> filters;
    int nFilterIndex = 0;  // 1-based on return; 0 on entry means the first
    std::string file;      // in: initial name; out: the chosen path (code page 936)
    int nMaxFile = 260;
    std::string fileTitle;   // out: the name without its folder
    std::string initialDir;  // code page 936
    std::string title;       // UTF-8
    DWORD flags = 0;
    std::string defExt;
};

BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
