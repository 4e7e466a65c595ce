/*
 * Each test gets a fresh temporary directory and a table wired to the base fixture's line array,
 * objects and tables. Reading back is a chain: rows calls lines, which splits the text that
 * listing has written to disk and loaded again. The helpers report problems through EXPECT, so a
 * test carries on after a mismatch.
 */
#pragma once
// A program over its own object list with a cross-reference table beside it, and helpers that
// generate with chosen options and read the listing back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/program/tests/line_array_fixture.h"
#include "workbench/xref/CXrefTable.h"

class XrefFixture : public LineArrayFixture {
protected:
    void SetUp() override
    {
        // Must come first, because the table below is built from la, objects and tables.
        LineArrayFixture::SetUp();
        // A writable array is needed, as mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/mz-xref-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        xref = std::make_unique<CXrefTable>(la.get(), objects.get(), *tables,
                                            [this](const char* text) { progress.push_back(text); });
    }
    void TearDown() override
    {
        // The table holds raw pointers into the base fixture, so it goes before the base is torn
        // down.
        xref.reset();
        LineArrayFixture::TearDown();
        std::filesystem::remove_all(dir);
    }

    static CXrefOptions everything(bool byLine, int sortMode = 0)
    {
        CXrefOptions o;
        o.allElements = 1;
        o.wholeProgram = 1;
        o.end = 8999;
        o.byLine = byLine ? 1 : 0;
        o.sortMode = sortMode;
        return o;
    }

    void generate(const CXrefOptions& o)
    {
        // Starts false, so a run that succeeds without reporting completion still fails the test.
        bool done = false;
        EXPECT_TRUE(xref->generate(o, done));
        EXPECT_TRUE(done);
    }

    std::string listing(const CXrefOptions& o)
    {
        const std::string path = (dir / "listing.vwr").string();
        vqStatus st = xref->writeListing(path.c_str(), o);
        EXPECT_TRUE(st) << static_cast<const char*>(st.error(0));
        // Binary mode keeps the CR LF pairs that lines checks.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The listing's lines without their CR LF, every one checked for its 79 bytes.
    std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        EXPECT_EQ(text.size() % 79, 0u);
        // A partial tail is dropped: 160 bytes give two lines, and the 2 left over fail the size
        // check above.
        for (size_t i = 0; i + 79 <= text.size(); i += 79) {
            EXPECT_EQ(text.substr(i + 77, 2), "\r\n");
            out.push_back(text.substr(i, 77));
        }
        return out;
    }

    // The data lines (no separators), trailing blanks of each column squeezed: "op|sym|num|oper".
    std::vector<std::string> rows(const CXrefOptions& o)
    {
        std::vector<std::string> out;
        for (const std::string& l : lines(listing(o))) {
            if (l[0] == '+' || l == std::string(77, ' ')) continue;
            auto col = [&](int from, int to) {
                std::string c = l.substr(size_t(from), size_t(to - from));
                while (!c.empty() && c.back() == ' ') c.pop_back();
                // Leading blanks go too, so "   42 " becomes "42" and an all-blank column becomes
                // an empty string.
                size_t b = 0;
                while (b < c.size() && c[b] == ' ') ++b;
                return c.substr(b);
            };
            out.push_back(col(2, 13) + "|" + col(15, 52) + "|" + col(54, 63) + "|" + col(65, 76));
        }
        return out;
    }

    std::filesystem::path dir;
    std::unique_ptr<CXrefTable> xref;
    std::vector<std::string> progress;
    vqMessageBoxRecorder boxes;
};
