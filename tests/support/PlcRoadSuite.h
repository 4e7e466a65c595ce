// A suite of tests that reach the simulated controller through a PLC object: one daemon and
// link for the suite (dfrrlkd on a pty, the link opened by a vqPlc to station 5), a fresh
// simulated controller for each test, and the target left at the local image. Base is the
// fixture the tests build on otherwise; its SetUp runs once the road is there.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"
#include "tests/support/SimController.h"
#include "tests/support/SlaveRoad.h"

namespace mztest {

// The daemon of a suite (dfrrlkd on a pty) with link times a test can wait through: empty when
// it runs, else why not.
inline std::string startSuiteRoad(ControllerRoad*& road)
{
    road = new ControllerRoad;
    std::string why;
    if (!road->start(&why)) return "daemon: " + why;
    plcx::SetLinkTimes({2000, 1500});
    return {};
}

// The link times and the address back as they were, and the daemon ended.
inline void stopSuiteRoad(ControllerRoad*& road)
{
    plcx::SetLinkTimes({});
    plcx::WriteAddress("0.254.0");
    delete road;
    road = nullptr;
}

template <class Base> class PlcRoadSuiteOver : public Base {
protected:
    static void SetUpTestSuite()
    {
        failure_ = startSuiteRoad(road_);
        if (!failure_.empty()) return;
        plc_ = new vqPlc;
        plc_->WriteAdrFrlk("0.5.0");
        if (vqStatus s = plc_->OpenCommunication(); !s) failure_ = "link: " + std::to_string(s.code());
    }
    static void TearDownTestSuite()
    {
        if (plc_) plc_->CloseCommunication();
        delete plc_;
        plc_ = nullptr;
        stopSuiteRoad(road_);
    }
    void SetUp() override
    {
        ASSERT_TRUE(failure_.empty()) << failure_;
        Base::SetUp();
        road_->renewController(sim_);
        plc_->SetLocalApp();
    }
    void TearDown() override
    {
        plc_->SetLocalApp();
        Base::TearDown();
        sim_.reset();
    }

    inline static ControllerRoad* road_ = nullptr;
    inline static std::string failure_;
    inline static vqPlc* plc_ = nullptr;
    std::unique_ptr<SimController> sim_;
};

using PlcRoadSuite = PlcRoadSuiteOver<::testing::Test>;

}  // namespace mztest
