// The registry catalogue: ids to keys, names and types, the driver it resolves against, and
// the buffers it fills.
#include <gtest/gtest.h>

#include "drvmanager/VYREDriverRegister.h"
#include "drvmanager/tests/Fakes.h"

using namespace vyre;
using namespace vyretest;

namespace {

// Seeds one service, DFRRLK, with a name, a count of 3, one open name and a title, plus the
// manager's language, and selects that service by name. Each test starts from these values and may
// overwrite them.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        object_ = new VYREDriverRegister(module_);
        // The object counts its references: this one is given back in TearDown, while the registry
        // and module members still exist.
        object_->AddRef();
        reg::Key com = registry_.create(comObjectKey("DFRRLK"));
        com.setString("Name", "FERROLINK");
        com.setDword("OpenNameCount", 3);
        com.setString("OpenName1", "FRRLK01");
        registry_.create(versionKey("DFRRLK")).setString("Title", "Ferrolink Protocol Driver");
        registry_.create(std::string(kMakerKey) + "\\DriverManager").setDword("Language", 0x0409);
        object_->SetServiceName("DFRRLK");
    }
    void TearDown() override { object_->Release(); }

    std::string text(uint16_t id, int length = 255, com::HRESULT* hr = nullptr)
    {
        char buffer[256];
        // The fill leaves no zero byte, so the string read back ends where the call put its
        // terminator.
        std::memset(buffer, 'x', sizeof buffer);
        const com::HRESULT r = object_->GetStringValue(id, buffer, length);
        if (hr) *hr = r;
        // The marker keeps a failed read apart from a stored empty text.
        return com::SUCCEEDED(r) ? std::string(buffer) : std::string("<failed>");
    }

    OwnRegistry registry_;
    com::Module module_;
    VYREDriverRegister* object_ = nullptr;
};

TEST(CatalogueTable, IdsNameTheirValuesAndKeys)
{
    // The ids carry their key and type in the high bits, as the rows and the reads below show:
    // 0x2000 is the COMObject key, 0x4000 CurrentVersion and 0x8000 the manager's key, while
    // 0x0400 marks a text and 0x0800 a number. 0x2402 has valid bits and still names nothing, so
    // the bits alone do not make an id.
    struct Row {
        uint16_t id;
        const char* name;  // null: not in the catalogue
        const char* path;  // for the service "DFRRLK"
    } rows[] = {
        {0x8804, "Language", "Software\\Korvanta Rorovaduvu\\DriverManager"},
        {0x2401, "CLSID", "Software\\Korvanta Rorovaduvu\\DFRRLK\\CurrentVersion\\COMObject"},
        {0x2406, "Name", "Software\\Korvanta Rorovaduvu\\DFRRLK\\CurrentVersion\\COMObject"},
        {0x2408, "OpenName1", nullptr},
        {0x2410, "OpenName9", nullptr},
        {0x2411, "UninstallMessage", nullptr},
        {0x4407, "Copyright", "Software\\Korvanta Rorovaduvu\\DFRRLK\\CurrentVersion"},
        {0x2402, nullptr, nullptr},
        {0x2412, nullptr, nullptr},
        {0x0000, nullptr, nullptr},
        {0x0401, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const char* name = findValueName(r.id);
        if (!r.name) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, r.name);
        }
        // A null path only skips this check, whereas a null name is itself the expected result.
        if (r.path) {
            EXPECT_EQ(buildKeyPath(r.id, "DFRRLK"), r.path);
        }
    }
    EXPECT_EQ(buildKeyPath(0x2406, ""), "") << "a service key needs a service";
    EXPECT_EQ(buildKeyPath(0x8804, ""), "Software\\Korvanta Rorovaduvu\\DriverManager");
    EXPECT_EQ(buildKeyPath(0x0401, "DFRRLK"), "") << "no key bits";
}

