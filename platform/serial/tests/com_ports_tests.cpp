// The COM name table on a device folder of the test's own: pty slaves (through links, where a
// real device is a link) and plain files under the names the machine's devices have.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/serial/ComPorts.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/TermiosPort.h"
#include "tests/support/PtyPair.h"

using namespace serial;
namespace fs = std::filesystem;

namespace {

// Gives each test a temporary folder with its own device root and registry file, so the machine's
// real ports and settings play no part. Tests put names under root_, run the fill and compare the
// entries. ptys_ keeps the pseudo-terminals open, since a name answers as a port only while its
// pty exists.
class ComTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/comports-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        root_ = folder_ + "/dev";
        // Makes the parent folders too, so the helpers below can create names at either level
        // straight away.
        fs::create_directories(root_ + "/serial/by-id");
        store_ = std::make_shared<reg::Registry>(folder_ + "/registry.db");
        ASSERT_EQ(store_->status(), reg::ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // The installed table is shared by the whole process. It is taken out before the store is
        // released, so the next test starts without one.
        useComTable(nullptr);
        store_.reset();
        // The error_code form keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // A new pty whose slave the name links to; the pty lives as long as the test.
    std::string ptyAt(const std::string& name)
    {
        ptys_.push_back(std::make_unique<mztest::PtyPair>());
        linkAt(name, ptys_.back()->slavePath());
        return ptys_.back()->slavePath();
    }
    void linkAt(const std::string& name, const std::string& target)
    {
        // A link cannot be created over an existing name, and tests point names at new targets to
        // act out a cable that moves. Only the link goes; its old target stays.
        fs::remove(path(name));
        fs::create_symlink(target, path(name));
    }
    void fileAt(const std::string& name) { std::ofstream(path(name)) << "not a port"; }
    std::string path(const std::string& name) const { return root_ + "/" + name; }

    reg::Key table()
    {
        reg::Key k;
        EXPECT_EQ(store_->createKey(reg::HKEY_LOCAL_MACHINE, kComTableKey, reg::KEY_ALL_ACCESS, k), reg::ERROR_SUCCESS);
        return k;
    }
    // Gives only the entries this call added; readComTable() shows the whole table.
    std::vector<ComEntry> fill()
    {
        std::vector<ComEntry> added;
        std::string why;
        EXPECT_TRUE(fillComTable(*store_, root_, &added, &why)) << why;
        return added;
    }
    // "COM1=<path>" lines, the root left out, for readable comparisons.
    std::vector<std::string> shown(const std::vector<ComEntry>& entries) const
    {
        std::vector<std::string> out;
        for (const ComEntry& e : entries) {
            std::string d = e.device;
            // The compared prefix includes the slash: root_ + "/ttyS0" is shown as "ttyS0", while
            // "/somewhere/else" lies outside the root and stays whole.
            if (d.compare(0, root_.size() + 1, root_ + "/") == 0) d = d.substr(root_.size() + 1);
            out.push_back(e.name + "=" + d);
        }
        return out;
    }

    std::string folder_, root_;
    std::shared_ptr<reg::Registry> store_;
    std::vector<std::unique_ptr<mztest::PtyPair>> ptys_;
};

using Lines = std::vector<std::string>;

TEST_F(ComTableTest, UsbLinksFirstThenKernelNamesNotReachedThroughThemThenAnsweringUarts)
{
    // Links as udev makes them: relative to the by-id folder, onto the kernel name. Names are
    // made in neither their order nor its reverse, so the folder's own order shows nothing.
    ptyAt("ttyUSB0");
    linkAt("serial/by-id/usb-Maker_B-if00-port0", "../../ttyUSB0");
    const std::string acm = ptyAt("ttyACM0");
    // This link goes straight to the pty and not through ttyACM0. The kernel name must still be
    // left out below, so the two have to be matched by the device they reach and not by the link's
    // text.
    linkAt("serial/by-id/usb-Maker_A-if00", acm);
    ptyAt("ttyACM3");
    linkAt("serial/by-id/usb-Maker_C-if00", "../../ttyACM3");
    fileAt("serial/by-id/usb-Stale_File");
    // Made before ttyUSB2 and ttyUSB3 and expected after them: numbers are ordered by value, where
    // plain text order would put 10 first.
    ptyAt("ttyUSB10");
    ptyAt("ttyUSB2");
    ptyAt("ttyUSB3");
    fileAt("ttyUSB1");
    ptyAt("ttyACM1");
    ptyAt("ttyS1");
    ptyAt("ttyS10");
    ptyAt("ttyS5");
    fileAt("ttyS0");
    // A link to nothing must be passed over without failing the fill.
    linkAt("ttyS2", folder_ + "/gone");
    linkAt("ttyS3", "/dev/null");  // a character device that is no terminal
    // A terminal answers behind this name and the next, yet neither is listed: a kernel name has
    // to be its prefix followed by digits and nothing else.
    ptyAt("ttyS4x");
    ptyAt("ttyUSB");

    // ttyUSB0, ttyACM0 and ttyACM3 are absent because the by-id links already reach them. The
    // others get their numbers in one run across the three groups.
    const Lines order = {"COM1=serial/by-id/usb-Maker_A-if00",
                         "COM2=serial/by-id/usb-Maker_B-if00-port0",
                         "COM3=serial/by-id/usb-Maker_C-if00",
                         "COM4=ttyACM1",
                         "COM5=ttyUSB2",
                         "COM6=ttyUSB3",
                         "COM7=ttyUSB10",
                         "COM8=ttyS1",
                         "COM9=ttyS5",
                         "COM10=ttyS10"};
    EXPECT_EQ(shown(fill()), order);
    // The table reads back in the order it was filled, so COM10 stays last and does not sort next
    // to COM1.
    EXPECT_EQ(shown(readComTable(*store_)), order);
    EXPECT_EQ(comDevice(*store_, "com2"), path("serial/by-id/usb-Maker_B-if00-port0"))
        << "names compare as the registry compares them";
}

TEST_F(ComTableTest, ARestartKeepsEveryNameAndACableKeepsItsNameInAnotherSocket)
{
    ptyAt("ttyUSB0");
    linkAt("serial/by-id/usb-Cable_A", "../../ttyUSB0");
    ptyAt("ttyS0");
    ASSERT_EQ(shown(fill()), (Lines{"COM1=serial/by-id/usb-Cable_A", "COM2=ttyS0"}));
    // The second registry is opened on the same file before the assignment lets go of the first.
    store_ = std::make_shared<reg::Registry>(folder_ + "/registry.db");  // as a new daemon would
    EXPECT_TRUE(fill().empty()) << "a second start adds nothing";

    // Cable A moves to another socket (ttyUSB1); cable B takes ttyUSB0.
    ptyAt("ttyUSB1");
    // The entry holds the path of the by-id link, not the kernel name behind it, so COM1 follows
    // the cable to ttyUSB1 with no change to the table.
    linkAt("serial/by-id/usb-Cable_A", "../../ttyUSB1");
    ptyAt("ttyUSB0");
    linkAt("serial/by-id/usb-Cable_B", "../../ttyUSB0");
    // Only cable B is new: ttyUSB1 is reached through cable A's link, and COM1 and COM2 are taken,
    // which leaves COM3.
    EXPECT_EQ(shown(fill()), Lines{"COM3=serial/by-id/usb-Cable_B"});
    EXPECT_EQ(shown(readComTable(*store_)),
              (Lines{"COM1=serial/by-id/usb-Cable_A", "COM2=ttyS0", "COM3=serial/by-id/usb-Cable_B"}));
}

TEST_F(ComTableTest, EntriesPresentAreNeverChangedNorTheirNamesReused)
{
    reg::Key k = table();
    k.setString("COM1", path("ttyUSB0"));    // the user's; the device is unplugged
    k.setString("com2", "/somewhere/else");  // a name in another case is still taken
    k.setDword("COM4", 7);                   // no text: taken all the same
    ptyAt("ttyACM0");
    linkAt("serial/by-id/usb-Held", "../../ttyACM0");
    k.setString("COM9", path("ttyACM0"));  // reached through the link: no second name
    ptyAt("ttyS0");
    ptyAt("ttyS1");

    // New names fill the lowest gaps. 1, 2 and 4 are taken, so ttyS0 gets COM3 and ttyS1 gets
    // COM5. ttyACM0 gets nothing new because COM9 already names it.
    EXPECT_EQ(shown(fill()), (Lines{"COM3=ttyS0", "COM5=ttyS1"}));
    // Entries come back in the order they were written, the hand-made ones first, with their own
    // spelling. The number under COM4 shows as an empty device.
    EXPECT_EQ(shown(readComTable(*store_)),
              (Lines{"COM1=ttyUSB0", "com2=/somewhere/else", "COM4=", "COM9=ttyACM0", "COM3=ttyS0", "COM5=ttyS1"}));
    // The fill must leave the value's type alone as well as its content.
    uint32_t four = 0;
    EXPECT_EQ(k.queryDword("COM4", four), reg::ERROR_SUCCESS);
    EXPECT_EQ(four, 7u);
}

TEST_F(ComTableTest, AReadOnlyRegistryIsReportedAndLeftAlone)
{
    table();
    // The writable store is released before the same file is opened read-only.
    store_.reset();
    reg::Registry readOnly(folder_ + "/registry.db", reg::Registry::Mode::ReadOnly);
    ptyAt("ttyUSB0");
    std::vector<ComEntry> added;
    std::string why;
    EXPECT_FALSE(fillComTable(readOnly, root_, &added, &why));
    EXPECT_NE(why.find("COM name table"), std::string::npos) << why;
    EXPECT_TRUE(added.empty());
    // The key exists by now, so an empty result shows that the refused fill left no entry behind.
    EXPECT_TRUE(readComTable(readOnly).empty());
}

TEST_F(ComTableTest, WhatAnswersAsASerialPort)
{
    const std::string pty = ptyAt("ttyS0");
    fileAt("plain");
    fs::create_directory(path("dir"));
    struct Case {
        std::string path;
        bool answers;
    };
    // The pty is asked about directly and through a link, and both must answer. /dev/null shows
    // that being a character device is not enough, and a missing path is a plain no.
    const Case cases[] = {
        {pty, true},          {path("ttyS0"), true},    {path("plain"), false},
        {path("dir"), false}, {path("missing"), false}, {"/dev/null", false},
    };
    for (const Case& c : cases) EXPECT_EQ(answersAsSerialPort(c.path), c.answers) << c.path;
}

TEST_F(ComTableTest, PortDeviceOverridesTheTableAndANameWithoutEntryKeepsTheOldDefault)
{
    reg::Key k = table();
    k.setString("COM1", path("serial/by-id/usb-Cable"));
    k.setDword("COM3", 1);
    k.setString("COM4", "");
    struct Case {
        bool installed;
        uint32_t portName;
        std::string portDevice, expected;
    };
    // The first row has an entry for COM1 in the store but no table installed, so the default path
    // wins. The third shows PortDevice going ahead of an entry that exists.
    const Case cases[] = {
        {false, 0, "", "/dev/ttyS0"},
        {true, 0, "", path("serial/by-id/usb-Cable")},
        {true, 0, "/dev/pts/9", "/dev/pts/9"},
        {true, 1, "", "/dev/ttyS1"},
        {true, 2, "", "/dev/ttyS2"},  // COM3 is no text
        {true, 3, "", "/dev/ttyS3"},  // COM4 is empty
        {true, 0xFFFFFFFF, "", "/dev/ttyS4294967295"},
    };
    for (const Case& c : cases) {
        // Set anew for each row, so no row depends on what the one before it installed.
        useComTable(c.installed ? store_ : nullptr);
        EXPECT_EQ(devicePathFor(c.portName, c.portDevice), c.expected)
            << "PortName " << c.portName << " installed " << c.installed;
    }
    // The name is the index plus one, worked out in more than 32 bits: 4294967295 gives
    // COM4294967296 and does not wrap to COM0.
    EXPECT_EQ(comName(0xFFFFFFFF), "COM4294967296");
}

TEST_F(ComTableTest, AnEntryOnAPlainFileOrNothingIsRefusedWithItsPath)
{
    fileAt("ttyUSB0");
    reg::Key k = table();
    k.setString("COM1", path("ttyUSB0"));
    k.setString("COM2", path("ttyUSB9"));
    useComTable(store_);
    struct Case {
        uint32_t portName;
        std::string device, why;
    };
    const Case cases[] = {
        {0, path("ttyUSB0"), "not a terminal"},
        {1, path("ttyUSB9"), "cannot open"},
    };
    for (const Case& c : cases) {
        // devicePathFor() hands out the path without looking at the device, so it returns both
        // entries as they stand. The refusal comes from open(): the plain file fails the terminal
        // check, the missing one fails to open at all.
        const std::string device = devicePathFor(c.portName, "");
        EXPECT_EQ(device, c.device);
        TermiosPort port;
        std::string why;
        EXPECT_FALSE(port.open(device, LineSettings{}, &why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_NE(why.find(c.device), std::string::npos) << why;
    }
}

TEST(DeviceRoot, EnvironmentOrDev)
{
    struct Case {
        const char* value;
        std::string root;
    };
    // Unset and empty both mean the default. A trailing slash is cut off, except where the slash
    // is the whole path.
    const Case cases[] = {{nullptr, "/dev"}, {"", "/dev"}, {"/tmp/x/", "/tmp/x"}, {"/", "/"}};
    for (const Case& c : cases) {
        if (c.value) setenv("MZ_DEV_ROOT", c.value, 1);
        else unsetenv("MZ_DEV_ROOT");
        EXPECT_EQ(deviceRoot(), c.root) << (c.value ? c.value : "(unset)");
    }
    // The environment belongs to the process, so the variable must not stay set for later tests.
    unsetenv("MZ_DEV_ROOT");
}

}  // namespace
