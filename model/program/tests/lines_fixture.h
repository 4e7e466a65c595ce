#pragma once
// Fixtures of the program-line tests: the process's work folder, and a compiler over an
// object list with its symbol table.

#include <gtest/gtest.h>

#include <string>

#include "common/vqWorkFolder.h"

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
