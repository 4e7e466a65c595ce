#pragma once
// Fixtures of the program-line tests: the process's work folder, and a compiler over an
// object list with its symbol table.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/vqTableList.h"
#include "common/vqWorkFolder.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineBuilder.h"
#include "model/program/vqPLCObjectList.h"

class LinesWorkFolder : public ::testing::Test {
protected:
    // The folder with its trailing "/" removed.
    static std::string workFolder()
    {
        std::string f = vqWorkFolder::path();
        if (!f.empty() && f.back() == '/')
            f.pop_back();
        return f;
    }
};

class LinesFixture : public LinesWorkFolder {
protected:
    void SetUp() override
    {
        tables = std::make_unique<vqTableList>(context, 6);
        objects = std::make_unique<vqPLCObjectList>(0, nullptr, tables.get(), nullptr, nullptr);
        builder = std::make_unique<vqLineBuilder>(objects.get());
    }
    void TearDown() override
    {
        builder.reset();
        objects.reset();
        tables.reset();
    }

    void addSymbol(const char* address, const char* symbol)
    {
        vqString a(address), s(symbol), c("");
        vqStatus st = objects->updateEntry(a, s, c);
        ASSERT_TRUE(st) << symbol << " " << st.error(vqStatus::all).charText();
    }
    bool hasSymbol(const char* symbol)
    {
        vqString s(symbol);
        return objects->SymbolIsExisting(s) != 0;
    }

    CODE4St context;
    std::unique_ptr<vqTableList> tables;
    std::unique_ptr<vqPLCObjectList> objects;
    std::unique_ptr<vqLineBuilder> builder;
};
