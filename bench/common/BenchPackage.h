// The package started offscreen for a benchmark: the Qt application, then the package in a
// folder of its own with the tables it reads, on a new application with no lines. The folder
// goes with the object.
#pragma once

// The program model before Qt, whose "slots" macro it would meet.
#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <QApplication>

#include "common/vqFindFile.h"
#include "common/vqUserProfile.h"
#include "platform/ui/TestHooks.h"
#include "workbench/shell/CMainApp.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"

namespace bench {

class PackageBench {
public:
    // name: the program's, and the start of its folder's.
    explicit PackageBench(const char* name) : name_(name)
    {
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        argv_[0] = name_.data();
        qt_ = std::make_unique<QApplication>(argc_, argv_);
    }
    ~PackageBench()
    {
        app_.reset();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    PackageBench(const PackageBench&) = delete;
    PackageBench& operator=(const PackageBench&) = delete;

    // Starts the package with the editor windows left closed; false when it did not start.
    bool start()
    {
        folder_ = std::filesystem::temp_directory_path() / (name_ + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        for (const char* table : {"RESWORD.TBL", "PLCCODE.TBL"})
            std::filesystem::copy_file(std::filesystem::path(vqFindFile::dataFolder()) / table, folder_ / table,
                                       std::filesystem::copy_options::overwrite_existing);
        ::setenv("MZ462WIN", folder_.c_str(), 1);
        // The settings the package writes stay in the folder too.
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        vqFindFile::resetInstallFolder();
        app_ = std::make_unique<CMainApp>();
        if (!app_->InitInstance()) return false;
        frame = static_cast<CMainFrame*>(app_->m_pMainWnd);
        session = frame->session;
        session->profile().setInteger("AutoOpenEditor", 0);
        if (!session->newApplication()) return false;
        program().clearApplication();
        return true;
    }
    vqLineArray& program() { return *session->currentApplication()->GetLA(); }
    // Closes the editor windows before the package ends.
    void end()
    {
        session->closeEditorWindows();
        ui::test::processEvents();
    }

    CMainFrame* frame = nullptr;
    CSessionManager* session = nullptr;

private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> qt_;
    std::filesystem::path folder_;
    std::unique_ptr<CMainApp> app_;
};

}  // namespace bench
