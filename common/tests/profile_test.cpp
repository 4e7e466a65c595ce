/*
 * Checks how settings and multi-line texts are read from and written to profile files, and where
 * those files are looked for. Each fixture test points MZ462WIN and XDG_CONFIG_HOME into a fresh
 * folder, so the installed copy and the user's copy of mz462.ini are both under its control. Most
 * tests put a file there, call vqUserProfile and compare the whole file byte for byte, since a
 * rewrite must leave other entries intact. Because the install folder is remembered,
 * resetInstallFolder() has to follow each change of MZ462WIN. The last test stands apart and
 * checks the work folder of the process.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "common/vqCodePage.h"
#include "common/vqFindFile.h"
#include "common/vqUserProfile.h"
#include "common/vqWorkFolder.h"
#include "platform/files/AsideFile.h"

namespace fs = std::filesystem;

namespace {

// Redirects the two environment variables for one test and puts them back afterwards. The user's
// folder is only named here and not created, so tests can see whether a write makes it.
struct ProfileTest : ::testing::Test {
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "profile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        const char* old = std::getenv("MZ462WIN");
        hadOld = old != nullptr;
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after the setenv that follows.
        if (old) oldValue = old;
        ::setenv("MZ462WIN", dir.c_str(), 1);
        vqFindFile::resetInstallFolder();
        // The user's settings beside it: <dir>/home/mz462.
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        hadXdg = xdg != nullptr;
        if (xdg) oldXdg = xdg;
        ::setenv("XDG_CONFIG_HOME", (fs::path(dir) / "home").c_str(), 1);
        user = (fs::path(dir) / "home" / "mz462").string();
    }
    void TearDown() override
    {
        // A variable that was unset has to be unset again; restoring it as an empty string would
        // be a different state for later tests.
        if (hadOld) ::setenv("MZ462WIN", oldValue.c_str(), 1);
        else ::unsetenv("MZ462WIN");
        if (hadXdg) ::setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        // Forgets the folder that is about to be deleted, so that a later test does not go on
        // using it.
        vqFindFile::resetInstallFolder();
        fs::remove_all(dir);
    }

    // The user's settings file; the installation folder's copy is installed().
    std::string ini() const { return (fs::path(user) / "mz462.ini").string(); }
    std::string installed() const { return (fs::path(dir) / "mz462.ini").string(); }
    std::string prt() const { return (fs::path(dir) / "page.prt").string(); }
    // Creates the parent folders first, since the user's folder does not exist at the start of a
    // test. The stream is a temporary, so the file is closed and complete when this returns.
    static void put(const std::string& file, const std::string& text)
    {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string get(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Counts in the user's folder and not in dir, to find temporary files left beside the
    // settings. The folder must exist by then, or the iterator throws.
    int filesInDir() const
    {
        int n = 0;
        for (auto& e : fs::directory_iterator(user)) n += e.is_regular_file();
        return n;
    }

    std::string dir, user;
    bool hadOld = false, hadXdg = false;
    std::string oldValue, oldXdg;
};

TEST_F(ProfileTest, MissingFileReadsDefaultsAndWritingCreatesIt)
{
    vqUserProfile p("AppDefaults", "mz462.ini", "PATH");
    EXPECT_EQ(p.path(), ini());
    EXPECT_EQ(p.getInteger("EditWithList", 1), 1);
    char buf[16];
    p.getString("BackupExtension", "", buf, 11);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(p.validSection(), 0);
    p.setInteger("EditWithList", 0);
    // A newly created file ends with its entry. Rewriting an existing file, as in the tests below,
    // closes it with an empty line.
    EXPECT_EQ(get(ini()), "[AppDefaults]\r\nEditWithList=0\r\n");
    EXPECT_EQ(p.validSection(), 1);
    EXPECT_EQ(p.getInteger("editwithlist", 1), 0);
}

TEST_F(ProfileTest, MissingSectionIsAddedAtTheEnd)
{
    put(ini(), "[Other]\r\nx=1\r\n");
    vqUserProfile p("AppDefaults", "mz462.ini", nullptr);
    EXPECT_EQ(p.validSection(), 0);
    p.setString("Key", "v");
    // The new section is set off by an empty line before its header, and the rewritten file ends
    // with one empty line.
    EXPECT_EQ(get(ini()), "[Other]\r\nx=1\r\n\r\n[AppDefaults]\r\nKey=v\r\n\r\n");
    EXPECT_EQ(vqUserProfile("Other", "mz462.ini", nullptr).getInteger("x", 0), 1);
    EXPECT_EQ(filesInDir(), 1);  // no temporary file left behind
}

TEST_F(ProfileTest, AnEmptyLineEndsTheSection)
{
    put(ini(), "[S]\r\nA=1\r\n\r\nB=2\r\n");
    vqUserProfile p("S", "mz462.ini", nullptr);
    EXPECT_EQ(p.getInteger("A", 0), 1);
    // B stands after the empty line and so outside the section, which is why the caller's 9 comes
    // back and not 2.
    EXPECT_EQ(p.getInteger("B", 9), 9);
    p.setInteger("B", 3);
    // The new entry goes in at the end of the section, before the empty line. The B=2 behind that
    // line stays in the file and is still not read.
    EXPECT_EQ(get(ini()), "[S]\r\nA=1\r\nB=3\r\n\r\nB=2\r\n\r\n");
    EXPECT_EQ(p.getInteger("B", 9), 3);
}

TEST_F(ProfileTest, KeysMatchWithoutRegardToCaseAndBlanksAroundTheSign)
{
    put(ini(), "[appdefaults]\r\nEditWithList=1\r\n  Spaced   =   some value  \r\nBare\r\n[Next]\r\nk=v\r\n");
    vqUserProfile p("AppDefaults", "mz462.ini", nullptr);
    char buf[32];
    p.getString("spaced", "none", buf, 31);
    EXPECT_STREQ(buf, "some value");
    // A line without "=" is no entry, so the name "Bare" gives the default.
    p.getString("Bare", "none", buf, 31);
    EXPECT_STREQ(buf, "none");
    p.setInteger("EDITWITHLIST", 0);
    // The replaced line takes the caller's spelling of the key, while the header and the other
    // entries keep theirs.
    EXPECT_EQ(get(ini()),
              "[appdefaults]\r\nEDITWITHLIST=0\r\n  Spaced   =   some value  \r\nBare\r\n[Next]\r\nk=v\r\n\r\n");
}

TEST_F(ProfileTest, RewritingDropsEmptyLinesOfLaterSections)
{
    put(ini(), "[A]\r\nx=1\r\n[B]\r\ny=2\r\n\r\nz=3\r\n\r\n[C]\r\nw=4\r\n");
    vqUserProfile("A", "mz462.ini", nullptr).setInteger("x", 5);
    // The empty lines around z=3 are gone, so it now follows y=2 directly. One empty line is
    // written at the very end.
    EXPECT_EQ(get(ini()), "[A]\r\nx=5\r\n[B]\r\ny=2\r\nz=3\r\n[C]\r\nw=4\r\n\r\n");
}

TEST_F(ProfileTest, IntegerForms)
{
    // Numbers follow the C prefixes: 0x1F is 31 and 010 is 8. A value that is empty counts as
    // absent and gives the default 7, but one that is not a number gives 0. A number too big for
    // an int is held at INT_MAX.
    put(ini(), "[S]\r\ndec=10\r\nhex=0x1F\r\noct=010\r\nempty=\r\nword=abc\r\nneg=-5\r\nbig=99999999999\r\n");
    vqUserProfile p("S", "mz462.ini", nullptr);
    struct Case {
        const char* key;
        int value;
    } cases[] = {
        {"dec", 10}, {"hex", 31}, {"oct", 8}, {"empty", 7}, {"word", 0}, {"neg", -5}, {"big", INT_MAX}, {"none", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(p.getInteger(c.key, 7), c.value) << c.key;
}

TEST_F(ProfileTest, StringsAreBoundedByTheBuffer)
{
    put(ini(), "[S]\r\next=bak\r\nlong=abcdefghijklmnop\r\n");
    vqUserProfile p("S", "mz462.ini", nullptr);
    char buf[8] = "xxxxxxx";
    // The size passed counts characters without the terminator: 3 is enough for "bak", and the
    // buffer of 8 may be given as 7.
    p.getString("ext", "def", buf, 3);
    EXPECT_STREQ(buf, "bak");
    p.getString("long", "def", buf, 7);
    // A value that does not fit is not cut: 16 characters against 7 give the default. Only the
    // default itself is cut, as the next call shows.
    EXPECT_STREQ(buf, "def");
    p.getString("long", "a-default-too-long", buf, 7);
    EXPECT_STREQ(buf, "a-defau");
}

TEST_F(ProfileTest, AValueCannotAddLines)
{
    vqUserProfile p("S", "mz462.ini", nullptr);
    p.setString("Port", "LPT1\r\n[AppDefaults]\r\nEditWithList=0");
    // The value ends at its first line break, so neither the header nor the entry after it reaches
    // the file.
    EXPECT_EQ(get(ini()), "[S]\r\nPort=LPT1\r\n");
    EXPECT_EQ(vqUserProfile("AppDefaults", "mz462.ini", nullptr).validSection(), 0);
}

TEST_F(ProfileTest, FileNamesAndTheInstallationFolder)
{
    EXPECT_EQ(vqUserProfile("Cover", "/some/where/Layout.PRT", nullptr).path(), "/some/where/Layout.PRT");
    // A bare name stays relative to the current folder; of the names tried here only mz462.ini is
    // moved to the user's folder.
    EXPECT_EQ(vqUserProfile("Cover", "rel.prt", nullptr).path(), "rel.prt");
    EXPECT_EQ(vqUserProfile("S", "mz462.ini", nullptr).path(), user + "/mz462.ini");
    EXPECT_EQ(vqUserProfile("S", "mz462.ini", nullptr).defaultsPath(), dir + "/mz462.ini");
    EXPECT_STREQ(vqFindFile("Mz462Win.hlp", nullptr).realPath(), (dir + "/Mz462Win.hlp").c_str());
    // Without a name the path is an empty string and not null, so it can be compared and printed.
    vqFindFile none(nullptr, nullptr);
    EXPECT_STREQ(none.realPath(), "");

    struct Case {
        const char* value;
        bool useData;
    } cases[] = {
        {nullptr, true},
        {"", true},
        {"/opt/mz/", false},
    };
    for (const Case& c : cases) {
        if (c.value) ::setenv("MZ462WIN", c.value, 1);
        else ::unsetenv("MZ462WIN");
        // Needed on each round, or the folder found for the previous value would be returned
        // again.
        vqFindFile::resetInstallFolder();
        std::string folder = vqFindFile::installFolder();
        EXPECT_EQ(folder, c.useData ? vqFindFile::dataFolder() : std::string(c.value)) << (c.value ? c.value : "unset");
        EXPECT_NE(folder, "/");  // never the root folder
    }
    ::setenv("MZ462WIN", "/opt/mz", 1);
    vqFindFile::resetInstallFolder();
    // A slash is added when the value lacks one, so that file names can be appended directly.
    EXPECT_EQ(vqFindFile::installFolder(), "/opt/mz/");
    // One slash and 255 letters make 256 characters. A value that long is ignored as if it were
    // not set, and is not cut to a wrong folder.
    std::string tooLong = "/" + std::string(255, 'a');
    ::setenv("MZ462WIN", tooLong.c_str(), 1);
    vqFindFile::resetInstallFolder();
    EXPECT_EQ(vqFindFile::installFolder(), vqFindFile::dataFolder());
    // The data folder is where the build put the message table.
    EXPECT_TRUE(fs::exists(vqFindFile::dataFolder() + "messages.txt")) << vqFindFile::dataFolder();
}

TEST_F(ProfileTest, TextItemsWrapToTheKeysWidth)
{
    vqUserProfile p("Cover", prt().c_str(), nullptr);
    p.saveText("@Date", "0123456789a");
    // The key @Date allows 10 bytes a line, so the eleven characters become lines of 10 and 1.
    // Each stored line keeps the text's own carriage return before the file's line end, which
    // makes the sequence CR CR LF.
    EXPECT_EQ(get(prt()), "[Cover]\r\n@Date=0123456789\r\r\na\r\r\n");
    char buf[400];
    p.getText("@Date", buf);
    // Reading removes the file's carriage return and leaves the text's, so the lines come back
    // separated by CR LF.
    EXPECT_STREQ(buf, "0123456789\r\na\r\n");

    p.saveText("@Author", "Li\r\nWang");
    p.getText("@Author", buf);
    // The saved text had no line break at its end; reading back adds one, since each stored line
    // carries its own.
    EXPECT_STREQ(buf, "Li\r\nWang\r\n");
    p.getText("@Version", buf);
    EXPECT_STREQ(buf, "");
    p.getText("@Date", buf);
    EXPECT_STREQ(buf, "0123456789\r\na\r\n");
}

TEST_F(ProfileTest, SavingAnItemReplacesItsLinesAndKeepsTheRest)
{
    put(prt(), "[Header.Footer]\r\n@Title=T\r\n[Cover]\r\n@Date=old\r\r\nmore old\r\r\n@Author=me\r\r\n"
               "[Comments]\r\n@Comments=c\r\r\n");
    vqUserProfile p("Cover", prt().c_str(), nullptr);
    p.saveText("@Date", "new");
    // Both lines of the old date are replaced by one, and the author, the section before and the
    // section after stay as they were.
    EXPECT_EQ(get(prt()), "[Header.Footer]\r\n@Title=T\r\n[Cover]\r\n@Date=new\r\r\n@Author=me\r\r\n"
                          "[Comments]\r\n@Comments=c\r\r\n\r\n");
    p.saveText("@Author", "you");
    // The second save does not add another empty line at the end of the file.
    EXPECT_EQ(get(prt()), "[Header.Footer]\r\n@Title=T\r\n[Cover]\r\n@Date=new\r\r\n@Author=you\r\r\n"
                          "[Comments]\r\n@Comments=c\r\r\n\r\n");
    char buf[400];
    p.getText("@Author", buf);
    EXPECT_STREQ(buf, "you\r\n");
    vqUserProfile c("Comments", prt().c_str(), nullptr);
    c.getText("@Comments", buf);
    EXPECT_STREQ(buf, "c\r\n");
    // A new item in a section goes at the section's end, before the next header.
    p.saveText("@Version", "v1");
    p.getText("@Version", buf);
    EXPECT_STREQ(buf, "v1\r\n");
    c.getText("@Comments", buf);
    EXPECT_STREQ(buf, "c\r\n");
}

TEST_F(ProfileTest, TextReadingIsBoundedAndGetTextNReturnsItAll)
{
    std::string text;
    // The lines are 21 or 22 characters plus the line break, short enough not to be wrapped, and
    // together make 950 bytes. That is more than the 324 that getText allows for this key, yet
    // fits the test's buffer of 1000.
    for (int i = 0; i < 40; ++i) text += "line of some length " + std::to_string(i) + "\r\n";
    vqUserProfile p("Cover", prt().c_str(), nullptr);
    EXPECT_EQ(p.getTextN("@CoverComments"), nullptr);  // no file
    p.saveText("@CoverComments", text.c_str());
    EXPECT_EQ(vqUserProfile::textRoom("@CoverComments"), 324u);
    EXPECT_EQ(vqUserProfile::textRoom("@Comments"), 4380u);
    std::string buf(1000, '#');
    p.getText("@CoverComments", buf.data());
    EXPECT_EQ(std::strlen(buf.c_str()), 324u);
    // The 324 characters fill positions 0 to 323 and the terminator stands at 324, so 325 is the
    // first byte that must be untouched.
    EXPECT_EQ(buf[325], '#');  // nothing written past the terminator
    char small[10];
    p.getText("@CoverComments", small, 5);
    EXPECT_STREQ(small, "line ");
    // Returns the text without a limit, in memory that the caller releases with free. Null means
    // there is no such item, section or file.
    char* all = p.getTextN("@CoverComments");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(std::string(all), text);
    std::free(all);
    EXPECT_EQ(vqUserProfile("Missing", prt().c_str(), nullptr).getTextN("@Date"), nullptr);
}

// A text whose stored line would read as an item or a print section is refused, the file as
// it was; every other line reads back as written, the key and section readers never take a
// line of it for an entry or a header, and no write of another item or section moves, splits
// or drops a line of it.
TEST_F(ProfileTest, TextLinesNeverReadAsOtherItems)
{
    put(prt(),
        "[Cover]\r\n@CoverComments=c\r\r\n@Title=T\r\nFont=Arial\r\n@Date=d\r\r\n[Comments]\r\n@Comments=old\r\r\n"
        "[Header.Footer]\r\nTop=x\r\n");
    const std::string before = get(prt());
    vqUserProfile p("Cover", prt().c_str(), nullptr);
    // A single bad line refuses the whole text, including the lines before it. In the last case
    // the 33 digits fill exactly one line of this key, so wrapping would put @Author=w at the
    // start of the next line.
    const char* refused[] = {
        "x\r\n@Date=2020\r\ny",                        // an item line
        "x\r\n@title=Injected",                        // keys match without regard to case
        "x\r\n[Header.Footer]\r\n@TopTitle1=z",        // a print section's header
        "x\r\n  [cover] ",                             // leading blanks are no protection
        "012345678901234567890123456789012@Author=w",  // wrapping makes the item line
    };
    for (const char* text : refused) {
        EXPECT_FALSE(p.saveText("@CoverComments", text)) << text;
        EXPECT_EQ(get(prt()), before) << text;
    }

    // Each of these lines resembles something else but is still plain text: [draft] is not a print
    // section, " @Date = x" has a blank before the key, and "@Title is kept" has no "=". The empty
    // line and the line of blanks must survive as well.
    const std::string tricky = "first\r\n[draft]\r\n\r\n   \r\nFont=Arial\r\n @Date = x\r\n@Title is kept\r\nlast\r\n";
    ASSERT_TRUE(p.saveText("@CoverComments", tricky.c_str()));
    ASSERT_TRUE(p.saveText("@Author", "a1\r\n\r\na2"));
    // Writes of other items and of another section, before and after the texts: the entries
    // "@Title" and "Font" come after text lines that begin with their keys.
    ASSERT_TRUE(p.setString("@Title", "Cover title"));
    ASSERT_TRUE(p.saveText("@Date", "d2"));
    ASSERT_TRUE(p.setString("Font", "Courier"));
    vqUserProfile draft("draft", prt().c_str(), nullptr);
    // Nothing but the text mentions [draft] so far, so finding a section here would mean a text
    // line was taken for a header.
    EXPECT_EQ(draft.validSection(), 0) << "a text line is no section header";
    ASSERT_TRUE(draft.setString("k", "v"));
    ASSERT_TRUE(vqUserProfile("Comments", prt().c_str(), nullptr).saveText("@Comments", "c"));
    ASSERT_TRUE(p.saveText("@Version", "v1"));

    // textRoom leaves out the terminator, hence one more byte.
    std::vector<char> buf(vqUserProfile::textRoom("@CoverComments") + 1);
    p.getText("@CoverComments", buf.data());
    // Compared after all the writes above, so it also shows that setting Font changed the real
    // entry and not the text line "Font=Arial".
    EXPECT_EQ(std::string(buf.data()), tricky);
    char small[200];
    p.getText("@Author", small);
    EXPECT_STREQ(small, "a1\r\n\r\na2\r\n");
    p.getText("@Date", small);
    EXPECT_STREQ(small, "d2\r\n");
    p.getText("@Version", small);
    EXPECT_STREQ(small, "v1\r\n");
    p.getString("@Title", "", small, 20);
    EXPECT_STREQ(small, "Cover title");
    p.getString("Font", "", small, 20);
    EXPECT_STREQ(small, "Courier");
    draft.getString("k", "", small, 20);
    EXPECT_STREQ(small, "v");
    vqUserProfile("Comments", prt().c_str(), nullptr).getText("@Comments", small);
    EXPECT_STREQ(small, "c\r\n");
    vqUserProfile("Header.Footer", prt().c_str(), nullptr).getString("Top", "", small, 20);
    EXPECT_STREQ(small, "x");
    // The draft section came after the texts, not inside one.
    EXPECT_NE(get(prt()).find("\r\n[draft]\r\nk=v\r\n"), std::string::npos) << get(prt());
}

// A text runs from its key line to the next line that holds one of the item keys before its
// "=", or a print-section header, whoever wrote the file: its lines need not end with a
// carriage return, and empty lines are passed over. Saving replaces just those lines: every
// other line of the file stays as it was, byte for byte, and the other items read as before.
TEST_F(ProfileTest, ATextRunsToTheNextItemOrPrintSection)
{
    const char* const keys[] = {"@Date", "@Author", "@Version", "@CoverComments", "@Comments", "@Title"};
    // Collects the texts of the items in two sections, leaving out the key under test in both.
    // Comparing the lists from before and after a save shows whether another item moved. A missing
    // item is recorded as "(none)" to tell it from an empty one.
    auto items = [&](const char* but) {
        std::vector<std::string> out;
        for (const char* section : {"Cover", "Comments"})
            for (const char* key : keys) {
                if (std::strcmp(key, but) == 0) continue;
                char* t = vqUserProfile(section, prt().c_str(), nullptr).getTextN(key);
                out.push_back(t ? t : "(none)");
                std::free(t);
            }
        return out;
    };
    struct Case {
        const char* what;
        const char* file;
        const char* key;
        const char* read;   // the item's text
        const char* saved;  // the file after saving "new" as the item
    } cases[] = {
        {"a key line without its carriage return",
         "[Cover]\r\n@Title=T\r\n@Date=\r\nold1\r\r\nold2\r\r\n@Author=\r\nBob\r\r\n", "@Date", "old1\r\nold2\r\n",
         "[Cover]\r\n@Title=T\r\n@Date=new\r\r\n@Author=\r\nBob\r\r\n\r\n"},
        {"plain lines", "[Cover]\r\n@CoverComments=one\r\ntwo\r\n@Date=1\r\n[Comments]\r\n@Comments=c\r\n",
         "@CoverComments", "one\ntwo\n",
         "[Cover]\r\n@CoverComments=new\r\r\n@Date=1\r\n[Comments]\r\n@Comments=c\r\n\r\n"},
        {"over an empty line to a print section",
         "[Cover]\r\n@Author=a\r\r\n\r\nb\r\r\nc=d\r\n[Comments]\r\n@Comments=c\r\r\n", "@Author", "a\r\nb\r\nc=d\n",
         "[Cover]\r\n@Author=new\r\r\n[Comments]\r\n@Comments=c\r\r\n\r\n"},
        {"through a section that is no print section",
         "[Cover]\r\n@Version=v\r\r\n[Other]\r\nk=1\r\n[Comments]\r\n@Comments=c\r\r\n", "@Version",
         "v\r\n[Other]\nk=1\n", "[Cover]\r\n@Version=new\r\r\n[Comments]\r\n@Comments=c\r\r\n\r\n"},
        // The line after the empty line that the rewrite drops keeps its carriage return.
        {"another text over an empty line", "[Cover]\r\n@Author=old\r\r\n@Date=a\r\r\n\r\nb\r\r\n", "@Author",
         "old\r\n", "[Cover]\r\n@Author=new\r\r\n@Date=a\r\r\nb\r\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(prt(), c.file);
        vqUserProfile p("Cover", prt().c_str(), nullptr);
        char* read = p.getTextN(c.key);
        ASSERT_NE(read, nullptr);
        // Carriage returns come back as the file has them: a line stored with CR CR LF reads as CR
        // LF, and a line stored with CR LF reads as a bare line feed. A key line with nothing
        // after its "=" adds no line of its own, so the first case begins with "old1".
        EXPECT_STREQ(read, c.read);
        std::free(read);
        // Must be read before the save, as the state to compare with afterwards.
        const std::vector<std::string> others = items(c.key);
        ASSERT_TRUE(p.saveText(c.key, "new"));
        EXPECT_EQ(get(prt()), c.saved);
        char buf[200];
        p.getText(c.key, buf);
        EXPECT_STREQ(buf, "new\r\n");
        EXPECT_EQ(items(c.key), others);
    }

    // The text of a key that is no item key reads back too, and is replaced whole.
    put(prt(), "[Cover]\r\n@Date=a\r\r\n");
    vqUserProfile p("Cover", prt().c_str(), nullptr);
    ASSERT_TRUE(p.saveText("@Other", "x\r\n\r\ny"));
    char buf[200];
    p.getText("@Other", buf);
    EXPECT_STREQ(buf, "x\r\n\r\ny\r\n");
    ASSERT_TRUE(p.saveText("@Other", "z"));
    // Only "z" comes back. The empty line and "y" of the earlier text are gone, so the replacement
    // covered all of its lines and not just the first.
    p.getText("@Other", buf);
    EXPECT_STREQ(buf, "z\r\n");
}

TEST_F(ProfileTest, KeysThatWouldWriteAnotherLineAreRefused)
{
    vqUserProfile p("S", "mz462.ini", nullptr);
    // Written out, these keys would give a line with no key, a different key, a section header,
    // two lines, or a key that loses its blank when read again.
    for (const char* key : {"", "a=b", "[AppDefaults]", "k\r\nx", " k"}) {
        EXPECT_FALSE(p.setString(key, "1")) << key;
        EXPECT_FALSE(p.saveText(key, "1")) << key;
    }
    // The refusal comes before any file work: not even an empty settings file has been created.
    EXPECT_FALSE(std::filesystem::exists(ini()));
    EXPECT_FALSE(p.setString(nullptr, "1"));
}

TEST_F(ProfileTest, AFailedRewriteIsReportedAndKeepsTheFile)
{
    put(ini(), "[S]\r\nA=1\r\n");
    files::setRenameForTests([](const char*, const char*) {
        errno = EIO;
        return -1;
    });
    vqUserProfile p("S", "mz462.ini", nullptr);
    // The results are kept and checked only after the real rename is back, so the replacement is
    // active for just these two calls.
    bool set = p.setInteger("A", 2);
    bool saved = p.saveText("@Date", "x");
    files::setRenameForTests(nullptr);
    EXPECT_FALSE(set);
    EXPECT_FALSE(saved);
    EXPECT_EQ(get(ini()), "[S]\r\nA=1\r\n");
    // One file means that the temporary file of each failed save was removed again.
    EXPECT_EQ(filesInDir(), 1);
}

TEST_F(ProfileTest, WrappingNeverSplitsADoubleByteCharacter)
{
    std::string chinese = vqCodePage::fromUtf8("一二三四五六");  // 12 bytes
    std::string text = "a" + chinese;
    vqUserProfile p("Cover", prt().c_str(), nullptr);
    p.saveText("@Date", text.c_str());
    char buf[200];
    p.getText("@Date", buf);
    // The line takes at most 10 bytes. After "a" and four characters of two bytes it holds 9, and
    // the fifth would be split at byte 10, so the line ends at 9 and the remaining 4 bytes go to
    // the next one.
    EXPECT_EQ(std::string(buf), "a" + chinese.substr(0, 8) + "\r\n" + chinese.substr(8) + "\r\n");
}

TEST_F(ProfileTest, RewritingKeepsPermissionsAndReadsPlainLineFeeds)
{
    put(ini(), "[S]\nA=1\nB=2\n");
    ::chmod(ini().c_str(), 0600);
    vqUserProfile p("S", "mz462.ini", nullptr);
    // The lines of this file end with a bare line feed, and the value is read without a carriage
    // return before it.
    EXPECT_EQ(p.getInteger("B", 0), 2);
    p.setInteger("A", 4);
    struct stat st {};
    ASSERT_EQ(::stat(ini().c_str(), &st), 0);
    // The private mode 0600 must survive, because the rewrite puts a new file in the old one's
    // place.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(p.getInteger("A", 0), 4);
    EXPECT_EQ(p.getInteger("B", 0), 2);
}

TEST_F(ProfileTest, RewritingThroughALinkKeepsTheLink)
{
    fs::create_directory(fs::path(dir) / "real");
    std::string real = (fs::path(dir) / "real" / "mz462.ini").string();
    put(real, "[S]\r\nA=1\r\n");
    // Creating a link does not create the folder it goes into, so that folder has to exist first.
    fs::create_directories(user);
    fs::create_symlink(real, ini());
    vqUserProfile("S", "mz462.ini", nullptr).setInteger("A", 2);
    EXPECT_TRUE(fs::is_symlink(ini()));
    // The change arrived in the target, and the link still names it. Replacing the link itself
    // would have separated the two files.
    EXPECT_EQ(get(real), "[S]\r\nA=2\r\n\r\n");
}

TEST_F(ProfileTest, TheUsersFileIsWrittenOverTheInstalledCopysDefaults)
{
    const std::string shipped = "[AppDefaults]\r\nEditWithList=0\r\nAutoOpenEditor=0\r\nBackupExtension=bak\r\n"
                                "\r\n[PrnDefaults]\r\nTopMargin=5\r\n";
    put(installed(), shipped);
    vqUserProfile app("AppDefaults", "mz462.ini", "PATH");
    // The user has no file yet, so the section can only have been found in the installed copy.
    EXPECT_EQ(app.validSection(), 1) << "the installed copy's section";
    EXPECT_EQ(app.getInteger("EditWithList", 1), 0);
    EXPECT_TRUE(app.setInteger("EditWithList", 1));
    EXPECT_TRUE(app.setString("BackupExtension", ""));
    EXPECT_EQ(get(installed()), shipped) << "the installation folder is not written";
    // Only the two keys that were set are written. AutoOpenEditor is not copied over, so a changed
    // installed default would still reach the user.
    EXPECT_EQ(get(ini()), "[AppDefaults]\r\nEditWithList=1\r\nBackupExtension=\r\n\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the user's folder is the user's alone";
    struct Case {
        const char* section;
        const char* key;
        int value;
        const char* why;
    };
    // The lookup goes key by key: the user's file, then the installed copy, then the caller's
    // default. A section that exists in the user's file does not hide the installed keys it lacks.
    const Case cases[] = {
        {"AppDefaults", "EditWithList", 1, "the user's value"},
        {"AppDefaults", "AutoOpenEditor", 0, "a key the user's file lacks: the installed one"},
        {"PrnDefaults", "TopMargin", 5, "a section the user's file lacks"},
        {"AppDefaults", "Missing", 7, "in neither: the caller's default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vqUserProfile(c.section, "mz462.ini", nullptr).getInteger(c.key, 7), c.value) << c.why;
    char buf[16];
    // An entry with an empty value stops the search, so the installed "bak" is not used. As an
    // empty value also counts as absent for the caller, the default "none" comes back.
    app.getString("BackupExtension", "none", buf, 15);
    EXPECT_STREQ(buf, "none") << "emptied by the user: not the installed value";
    EXPECT_EQ(vqUserProfile("PrnDefaults", "mz462.ini", nullptr).validSection(), 1);
    EXPECT_EQ(vqUserProfile("CrossRef", "mz462.ini", nullptr).validSection(), 0);
}

TEST_F(ProfileTest, TheUsersFolderFollowsTheConfigurationHome)
{
    const std::string home = (fs::path(dir) / "h").string();
    const char* oldHome = std::getenv("HOME");
    // Kept as a copy, because HOME is changed right below and the old pointer may not outlive
    // that.
    const std::string keptHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    struct Case {
        const char* xdg;  // null: unset
        std::string folder;
    };
    // An absolute XDG_CONFIG_HOME is used with or without a closing slash. A relative one is
    // ignored like an unset one, and the folder falls back to .config under HOME.
    const Case cases[] = {
        {"/cfg/here", "/cfg/here/mz462/"},
        {"/cfg/slash/", "/cfg/slash/mz462/"},
        {nullptr, home + "/.config/mz462/"},
        {"relative/cfg", home + "/.config/mz462/"},
    };
    for (const Case& c : cases) {
        if (c.xdg) ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(vqFindFile::userFolder(), c.folder) << (c.xdg ? c.xdg : "unset");
        EXPECT_EQ(vqUserProfile("S", "mz462.ini", nullptr).path(), c.folder + "mz462.ini");
    }
    ::unsetenv("HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(vqFindFile::userFolder(), vqFindFile::installFolder()) << "no home at all";
    // Both lookups would lead to the same file here, so no second path is given for defaults.
    EXPECT_EQ(vqUserProfile("S", "mz462.ini", nullptr).defaultsPath(), "") << "one file, written where it is";
    // Only HOME is put back here; XDG_CONFIG_HOME is restored by the fixture.
    if (oldHome) ::setenv("HOME", keptHome.c_str(), 1);
}

TEST(WorkFolderTest, PrivateToTheUserAndTheProcess)
{
    const std::string& folder = vqWorkFolder::path();
    // ASSERT and not EXPECT, because back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The process number stands between two hyphens, so that 12 is not found inside 4123.
    EXPECT_NE(folder.find("-" + std::to_string(::getpid()) + "-"), std::string::npos);
    struct stat st {};
    // lstat does not follow links, so a link to a folder would fail the folder check below.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    // The same string object is returned on each call, so a caller may hold on to the reference
    // and the folder does not change while the process runs.
    EXPECT_EQ(&vqWorkFolder::path(), &folder);
    EXPECT_EQ(vqWorkFolder::file("clip.dbf"), folder + "clip.dbf");
}

}  // namespace