TEST_F(Catalogue, ReadsByTheIdsType)
{
    ULONG n = 0;
    EXPECT_EQ(object_->GetDWORDValue(0x2406, &n), com::E_INVALIDARG) << "Name is a text id";
    EXPECT_EQ(object_->GetDWORDValue(0x2807, &n), com::S_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(text(0x2807), "3") << "a number read as text is its decimal form";
    EXPECT_EQ(text(0x2406), "FERROLINK");
    EXPECT_EQ(text(0x2402), "<failed>") << "no such id";
    EXPECT_EQ(text(0x2403), "<failed>") << "absent value";
}

TEST_F(Catalogue, TheStoredTypeMustBeTheIdsType)
{
    reg::Key com = registry_.create(comObjectKey("DFRRLK"));
    // Both seeded values are replaced by the opposite type: the text by a number, the number by a
    // text. Neither is converted on reading, although "4" would parse.
    com.setDword("Name", 7);
    com.setString("OpenNameCount", "4");
    ULONG n = 99;
    EXPECT_EQ(text(0x2406), "<failed>");
    EXPECT_EQ(object_->GetDWORDValue(0x2807, &n), com::E_INVALIDARG);
    // A failed read leaves the caller's variable alone.
    EXPECT_EQ(n, 99u);
    EXPECT_EQ(text(0x2807), "<failed>");
}

TEST_F(Catalogue, BufferLengths)
{
    struct Row {
        int length;
        bool ok;
        std::string expected;  // the buffer's text, or "x..." left as it was
    } rows[] = {
        {255, true, "FERROLINK"}, {10, true, "FERROLINK"}, {4, true, "FER"}, {1, true, ""},
        {0, false, ""},           {-1, false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.length);
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        const com::HRESULT hr = object_->GetStringValue(0x2406, buffer, r.length);
        EXPECT_EQ(com::SUCCEEDED(hr), r.ok);
        if (r.ok) EXPECT_EQ(std::string(buffer), r.expected);
        else EXPECT_EQ(buffer[0], 'x') << "nothing written";
    }
    char b[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(object_->GetStringValue(0x2406, nullptr, 10), com::E_INVALIDARG);
    EXPECT_EQ(object_->GetStringValue(0x2402, b, 4), com::E_INVALIDARG);
    EXPECT_EQ(b[0], 'x');
}

TEST_F(Catalogue, TextsLongerThanTheReadRoomFail)
{
    reg::Key com = registry_.create(comObjectKey("DFRRLK"));
    // 254 characters and a terminator make 255 and fit. One more character fails outright instead
    // of being cut, so this limit belongs to the read itself and not to the caller's buffer, which
    // would only shorten the text.
    com.setString("InstallPath", std::string(254, 'a'));
    EXPECT_EQ(text(0x2403).size(), 254u);
    com.setString("InstallPath", std::string(255, 'a'));
    EXPECT_EQ(text(0x2403), "<failed>");
}

TEST_F(Catalogue, Writes)
{
    struct Row {
        uint16_t id;
        const char* value;
        std::string readBack;
    } rows[] = {
        {0x2807, "12abc", "12"},    {0x2807, "abc", "0"}, {0x2807, "-5", "-5"},
        {0x2406, "Other", "Other"}, {0x4402, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        ASSERT_EQ(object_->SetStringValue(r.id, r.value), com::S_OK);
        EXPECT_EQ(text(r.id), r.readBack);
    }
    reg::Key com;
    // Opened directly, past the object, to see the type that was really stored.
    ASSERT_EQ(reg::openKey(reg::HKEY_LOCAL_MACHINE, comObjectKey("DFRRLK"), reg::KEY_READ, com), 0);
    uint32_t stored = 0;
    object_->SetStringValue(0x2807, "12abc");
    EXPECT_EQ(com.queryDword("OpenNameCount", stored), 0) << "a number id stores a number";
    EXPECT_EQ(stored, 12u);
    EXPECT_EQ(object_->SetDWORDValue(0x2406, 1), com::E_INVALIDARG);
    EXPECT_EQ(object_->SetStringValue(0x2402, "x"), com::E_INVALIDARG);
    // The fixture stores nothing for this id, so the write has to create the value.
    EXPECT_EQ(object_->SetDWORDValue(0x4803, 9), com::S_OK);
    ULONG n = 0;
    EXPECT_EQ(object_->GetDWORDValue(0x4803, &n), com::S_OK);
    EXPECT_EQ(n, 9u);
}

TEST_F(Catalogue, TheServiceComesFromTheNameOrTheDriver)
{
    object_->SetServiceName("");
    EXPECT_EQ(text(0x4402), "<failed>") << "no service";
    ULONG lang = 0;
    EXPECT_EQ(object_->GetDWORDValue(0x8804, &lang), com::S_OK) << "the manager's key needs none";
    EXPECT_EQ(lang, 0x0409u);

    FakeDriver driver;
    driver.service = "DFRRLK";
    ASSERT_EQ(object_->SetCurrentDriver(&driver), com::S_OK);
    // The fake starts with one reference, so two means that the object added its own.
    EXPECT_EQ(driver.refs, 2u) << "the current driver is held";
    EXPECT_EQ(text(0x4402), "Ferrolink Protocol Driver");
    driver.service = "OTHER";
    EXPECT_EQ(text(0x4402), "<failed>") << "the driver is asked at each call";

    // The driver still answers OTHER here, so a successful read can only come from the explicit
    // name.
    object_->SetServiceName("dfrrlk");
    EXPECT_EQ(text(0x2406), "FERROLINK") << "an explicit name wins; names ignore case";
    ASSERT_EQ(object_->SetCurrentDriver(nullptr), com::S_OK);
    EXPECT_EQ(driver.refs, 1u);
    // Selecting no driver also drops the explicit name set above; otherwise this read would
    // succeed.
    EXPECT_EQ(text(0x2406), "<failed>") << "no driver selected: the service keys fail";
    object_->SetCurrentDriver(&driver);
    object_->SetServiceName(nullptr);
    // The driver is a local and is gone before TearDown releases the object, so no reference to it
    // may remain.
    EXPECT_EQ(driver.refs, 1u) << "an empty name lets the driver go";
}

}  // namespace
