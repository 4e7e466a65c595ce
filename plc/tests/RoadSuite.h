// One daemon and link for a suite of road tests: the client's link opened to station 5 through
// dfrrlkd on a pty, and a fresh simulated controller for each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plc/vqPlcExchange.h"
#include "plc/vqPlcRequests.h"
#include "tests/support/SimController.h"
#include "tests/support/SlaveRoad.h"

class RoadSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        road_ = new mztest::ControllerRoad;
        failure_.clear();
        std::string why;
        if (!road_->start(&why)) {
            failure_ = "daemon: " + why;
            return;
        }
        plcx::SetLinkTimes({2000, 1500});
        plcx::SetTargetPlc(true);
        plcx::WriteAddress("0.5.0");
        if (const int r = plcx::LinkOpen("FRRLK01")) failure_ = "link: " + std::to_string(r);
    }
    static void TearDownTestSuite()
    {
        plcx::LinkClose();
        plcx::SetLinkTimes({});
        plcx::SetTargetPlc(false);
        plcx::WriteAddress("0.254.0");
        delete road_;
        road_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(failure_.empty()) << failure_;
        road_->renewController(plc_);
    }
    void TearDown() override
    {
        plcx::FlushListAsync();
        plc_.reset();
    }

    inline static mztest::ControllerRoad* road_ = nullptr;
    inline static std::string failure_;
    std::unique_ptr<mztest::SimController> plc_;
};
