// The interchange source text of an application: its header, the declarations of the
// configured objects and symbols, the body in either language, and that nothing changes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utime.h>
#include <vector>

#include "model/program/tests/application_fixture.h"
#include "workbench/sourceexport/CSourceExport.h"

namespace {

// Runs the exporter on the fixture's application: set and symbol fill the object list, exported
// writes the file into the fixture's folder and reads it back as lines.
class SourceExportTest : public ApplicationFixture {
protected:
    // Looks the object up, writes the number into the reference, then writes the reference back to
    // the list. Both tests that use it have a configuration transaction open at that point. A
    // failing ASSERT leaves just this helper, and the test itself runs on.
    void set(const char* name, unsigned value)
    {
        vqPLCObjectList& o = *app->GetObjList();
        vqReference ref;
        ASSERT_TRUE(o.getReference(vqString(name), ref, 1, 0)) << name;
        ASSERT_TRUE(ref.write(vqValue(static_cast<long>(value), 0))) << name;
        ASSERT_TRUE(o.write(ref)) << name;
    }
    // An empty name or comment is passed on as such: %KW0 gets a comment alone, %TM0 a name alone.
    void symbol(const char* address, const char* name, const char* comment)
    {
        vqString a(address), s(name), c(comment);
        ASSERT_TRUE(app->GetObjList()->updateEntry(a, s, c)) << address;
    }
    unsigned read(const char* name)
    {
        // EXPECT rather than ASSERT, because an ASSERT macro cannot be used in a function that
        // returns a value.
        vqReference ref;
        EXPECT_TRUE(app->GetObjList()->getReference(vqString(name), ref, 2, 0));
        return ref.getValueAsUInt();
    }
    // The written file as lines; false when a line does not end with CR LF.
    bool exported(bool ladder, std::vector<std::string>& lines)
    {
        const std::string path = folder.path("source.txt");
        vqStatus st = source.exportSource(path.c_str(), app->GetObjList(), app->GetLA(), ladder);
        EXPECT_EQ(st.code(), 2105);
        // Binary mode keeps each CR LF as it stands in the file, so the endings can be checked.
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        lines.clear();
        size_t start = 0;
        for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            // Testing end == start first keeps text[end - 1] from reading before the text when it
            // begins with a bare LF. For "AB\r\n" end is 3, the stored line is the two characters
            // before the CR, and start moves to 4.
            if (end == start || text[end - 1] != '\r') return false;
            lines.push_back(text.substr(start, end - 1 - start));
            start = end + 1;
        }
        // Text left after the last LF makes the result false; an empty file gives true and no
        // lines.
        return start == text.size();
    }
    static bool has(const std::vector<std::string>& lines, const std::string& line)
    {
        // Compares whole lines, so a declaration with anything extra before or after it does not
        // match.
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }

    CSourceExport source;
};

TEST_F(SourceExportTest, TheFileHasItsHeaderDeclarationsBodyAndEndMark)
{
    load(*app, {"LD %I0.1", "ST %Q0.1"});
    // The values set here come back below in their written form: TYP 0 as TON, TB 1 as 100 MS, ADJ
    // 1 as YES and 0 as NO. NBSTEP 2 comes back as a step count of 3, followed by three values.
    ASSERT_TRUE(app->GetObjList()->startConfigTransaction());
    set("%TM0.TYP", 0);
    set("%TM0.TB", 1);
    set("%TM0.SP", 50);
    set("%TM0.ADJ", 1);
    set("%KW0", 10);
    set("%C0.SP", 9);
    set("%C0.ADJ", 0);
    set("%DR0.NBSTEP", 2);
    // Has to be completed before the export, because no declarations are written while a
    // transaction is open.
    ASSERT_TRUE(app->GetObjList()->completeConfigTransaction());
    symbol("%TM0", "T_START", "");
    symbol("%KW0", "", "consigne");
    symbol("%M3", "RUNNING", "");

    std::vector<std::string> lines;
    ASSERT_TRUE(exported(false, lines)) << "every line ends with CR LF";
    // Stops the test before begin() + 14 could run past the end of a short file.
    ASSERT_GT(lines.size(), 14u);
    const std::vector<std::string> head(lines.begin(), lines.begin() + 14);
    EXPECT_EQ(head[0], "[HEADER]");
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // date itself open.
    EXPECT_EQ(head[1].rfind("DATE = date #", 0), 0u);
    const std::vector<std::string> fixed = {"STANDARD = 'PLCOpen v0.1 1993'",
                                            "SENDER = 'Korvanta Rorovaduvu'",
                                            "[APPLICATION]",
                                            "NAME = 'DEFAULT'",
                                            "DATE = date #0000-00-00",
                                            "VERSION = 'MZ462 V3.0'",
                                            "[SOURCE_UNIT]",
                                            "SU_TYPE = PROG",
                                            "NAME = 'MAST_MAIN'",
                                            "LANGUAGE = IL",
                                            "BODY =",
                                            "ADDRESS = MAST MAIN"};
    EXPECT_EQ(std::vector<std::string>(head.begin() + 2, head.end()), fixed);
    EXPECT_EQ(lines[14], "VAR_GLOBAL CONSTANT");
    EXPECT_EQ(lines[15], "AT %KW0 (*consigne*) := (10, DECI);");
    EXPECT_TRUE(has(lines, "T_START AT %TM0 := (TON, 100 MS, 50, YES);"));
    // This constant was not set above: objects are declared with their default values too.
    EXPECT_TRUE(has(lines, "AT %KW1 := (0, DECI);"));
    EXPECT_TRUE(has(lines, "AT %C0 := (9, NO);"));
    EXPECT_TRUE(has(lines, "AT %R0 := (FIFO);"));
    // Sixteen outputs, then the step count and one value per step.
    EXPECT_TRUE(has(lines, "AT %DR0 := (1 M, (,,,,,,,,,,,,,,,), 3, 0, 0, 0);"));
    // An address with a symbol but no configuration has no := part.
    EXPECT_TRUE(has(lines, "RUNNING AT %M3;"));
    EXPECT_TRUE(has(lines, "PROGRAM"));
    EXPECT_EQ(lines.back(), "[EOF]");
    // The symbols' section closes the declarations, before the body.
    size_t varEnd = 0, program = 0;
    // Each match overwrites the index, so the last END_VAR is compared with the last PROGRAM.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "END_VAR") varEnd = i;
        if (lines[i] == "PROGRAM") program = i;
    }
    EXPECT_LT(varEnd, program);

    // Writes the same path again; exported clears the lines of the first run.
    ASSERT_TRUE(exported(true, lines));
    EXPECT_TRUE(has(lines, "LANGUAGE = LD"));
    EXPECT_EQ(lines.back(), "[EOF]");
}

