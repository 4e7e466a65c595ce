#pragma once
// Fixtures of the program-line tests: the process's work folder, and a compiler over an
// object list with its symbol table.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/vqTableList.h"
#include "common/vqWorkFolder.h"
#include "model/program/vqILCodes.h"
#include "model/program/vqILMessages.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineInfo.h"
#include "model/program/vqLineBuilder.h"
#include "model/program/vqPLCObjectList.h"

// A stored line with one operand (and an index when given), as the line store keeps it.
inline void setLine(vqDBLine& l, uint32_t code, const char* op1, const char* index1 = "", const char* comment = "")
{
    l.clearRecord();
    l.setInstruc(code);
    // Compiled, one operand: an indexed one (kind 5) or an object (3).
    l.setInfo(code == 0 ? 0 : vqInfo::kCompiled | 1u | (index1[0] ? (5u << 2) : (3u << 2)));
    l.setField(1, op1);
    l.setField(4, index1);
    l.setComment(comment);
}

class LinesWorkFolder : public ::testing::Test {
protected:
    // The folder with its trailing "/" removed.
    static std::string workFolder()
    {
        std::string f = vqWorkFolder::path();
        if (!f.empty() && f.back() == '/') f.pop_back();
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
