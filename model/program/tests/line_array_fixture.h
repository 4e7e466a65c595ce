#pragma once
// A line array over its own object list, clipboard and an offline PLC object (the local image),
// with helpers to load a program and read it back as texts.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/vqTableList.h"
#include "model/ladder/vqRungArray.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "plc/vqPlc.h"

// The private checks and flags of the line array.
struct vqLineArrayProbe {
    static vqStatus checkInstForRun(vqLineArray& la, unsigned long code, int i) { return la.checkInstForRun(code, i); }
    static void setValidated(vqLineArray& la) { la.validatedFlag = 1; }
};

// Squeezes runs of blanks, so that texts compare whatever their column padding.
inline std::string squeezed(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += *p;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

class LineArrayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        plc = std::make_unique<vqPlc>();
        tables = std::make_unique<vqTableList>(context, 6);
        objects = std::make_unique<vqPLCObjectList>(0, nullptr, tables.get(), plc.get(), nullptr);
        clipboard = std::make_unique<vqClipBoard>(tables.get(), "clip.dbf");
        la = std::make_unique<vqLineArray>(nullptr, plc.get(), tables.get(), clipboard.get(), objects.get());
    }
    void TearDown() override
    {
        la.reset();
        clipboard.reset();
        objects.reset();
        tables.reset();
        plc.reset();
    }

    // The program becomes exactly these lines; each must go in (compile errors allowed). The
    // first takes the place of the blank line of a cleared program.
    void load(const std::vector<std::string>& lines)
    {
        la->clearApplication();
        for (size_t k = 0; k < lines.size(); ++k) {
            vqString t(lines[k].c_str());
            if (k == 0) la->replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la->insert(t, la->NumLines() + 1);
        }
        ASSERT_EQ(la->NumLines(), lines.empty() ? 1 : int(lines.size()));
    }
    void load(std::initializer_list<const char*> lines) { load(std::vector<std::string>(lines.begin(), lines.end())); }

    vqStatus insertAt(int i, const char* text)
    {
        vqString t(text);
        return la->insert(t, i);
    }
    vqStatus replaceAt(int i, const char* text)
    {
        vqString t(text);
        return la->replaceLine(t, i, vqLineArray::alwaysFALSE);
    }

    // Line i as its text with comment, blanks squeezed.
    std::string textOf(int i)
    {
        vqString out;
        (*la)[i].text(out, 0, 1, 0);
        return squeezed(out);
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (int i = 1; i <= la->NumLines(); ++i) out.push_back(textOf(i));
        return out;
    }

    CODE4St context;
    std::unique_ptr<vqPlc> plc;
    std::unique_ptr<vqTableList> tables;
    std::unique_ptr<vqPLCObjectList> objects;
    std::unique_ptr<vqClipBoard> clipboard;
    std::unique_ptr<vqLineArray> la;
};
