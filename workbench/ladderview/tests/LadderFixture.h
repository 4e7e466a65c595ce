// The ladder view's logic over an application of its own: a host and a view link that record
// what the editing context tells the user and asks of the view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/program/tests/application_fixture.h"
#include "workbench/ladderview/CLadderEditor.h"
#include "workbench/ladderview/CLadderViewModel.h"
#include "workbench/ladderview/tests/LadderSample.h"

class RecordingLadderHost : public CLadderEditorHost {
public:
    vqStatus checkPassword(long question) override
    {
        questions.push_back(question);
        return grant ? vqStatus() : vqStatus(2351);
    }
    void setStatusText(const char* text) override { status.push_back(text ? text : ""); }
    void beep() override { ++beeps; }
    void showBox(const vqStatus& s) override { boxes.push_back(s.code()); }
    bool plcRunning(vqLineArray&) override { return running; }
    std::string lastStatus() const { return status.empty() ? std::string() : status.back(); }

    bool grant = true;
    bool running = false;
    int beeps = 0;
    std::vector<long> questions;
    std::vector<std::string> status;
    std::vector<long> boxes;
};

// A client area and scroll bars without a window.
class FakePort : public CLadderViewPort {
public:
    CRect clientRect() const override { return client; }
    int screenHeight() const override { return 582; }  // rows of 55 pixels
    void setScrollBar(int bar, int maxPos, int pos, bool show) override
    {
        Bar& b = bar == SB_VERT ? vbar : hbar;
        b.max = maxPos, b.pos = pos, b.shown = show;
    }
    void setScrollPos(int bar, int pos) override { (bar == SB_VERT ? vbar : hbar).pos = pos; }
    void invalidate() override { ++invalidations; }
    void deleteTextBoxes() override {}
    void postHScroll(UINT code) override { hscrolls.push_back(code); }

    struct Bar {
        int max = 0, pos = 0;
        bool shown = false;
    };
    CRect client{0, 0, 640, 440};
    Bar vbar, hbar;
    int invalidations = 0;
    std::vector<UINT> hscrolls;
};

inline std::string messageText(long n) { return std::string(vqStatus(n).error(0)); }

class LadderFixture : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        // A profile name with the print-profile extension is taken as the path it is.
        ini = folder.path("ladder.prt");
    }
    void loadSample()
    {
        load(*app, laddersample::program());
        ASSERT_TRUE(laddersample::applySymbols(*app->GetObjList()));
        laddersample::showSomeAsList(*app->GetLA()->getRB());
    }
    // A program of n rungs "LD %I0.k / ST %Q0.k".
    void loadRungs(int n)
    {
        std::vector<std::string> lines;
        for (int k = 0; k < n; ++k) {
            lines.push_back("LD %I0." + std::to_string(k % 8));
            lines.push_back("ST %M" + std::to_string(k));
        }
        load(*app, lines);
    }
    CLadderEditor& makeEditor()
    {
        editor = std::make_unique<CLadderEditor>(host, *app, nullptr, ini.c_str());
        return *editor;
    }
    // Every rung, the insertion rung too, in the window.
    static void loadAll(CLadderEditor& ed)
    {
        ed.clearWindow();
        CRungLayout* l = ed.startWindow();
        while (l) l = ed.loadAfter(l);
    }
    CLadderViewModel& makeModel()
    {
        if (!editor) makeEditor();
        model = std::make_unique<CLadderViewModel>(*editor, port);
        model->initialUpdate(0);
        return *model;
    }
    std::vector<std::string> lines() { return texts(*app); }
    void TearDown() override
    {
        model.reset();
        editor.reset();
        ApplicationFixture::TearDown();
    }

    RecordingLadderHost host;
    FakePort port;
    std::string ini;
    std::unique_ptr<CLadderEditor> editor;
    std::unique_ptr<CLadderViewModel> model;
};