TEST_F(SourceExportTest, ExportingChangesNothingAndKeepsATransactionAlreadyOpen)
{
    // Left open across the export on purpose, so that the exporter meets a transaction it did not
    // start.
    ASSERT_TRUE(app->GetObjList()->startConfigTransaction());
    set("%TM1.SP", 77);
    std::vector<std::string> lines;
    ASSERT_TRUE(exported(false, lines));
    EXPECT_FALSE(has(lines, "VAR_GLOBAL CONSTANT")) << "no declarations while another transaction is open";
    EXPECT_EQ(lines.back(), "[EOF]");
    // The pending change survives the export and commits.
    ASSERT_TRUE(app->GetObjList()->completeConfigTransaction());
    EXPECT_EQ(read("%TM1.SP"), 77u);
}

TEST_F(SourceExportTest, AFileThatCannotBeOpenedOrWrittenIsNoExport)
{
    // The folder does not exist, so opening fails before anything is written.
    const std::string path = folder.path("missing/dir/source.txt");
    EXPECT_EQ(source.exportSource(path.c_str(), app->GetObjList(), app->GetLA(), false).code(), 5099);
    // Opens, but takes no byte.
    EXPECT_EQ(source.exportSource("/dev/full", app->GetObjList(), app->GetLA(), false).code(), 2104);
}

TEST(SourceExportParts, NameAndDateOfTheApplication)
{
    std::string name, date;
    CSourceExport::applicationNameAndDate("DEFAULT", name, date);
    EXPECT_EQ(name, "DEFAULT");
    EXPECT_EQ(date, "0000-00-00");
    CSourceExport::applicationNameAndDate("C:\\work\\pump.mz4", name, date);
    EXPECT_EQ(name, "PUMP");
    EXPECT_EQ(date, "") << "a file that cannot be examined has no date";

    mztest::TempFolder folder;
    const std::string path = folder.path("Mixer.mz4");
    // The temporary stream is closed at the end of this statement, so no later write can replace
    // the time set by utime.
    std::ofstream(path) << "x";
    // tm counts years from 1900 and months from 0, so 2 is March. Noon keeps the date the same if
    // daylight saving moves the time by an hour.
    std::tm when{};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 12;
    const std::time_t t = std::mktime(&when);
    const utimbuf times{t, t};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
    CSourceExport::applicationNameAndDate(path, name, date);
    EXPECT_EQ(name, "MIXER");
    EXPECT_EQ(date, "2024-3-5");
}

TEST(SourceExportParts, CommentGroupsAndDrumOutputs)
{
    EXPECT_EQ(CSourceExport::commentGroups(""), "");
    EXPECT_EQ(CSourceExport::commentGroups("a\r\nb"), " (*ab*)");
    const std::string c300(300, 'x');
    // A group holds at most 254 characters: 300 are split into 254 and 46, while exactly 254 leave
    // no empty second group.
    EXPECT_EQ(CSourceExport::commentGroups(c300),
              " (*" + std::string(254, 'x') + "*) (*" + std::string(46, 'x') + "*)");
    EXPECT_EQ(CSourceExport::commentGroups(std::string(254, 'y')), " (*" + std::string(254, 'y') + "*)");
    // Beyond 508 characters nothing is written.
    EXPECT_EQ(CSourceExport::commentGroups(std::string(600, 'z')),
              " (*" + std::string(254, 'z') + "*) (*" + std::string(254, 'z') + "*)");

    const struct {
        unsigned word;
        const char* text;
    } outputs[] = {
        {0, ""}, {0x2102, "%Q0.1"}, {0x2002, "%Q0.9"}, {0x8104, "%M10"}, {0x2380, "%Q1.7"}, {0x8F01, "%M120"},
    };
    // std::hex prints a failing word the way the table writes it.
    for (const auto& o : outputs) EXPECT_EQ(CSourceExport::drumOutput(o.word), o.text) << std::hex << o.word;
}

}  // namespace
