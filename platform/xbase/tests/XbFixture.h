// A temporary folder per test and the symbol-table layout the program uses.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/xbase/xbase.h"

// Base for tests that need table files on disk. SetUp gives every test a new folder and an
// initialised context; the helpers build paths in that folder, supply the table layout and fill
// records.
class XbFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "xbtest.XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the writable buffer, and
        // dir_ is taken from it afterwards.
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        dir_ = tmpl;
        xbInit(ctx_, nullptr, 6300);
        ctx_.reportOpenErrors = 0;
        ctx_.reportTagErrors = 0;
    }
    // Runs after the test body's locals are destroyed, so tables held there are released before
    // their files go.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Binary mode keeps the bytes as they are; a file that cannot be opened yields an empty
    // string.
    static std::string slurp(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces the whole file. The stream closes on return, so the content can be read right
    // after.
    static void spit(const std::string& p, const std::string& data)
    {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << data;
    }

    // The row with the null name ends the list. The array is static, so the returned pointer stays
    // valid.
    static const FIELD4INFO* symbolFields()
    {
        static const FIELD4INFO f[] = {
            {"RESOLVED", 'C', 20, 0, 0}, {"SYMBOLIC", 'C', 39, 0, 0}, {"COMMENT", 'M', 10, 0, 0},
            {"NUMADDR", 'N', 3, 0, 0},   {"NUMATTR", 'N', 3, 0, 0},   {"XADDRESS", 'N', 6, 0, 0},
            {"YADDRESS", 'N', 6, 0, 0},  {"TYPE", 'N', 4, 0, 0},      {"OWNEDBY", 'N', 4, 0, 0},
            {"INFO", 'N', 10, 0, 0},     {"SORTORDR", 'N', 4, 0, 0},  {nullptr, 0, 0, 0, 0},
        };
        return f;
    }
    // The added constants keep each number positive and of fixed width, so that digit texts sort
    // like numbers: an xaddress of -1 becomes 33000, just ahead of 33001 for 0, and a yaddress of
    // -1 becomes 100.
    static const TAG4INFO* symbolTags()
    {
        static const TAG4INFO t[] = {
            {"RSLV_SEEK", "UPPER(resolved)", ".NOT. DELETED()", 0, 0},
            {"RSLV_SORT", "STR(sortordr+1001,4,0) - STR(xaddress+33001,5,0) - STR(yaddress+101,3,0) - UPPER(symbolic)",
             ".NOT. DELETED()", 0, 0},
            {"SYMB_SEEK", "UPPER(symbolic)", ".NOT. DELETED()", 0, 0},
            {"SYMB_SORT", "UPPER(symbolic) + STR(sortordr+1001,4,0) - STR(xaddress+33001,5,0) - STR(yaddress+101,3,0)",
             ".NOT. DELETED()", 0, 0},
            {nullptr, nullptr, nullptr, 0, 0},
        };
        return t;
    }

public:
    // Filled by position in the tests: the three texts, then x, y and sort.
    struct Sym {
        const char* resolved;
        const char* symbolic;
        const char* comment;
        long x, y, sort;
    };

protected:
    // The first non-zero code skips the remaining calls and is returned, so a failed step cannot
    // end in an append. Fields not set here keep what xbBlank left in them.
    static int appendSym(DATA4St* t, const Sym& s)
    {
        int rc = xbAppendStart(t, 1);
        rc = rc ? rc : xbBlank(t);
        rc = rc ? rc : xbAssign(xbField(t, "RESOLVED"), s.resolved);
        rc = rc ? rc : xbAssign(xbField(t, "SYMBOLIC"), s.symbolic);
        rc = rc ? rc : xbMemoAssign(xbField(t, "COMMENT"), s.comment);
        rc = rc ? rc : xbAssignLong(xbField(t, "XADDRESS"), s.x);
        rc = rc ? rc : xbAssignLong(xbField(t, "YADDRESS"), s.y);
        rc = rc ? rc : xbAssignLong(xbField(t, "SORTORDR"), s.sort);
        return rc ? rc : xbAppend(t);
    }
    static std::string trimmed(FIELD4St f)
    {
        std::string s = xbStr(f);
        // Uses the result of xbTrim as the new length of this local copy; the record itself is not
        // touched.
        s.resize(static_cast<size_t>(xbTrim(s.data(), static_cast<int>(s.size()))));
        return s;
    }

    std::filesystem::path dir_;
    // Shared by all tables a test opens; its errorText serves as the failure message.
    CODE4St ctx_;
};
