// The started package against the simulated controller through the real road: one daemon for
// the suite (dfrrlkd on a pty), and for each test a fresh simulated controller and the package
// started in a folder of its own, its PLC object addressed to station 5.
#pragma once

// The fixture first: it brings the program model in before any Qt header.
#include "workbench/shell/tests/PackageFixture.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/vqUserProfile.h"
#include "plc/vqPlc.h"
#include "tests/support/PlcRoadSuite.h"
#include "tests/support/SimController.h"

namespace mztest {

class PackageOnlineSuite : public ::testing::Test, public PackageUnderTest {
protected:
    // prefix names the package's folder.
    explicit PackageOnlineSuite(std::string prefix) : prefix_(std::move(prefix)) {}

    static void SetUpTestSuite() { failure_ = startSuiteRoad(road_); }
    static void TearDownTestSuite() { stopSuiteRoad(road_); }
    void SetUp() override
    {
        ASSERT_TRUE(failure_.empty()) << failure_;
        road_->renewController(sim_);
        // Range 11, version 0x10, "SIMPLC", product type 2, catalogue reference 17: 9 inputs, 7 outputs.
        sim_->setIdentification({0x00, 11, 0x10, 6, 'S', 'I', 'M', 'P', 'L', 'C', 0, 0, 0x01, 0x02, 17});
        prepareController(*sim_);
        ASSERT_TRUE(start(prefix_));
        session->plc().WriteAdrFrlk("0.5.0");
        session->profile().setInteger("AutoOpenEditor", 0);
    }
    void TearDown() override
    {
        if (session && session->connectedIndex != -1) session->disconnect();
        stop();
        sim_.reset();
    }
    // What the controller holds before the package starts, beyond its identification.
    virtual void prepareController(SimController&) {}

    // A new application with the program, validated and built as the connect command leaves it.
    void newBuiltApplication(const std::vector<std::string>& program)
    {
        ASSERT_TRUE(session->newApplication());
        vqLineArray& la = *session->currentApplication()->GetLA();
        la.clearApplication();
        for (size_t k = 0; k < program.size(); ++k) {
            vqString t(program[k].c_str());
            if (k == 0) la.replaceLine(t, 1, vqLineArray::alwaysFALSE);
            else la.insert(t, la.NumLines() + 1);
        }
        la.validate(0);
        ASSERT_TRUE(la.validated());
        ASSERT_TRUE(session->currentApplication()->createBinary());
    }
    // Connects the built application, answering OK to overwrite what the controller holds.
    void connectOverwriting()
    {
        boxes.queueAnswer(IDOK);
        EXPECT_EQ(session->connect(), 0);
        ASSERT_EQ(session->connectedIndex, 0) << ::testing::PrintToString(askedIds());
        boxes.clear();
    }
    // Lets the windows' timers run until done() or the time is up.
    static bool waitFor(const std::function<bool()>& done, int ms = 6000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            ui::test::processEvents();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // The controller's program, read back over the road line by line with the blanks taken
    // out; the link and the PLC object's target are left as they were.
    std::vector<std::string> controllerProgram()
    {
        vqPlc& plc = session->plc();
        const bool wasOpen = plc.IsOpenCommunication();
        if (!wasOpen) {
            EXPECT_TRUE(plc.OpenCommunication());
        }
        const bool wasPlc = plc.IsPlcApp();
        plc.SetPlcApp();
        unsigned n = 0;
        EXPECT_TRUE(plc.NumberOfLine(n));
        std::vector<std::string> out;
        for (unsigned i = 0; i < n; ++i) {
            char text[256] = "";
            EXPECT_TRUE(plc.ReadLine(text, i, sizeof text)) << i;
            out.push_back(unspaced(text));
        }
        if (!wasPlc) plc.SetLocalApp();
        if (!wasOpen) plc.CloseCommunication();
        return out;
    }
    // The message ids of every box asked so far, in order.
    std::vector<long> askedIds() const
    {
        std::vector<long> out;
        for (const auto& r : boxes.asked())
            for (long id : r.ids) out.push_back(id);
        return out;
    }

    inline static ControllerRoad* road_ = nullptr;
    inline static std::string failure_;
    std::unique_ptr<SimController> sim_;
    ui::test::MessageBoxHook boxes;

private:
    std::string prefix_;
};

}  // namespace mztest
