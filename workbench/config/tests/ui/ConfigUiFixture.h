// The package started for a configuration test, with one new application, the session's
// configuration access, a message box hook and a modal dialog hook, and reads of the object list.
#pragma once

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/PackageFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"
#include "plc/vqPlcImage.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/TestHooks.h"
#include "platform/ui/tests/QtApp.h"
#include "workbench/config/CConfigDialogs.h"
#include "workbench/config/CConfigModule.h"
#include "workbench/config/CSessionConfigAccess.h"

class ConfigUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config::registerModule();
        ASSERT_TRUE(package.start("configui_"));
        ASSERT_TRUE(package.session->newApplication());
        access = std::make_unique<CSessionConfigAccess>(*package.session);
    }
    void TearDown() override
    {
        // The PLC object's image is the process's: a transaction a failed test left open goes.
        if (application()) objects().cancelConfigTransaction();
        setImagePassword("");
        access.reset();
        package.stop();
    }
    // The password of the emulated controller's application; "" for none.
    static void setImagePassword(const char* text)
    {
        plcimage::Image& image = plcimage::localImage();
        std::memset(&image[plcimage::ident::kPassword], 0, 8);
        std::memcpy(&image[plcimage::ident::kPassword], text, std::min<size_t>(std::strlen(text), 8));
        plcimage::seal(image);
    }
    vqApplication* application() const { return package.session ? package.session->currentApplication() : nullptr; }
    vqPLCObjectList& objects() const { return *application()->GetObjList(); }

    unsigned read(const std::string& name) const
    {
        vqReference ref;
        EXPECT_TRUE(objects().getReference(vqString(name.c_str()), ref, 2, 0)) << name;
        return ref.getValueAsUInt();
    }
    // Writes one committed value, as a configuration loaded from a file would hold it.
    void set(const std::string& name, unsigned value) const
    {
        ASSERT_TRUE(objects().startConfigTransaction());
        vqReference ref;
        ASSERT_TRUE(objects().getReference(vqString(name.c_str()), ref, 1, 0));
        ASSERT_TRUE(ref.write(vqValue(value, 0)));
        ASSERT_TRUE(objects().write(ref));
        ASSERT_TRUE(objects().completeConfigTransaction());
    }
    // Whether a transaction is open: a second start is refused with message 3013.
    bool transactionOpen() const
    {
        vqStatus st = objects().startConfigTransaction();
        if (st.code() == 3013) return true;
        EXPECT_TRUE(st);
        EXPECT_TRUE(objects().cancelConfigTransaction());
        return false;
    }
    std::vector<long> shownIds() const
    {
        std::vector<long> ids;
        for (const ui::MessageBoxRequest& r : boxes.asked()) ids.insert(ids.end(), r.ids.begin(), r.ids.end());
        return ids;
    }
    // What a user's retyping of a field gives: the old text gone, then each character.
    static void retype(CDialog& d, int id, const std::string& text)
    {
        CEdit* e = d.edit(id);
        ASSERT_NE(e, nullptr) << id;
        e->SetWindowText("");
        e->userType(text);
    }
    static std::string textOf(CDialog& d, int id)
    {
        CWnd* w = d.GetDlgItem(id);
        return w ? w->GetWindowText() : std::string("<no control>");
    }
    static bool checked(CDialog& d, int id)
    {
        CButton* b = d.button(id);
        return b && b->GetCheck() == 1;
    }
    // With MZ_SCREENSHOT_DIR set, what the window shows goes to that folder under name.
    static void screenshot(CWnd* w, const char* name)
    {
        const char* dir = std::getenv("MZ_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        ui::test::processEvents();
        EXPECT_TRUE(ui::test::saveScreenshot(w, (std::filesystem::path(dir) / name).string())) << name;
    }
    CConfigDialogRequest request(CConfigViewModel::Kind kind, int instance, CConfigDialogResult* result = nullptr)
    {
        CConfigDialogRequest r;
        r.kind = kind;
        r.instance = instance;
        r.application = application();
        r.access = access.get();
        r.result = result;
        return r;
    }

    PackageUnderTest package;
    std::unique_ptr<CSessionConfigAccess> access;
    ui::test::MessageBoxHook boxes;
    ui::test::ModalDialogHook dialogs;
};
