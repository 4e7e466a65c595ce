// The driver parameters server against the real daemon on a pty: parameters written through
// it are what the driver uses after its reset, a reset is refused while a client has a socket,
// and the running probe leaves other clients' hold on the device alone.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drvparams/Drvregparam.h"
#include "platform/datagram/CDtgrVyre.h"
#include "tests/support/SlaveRoad.h"

using namespace drvparams;
using com::S_OK;

namespace {

class ServerOnTheDaemon : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(road_.startDaemon(&why)) << why;
        // The server reaches the daemon's own registry file.
        ::setenv("MZ_REGISTRY", road_.daemon().registryPath().c_str(), 1);
        object_ = new Drvregparam(module_);
        object_->AddRef();
    }
    void TearDown() override
    {
        if (object_) object_->Release();
        road_.stop();
        ::unsetenv("MZ_REGISTRY");
    }

    int32_t call(com::HRESULT (IDrvregparam::*method)(const char*, const char*, int32_t*))
    {
        int32_t rc = -100;
        EXPECT_EQ((object_->*method)("FRRLK01", "Dfrrlk", &rc), S_OK);
        return rc;
    }
    // The speed the driver sets the line to when a client attaches a socket.
    uint32_t lineSpeedAtAttach()
    {
        CDtgrVyre client(nullptr);
        if (client.OpenDriver("FRRLK01") == -1 || client.AttachSocket(-1, 0) <= 0) return 0;
        const uint32_t baud = road_.pty().slaveBaud();
        client.CloseDriver();
        return baud;
    }

    mztest::SimLinkMaster plc_{{1, 2, 3}};
    mztest::SlaveRoad road_{plc_};
    com::Module module_;
    IDrvregparam* object_ = nullptr;
};

TEST_F(ServerOnTheDaemon, ParametersWrittenAreTheOnesUsedAfterTheReset)
{
    ASSERT_EQ(lineSpeedAtAttach(), 9600u);
    int32_t rc = -100;
    ASSERT_EQ(object_->OpenRegistryBase("Dfrrlk", 1, &rc), S_OK);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(object_->WriteWordRegistryBase("Speed", 19200, &rc), S_OK);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(object_->CloseRegistryBase(&rc), S_OK);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(lineSpeedAtAttach(), 9600u) << "the driver reads its parameters again only when reset";

    EXPECT_EQ(call(&IDrvregparam::ResetDriver), 0);
    EXPECT_EQ(lineSpeedAtAttach(), 19200u);
}

TEST_F(ServerOnTheDaemon, AResetIsRefusedWhileASocketIsAttached)
{
    CDtgrVyre client(nullptr);
    ASSERT_NE(client.OpenDriver("FRRLK01"), -1);
    ASSERT_GT(client.AttachSocket(-1, 0), 0);
    EXPECT_EQ(call(&IDrvregparam::ResetDriver), 1);
    ASSERT_EQ(client.CloseDriver(), 0);
    EXPECT_EQ(call(&IDrvregparam::ResetDriver), 0);
}

TEST_F(ServerOnTheDaemon, RunningWhileAnotherClientHoldsTheDeviceAndNotOnceStopped)
{
    CDtgrVyre client(nullptr);
    ASSERT_NE(client.OpenDriver("FRRLK01"), -1);
    ASSERT_GT(client.AttachSocket(-1, 0), 0);
    EXPECT_EQ(call(&IDrvregparam::DriverIsRunning), 0);
    EXPECT_EQ(call(&IDrvregparam::DriverIsRunning), 0) << "the probe closed what it opened";
    EXPECT_EQ(client.CloseDriver(), 0) << "the client's hold was left alone";

    int32_t rc = -100;
    ASSERT_EQ(object_->DriverIsRunning("frrlk01", "Dfrrlk", &rc), S_OK);
    EXPECT_EQ(rc, 0) << "open names in any case";

    road_.stop();
    EXPECT_EQ(call(&IDrvregparam::DriverIsRunning), 1);
    EXPECT_EQ(call(&IDrvregparam::ResetDriver), 1);
}

TEST_F(ServerOnTheDaemon, ReadDpramReportsTheDriversRefusal)
{
    // The protocol driver answers this device control only with its 44-byte counters block.
    std::vector<int16_t> dump(64, 0x55);
    int32_t rc = -100;
    ASSERT_EQ(object_->ReadDpram("FRRLK01", 0x12345, 0x10080, dump.data(), int32_t(dump.size()), &rc), S_OK);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(dump[0], 0x2345);
    EXPECT_EQ(dump[1], 0x0080);
    EXPECT_EQ(dump[2], 0x55);
}

}  // namespace
