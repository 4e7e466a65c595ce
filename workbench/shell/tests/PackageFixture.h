// The package started for a test in a folder of its own (the installation folder's tables
// copied there), with its main frame and session at hand and the texts of the open program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/vqFindFile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/TestHooks.h"
#include "tests/support/ScopedEnv.h"
#include "workbench/shell/CMainApp.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"

inline std::string unspaced(const char* s)
{
    std::string out;
    for (; *s; ++s)
        if (*s != ' ') out += *s;
    return out;
}

struct PackageUnderTest {
    // False when the package did not start; the folder is named after the test.
    bool start(const std::string& prefix)
    {
        folder =
            std::filesystem::path(MZ_BUILD_DIR) / (prefix + std::to_string(::getpid()) + "_" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const char* table : {"RESWORD.TBL", "PLCCODE.TBL"})
            std::filesystem::copy_file(std::filesystem::path(MZ_SOURCE_DATA_DIR) / table, folder / table);
        ::setenv("MZ462WIN", folder.c_str(), 1);
        vqFindFile::resetInstallFolder();
        // The user's settings in the folder too, apart from the installation folder's copy.
        configHome = std::make_unique<mztest::ScopedEnv>("XDG_CONFIG_HOME", (folder / "config").string());
        app = std::make_unique<CMainApp>();
        if (!app->InitInstance()) return false;
        frame = static_cast<CMainFrame*>(app->m_pMainWnd);
        if (!frame) return false;
        session = frame->session;
        return true;
    }
    void stop()
    {
        app.reset();
        ui::test::processEvents();
        std::filesystem::remove_all(folder);
        ::unsetenv("MZ462WIN");
        vqFindFile::resetInstallFolder();
        configHome.reset();
    }
    // The user's settings file, which the package writes (the installation folder's copy,
    // folder / "mz462.ini", gives the defaults).
    std::filesystem::path settingsFile() const { return folder / "config" / "mz462" / "mz462.ini"; }
    // The open program's lines, blanks taken out of each; blank lines too unless left out.
    std::vector<std::string> programLines(bool blankLines = true) const
    {
        std::vector<std::string> out;
        vqLineArray& la = *session->currentApplication()->GetLA();
        for (int i = 1; i <= la.NumLines(); ++i) {
            vqString t;
            la[i].text(t, 0, 1, 0);
            const std::string line = unspaced(t);
            if (blankLines || !line.empty()) out.push_back(line);
        }
        return out;
    }

    std::filesystem::path folder;
    std::unique_ptr<mztest::ScopedEnv> configHome;
    std::unique_ptr<CMainApp> app;
    CMainFrame* frame = nullptr;
    CSessionManager* session = nullptr;
};
