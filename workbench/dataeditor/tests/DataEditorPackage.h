// The data editor in the started package: opened through the main frame's command, its view
// and page at hand, and pictures of its windows for the documentation.
#pragma once

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/PackageFixture.h"

#include <string>

#include <QMainWindow>
#include <QWidget>

#include "common/vqUserProfile.h"
#include "workbench/dataeditor/CDataEditor.h"
#include "workbench/shell/CMz462Text.h"
#include "workbench/dataeditor/DataEditorIds.h"
#include "workbench/shell/ShellIds.h"
#include "workbench/shell/tests/WindowPicture.h"

inline std::string messageText(long n)
{
    vqStatus s(n);
    return static_cast<const char*>(s.error(0));
}

// Opens the data editor through the main frame's command; null when it did not open.
inline CData_View* openDataEditor(CMainFrame* frame)
{
    if (!frame->runCommand(ID_DATA_EDITOR)) return nullptr;
    ui::test::processEvents();
    return frame->dataFrame ? dynamic_cast<CData_View*>(frame->dataFrame->GetActiveView()) : nullptr;
}

// A window's picture with its title drawn above it, as the window manager would.
inline bool saveDataPicture(QWidget* w, const std::string& titleCp936, const std::string& path)
{
    return saveTitledPicture(w, ui::fromCp936(titleCp936), path);
}
