/*
 * Builds a complete application for a test and lets the test make more beside it. SetUp installs
 * the PLC hooks, then creates the PLC object, profile and clipboard, and last the application,
 * which is handed raw pointers to them. Applications from makeApp share those same objects, so a
 * copy or a configuration made through one reaches the others. The static helpers take the
 * application as an argument, so the same calls can fill one, read another and compare the two.
 */
#pragma once
// An application over its own table list, clipboard and settings profile, with the PLC object
// on the local image, and helpers that read its program, symbols and configuration back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/vqDataFile.h"
#include "common/vqMessageBoxRecorder.h"
#include "common/vqTableList.h"
#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"
#include "model/program/tests/line_array_fixture.h"
#include "tests/support/TempFolder.h"

class ApplicationFixture : public ::testing::Test {
protected:
    // A derived fixture that overrides this calls it first, because app is null until it has run.
    void SetUp() override
    {
        // Other suites of the binary replace the object list's hooks: these are the PLC object's.
        vqPlcHooks hooks;
        hooks.createDefaultApp = [](vqPlc& p) { return p.CreateDefaultApp(); };
        hooks.readReference = [](vqPlc& p, vqReference& r) { return p.ReadReference(r); };
        hooks.writeReference = [](vqPlc& p, vqReference& r) { return p.WriteReference(r); };
        hooks.readIn = [](vqPlc& p, vqDataFile& f) { return p.readIn(f); };
        hooks.writeOut = [](vqPlc& p, vqDataFile& f) { return p.writeOut(f); };
        hooks.attachConfiguration = [](vqPlc& p) { return p.AttachConfiguration(); };
        hooks.detachConfiguration = [](vqPlc& p) { return p.DetachConfiguration(); };
        hooks.flushConfiguration = [](vqPlc& p) { return p.FlushConfiguration(); };
        // The hooks are static in vqPLCObjectList and outlast a test, so they are set again for
        // each one, before the first application is made.
        vqPLCObjectList::setPlcHooks(hooks);
        plcx::SetTargetPlc(false);
        plc = std::make_unique<vqPlc>();
        profile = std::make_unique<vqUserProfile>("AppDefaults", folder.path("mz462.prt").c_str(), nullptr);
        clipboard = std::make_unique<vqClipBoard>(&tables, "clip.dbf");
        app = makeApp();
    }
    void TearDown() override
    {
        // The application goes first because it was given raw pointers to the clipboard and the
        // PLC object. A test may have reset app already; resetting it again does nothing.
        app.reset();
        clipboard.reset();
        plc.reset();
    }

    // newApp puts the default configuration into the local image that the applications share. A
    // second application made after configure() therefore replaces the configured value, and tests
    // that need it save it to a file first.
    std::unique_ptr<vqApplication> makeApp()
    {
        auto a = std::make_unique<vqApplication>(profile.get(), plc.get(), &tables, clipboard.get());
        // EXPECT and not ASSERT: a fatal assertion cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(a->newApp());
        return a;
    }

    void setExtension(const char* ext) { ASSERT_TRUE(profile->setString("BackupExtension", ext)); }

    // The program becomes these lines (compile errors allowed).
    static void load(vqApplication& a, const std::vector<std::string>& lines)
    {
        vqLineArray& la = *a.GetLA();
        la.clearApplication();
        for (size_t k = 0; k < lines.size(); ++k) {
            vqString t(lines[k].c_str());
            if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la.insert(t, la.NumLines() + 1);
        }
        // The results of the edits above are dropped to let lines with errors in; this count still
        // catches a line that did not go in.
        ASSERT_EQ(la.NumLines(), lines.empty() ? 1 : int(lines.size()));
    }
    static std::vector<std::string> texts(vqApplication& a)
    {
        std::vector<std::string> out;
        vqLineArray& la = *a.GetLA();
        for (int i = 1; i <= la.NumLines(); ++i) {
            vqString t;
            // Lines count from 1. The third argument 1 gives operands by their symbols, as in LD
            // VALVE; with 0 the address is written.
            la[i].text(t, 0, 1, 0);
            out.push_back(squeezed(t));
        }
        return out;
    }
    static void symbol(vqApplication& a, const char* address, const char* sym, const char* comment)
    {
        vqString A(address), S(sym), C(comment);
        ASSERT_TRUE(a.GetObjList()->updateEntry(A, S, C)) << address;
    }
    // Address|symbol|comment of every symbol record.
    static std::vector<std::string> symbols(vqApplication& a)
    {
        std::vector<std::string> out;
        vqTableHandle& h = a.GetObjList()->getSymbolTable();
        DATA4St* t = h.use();
        // Reading by this tag makes the order independent of the order of entry, so two lists can
        // be compared directly.
        xbTagSelect(t, xbTag(t, "SYMB_SORT"));
        for (int r = xbTop(t); r == 0 && !xbEof(t); r = xbSkip(t, 1)) {
            vqPLCObject o;
            EXPECT_EQ(o.readIn(h), 0);
            out.push_back(std::string(o.resolvedText()) + "|" + o.symbolicText() + "|" +
                          static_cast<const char*>(o.commentText()));
        }
        return out;
    }
    static void configure(vqApplication& a, const char* text, unsigned value)
    {
        vqPLCObjectList& list = *a.GetObjList();
        ASSERT_TRUE(list.startConfigTransaction());
        vqReference ref;
        // The value is set in the reference first, and the reference is then written to the list,
        // all inside one transaction.
        ASSERT_TRUE(list.getReference(vqString(text), ref, 2, 0)) << text;
        ASSERT_TRUE(ref.write(value, 0u)) << text;
        ASSERT_TRUE(list.write(ref)) << text;
        ASSERT_TRUE(list.completeConfigTransaction());
    }
    static unsigned configured(vqApplication& a, const char* text)
    {
        vqPLCObjectList& list = *a.GetObjList();
        EXPECT_TRUE(list.startConfigTransaction());
        vqReference ref;
        EXPECT_TRUE(list.getReference(vqString(text), ref, 2, 0)) << text;
        // Reading needs a transaction too; it is cancelled so that nothing changes, and the
        // reference keeps the value it read.
        EXPECT_TRUE(list.cancelConfigTransaction());
        return ref.getValueAsUInt();
    }

    // Members are destroyed in reverse order, so the folder outlives the objects that have files
    // in it, and the tables outlive the clipboard and application that point to them.
    mztest::TempFolder folder{"mz-app"};
    CODE4St context;
    vqTableList tables{context, 6};
    vqMessageBoxRecorder boxes;
    std::unique_ptr<vqPlc> plc;
    std::unique_ptr<vqUserProfile> profile;
    std::unique_ptr<vqClipBoard> clipboard;
    std::unique_ptr<vqApplication> app;
};
