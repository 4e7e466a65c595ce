// One QApplication for a test binary, made before the first test runs.
#pragma once

#include <QApplication>
#include <gtest/gtest.h>

namespace ui::test {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!QApplication::instance()) app_ = new QApplication(argc_, argv_);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    inline static int argc_ = 1;
    inline static char name_[] = "tests";
    inline static char* argv_[] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

inline ::testing::Environment* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace ui::test
