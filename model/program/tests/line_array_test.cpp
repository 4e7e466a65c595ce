// The line array offline: positions, the line limit, controller line numbers, label tables,
// partial edits, the error log, version changes, the transfer to and from the local image, the
// checks made while a controller runs, and the store's work file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "common/vqWorkFolder.h"
#include "model/program/tests/line_array_fixture.h"
#include "plc/vqPlcLines.h"

namespace {

using LineArray = LineArrayFixture;

// Full path of a name in the work folder, for the system calls that look at the files directly.
std::string workFile(const std::string& name) { return vqWorkFolder::file(name.c_str()); }

TEST_F(LineArray, ANewProgramHasOneBlankLine)
{
    EXPECT_EQ(la->NumLines(), 1);
    // The code of a blank line. It differs from 0, which stands for a line that did not compile or
    // a position outside the program.
    EXPECT_EQ(uint32_t(la->Instruc(1)), 0x0E00u);
    EXPECT_EQ(la->modified(), 0);
    EXPECT_EQ(la->validated(), 0);
    EXPECT_EQ(la->connected(), 0);
    EXPECT_EQ(la->binaryUpToDate(), 0);
    EXPECT_EQ(la->isXRefChanged(), 1);
    // Returns the flag and then clears it, so the order of these three lines matters: 1 before, 1
    // from the call itself, 0 after it.
    EXPECT_EQ(la->isChangedForXref(1), 1);
    EXPECT_EQ(la->isXRefChanged(), 0);
    // A new line array takes its version from the controller object and hands the same one to its
    // rung builder.
    EXPECT_EQ(la->Version(), int(plc->ReadAppVers()));
    EXPECT_EQ(la->getRB()->version(), la->Version());
    // Reads outside the program give 0. The program has one line, so 0 and 2 are both outside.
    EXPECT_EQ(la->Info(0), 0);
    EXPECT_EQ(la->Info(2), 0);
    EXPECT_EQ(la->Instruc(-1), 0);
}

// An insert takes positions 1 to NumLines() + 1, while replacing and deleting take 1 to
// NumLines(). With three lines, 4 is valid for an insert but not for a replacement.
TEST_F(LineArray, PositionsOfInsertsAndReplacements)
{
    load({"LD %I0.0", "ST %Q0.0"});
    EXPECT_TRUE(insertAt(3, "LD %I0.1")) << "one past the end appends";
    EXPECT_EQ(insertAt(5, "ST %Q0.1").code(), 5020);
    EXPECT_EQ(insertAt(0, "ST %Q0.1").code(), 5020);
    EXPECT_EQ(replaceAt(4, "ST %Q0.1").code(), 5020);
    EXPECT_EQ(replaceAt(0, "ST %Q0.1").code(), 5020);
    EXPECT_EQ(la->deleteLine(4).code(), 5020);
    // The arguments are the first and last line to remove. A reversed range, a start at 0 and an
    // end past the last line are each refused with 6666, and nothing is removed.
    EXPECT_EQ(la->removeLines(2, 1).code(), 6666);
    EXPECT_EQ(la->removeLines(0, 1).code(), 6666);
    EXPECT_EQ(la->removeLines(2, 4).code(), 6666);
    EXPECT_EQ(texts(), (std::vector<std::string>{"LD %I0.0", "ST %Q0.0", "LD %I0.1"}));

    // Created after the refused edits above, so the single box counted below can come from the
    // index operator alone.
    vqMessageBoxRecorder boxes;
    (*la)[2];
    vqLine& l = (*la)[0];
    EXPECT_EQ(l.getInstruc(), 0x0400u) << "line 0 leaves the current line as it was";
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].ids, std::vector<long>{5020});
    EXPECT_EQ((*la)[9].getInstruc(), 0x0400u) << "past the end too";
}

TEST_F(LineArray, ReplacementWritesBackTheCanonicalText)
{
    load({"LD %I0.0", "ST %Q0.0"});
    // The text is both input and output: replaceLine() writes the stored form back into it, with
    // upper case and single blanks between its parts.
    vqString t("st   %q0.3   (* lamp *)");
    // Starts at 1 to show that the call clears the flag when no comment was cut.
    unsigned char cut = 1;
    ASSERT_TRUE(la->replaceLine(t, 2, cut));
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(squeezed(t), "ST %Q0.3 (* LAMP *)");
    EXPECT_EQ(textOf(2), "ST %Q0.3 (* LAMP *)");
    EXPECT_EQ(la->modified(), 1);

    // A comment cut to its length is reported through the flag.
    vqString longComment(("LD %I0.1 (* " + std::string(140, 'x') + " *)").c_str());
    // 5060 is a notice and not a refusal: the line is accepted with its comment shortened.
    ASSERT_TRUE(la->replaceLine(longComment, 1, cut).code() == 5060);
    EXPECT_EQ(cut, 1);

    // A line that does not compile goes in as typed while offline.
    vqStatus s = replaceAt(1, "LD %I0.0 what");
    EXPECT_FALSE(s);
    // Code 0 marks a line kept as typed. Its text is still there to be read and corrected.
    EXPECT_EQ(la->Instruc(1), 0);
    EXPECT_EQ(textOf(1), "LD %I0.0 what");
}

TEST_F(LineArray, TheLineLimit)
{
    std::vector<std::string> lines(vqLineArray::kMaxLines, "ST %M1");
    // One LD followed by nothing but ST lines makes the whole program a single rung, which the
    // rung counts below rely on.
    lines[0] = "LD %I0.0";
    load(lines);
    ASSERT_EQ(la->NumLines(), 8998);
    EXPECT_EQ(insertAt(8999, "ST %M2").code(), 5002);
    // The limit depends on the number of lines, not on the position, so an insert at the front is
    // refused just like one at the end.
    EXPECT_EQ(insertAt(1, "ST %M2").code(), 5002);
    EXPECT_EQ(la->NumLines(), 8998);
    EXPECT_EQ(textOf(8998), "ST %M1") << "the refused line left the stored one";
    EXPECT_EQ(la->getRA()->NumRungs(), 1);
    // The rung builder counts rungs from 0, so this is the first rung; its end still lies at the
    // last stored line.
    EXPECT_EQ(la->getRB()->eLine(0), 8998);
    ASSERT_TRUE(la->deleteLine(5));
    // After the deletion there are 8997 lines, so 8998 is one past the end and the line is
    // appended.
    EXPECT_TRUE(insertAt(8998, "ST %M2"));
    EXPECT_EQ(textOf(8998), "ST %M2");
}

TEST_F(LineArray, ControllerLineNumbers)
{
    load({"(* title *)", "LD %I0.0", "", "ST %Q0.0", "bad line", "(* note *)", "LD %I0.1"});
    // Blank and comment lines have no controller number; a line kept as typed has one.
    const int mapped[] = {0, 0, 0, 1, 1, 2, 3, 3, 4};
    for (int i = 0; i <= 8; ++i) EXPECT_EQ(la->mapLine(i), mapped[i]) << i;
    const int lineOf[] = {2, 4, 5, 7, 8, 8};
    for (int k = 0; k <= 5; ++k) EXPECT_EQ(la->kmbToLine(k), lineOf[k]) << k;
    EXPECT_EQ(la->getNextInstruction(0), 2);
    EXPECT_EQ(la->getNextInstruction(2), 4);
    EXPECT_EQ(la->getNextInstruction(4), 7) << "a line kept as typed is no instruction";
    EXPECT_EQ(la->getNextInstruction(7), -1);
    EXPECT_EQ(la->checkPresenceOfComments(), 1);
    load({"LD %I0.0", "", "ST %Q0.0"});
    EXPECT_EQ(la->checkPresenceOfComments(), 0);
    // A comment behind an instruction counts just as one on a line of its own.
    ASSERT_TRUE(replaceAt(3, "ST %Q0.0 (* out *)"));
    EXPECT_EQ(la->checkPresenceOfComments(), 1);
}

TEST_F(LineArray, LabelTables)
{
    load({"%L3:", "LD %I0.0", "ST %Q0.0", "SR2:", "LD %I0.1", "RET"});
    // Labels and subroutines are counted in separate tables by number and kind. A kind without a
    // table, or a number such as 99, gives 0.
    EXPECT_EQ(la->labelCount(3, vqLabelHead), 1);
    EXPECT_EQ(la->labelCount(2, vqSubroutineHead), 1);
    EXPECT_EQ(la->labelCount(3, vqSubroutineHead), 0);
    EXPECT_EQ(la->labelCount(2, vqLabelHead), 0);
    EXPECT_EQ(la->labelCount(3, vqNoHead), 0);
    EXPECT_EQ(la->labelCount(3, vqNewRung), 0);
    EXPECT_EQ(la->labelCount(99, vqLabelHead), 0);
    EXPECT_EQ(la->labelCount(0, vqPostHead), 0);
    EXPECT_EQ(la->getGrafcetInfo(), 0);

    // Offline a second definition goes in and is reported; the count shows it.
    vqStatus s = insertAt(7, "%L3:");
    // The status carries an error although the line was stored, so a failed status does not mean
    // an unchanged program here.
    EXPECT_EQ(s.code(), 5008);
    EXPECT_EQ(la->NumLines(), 7);
    EXPECT_EQ(la->labelCount(3, vqLabelHead), 2);
    EXPECT_EQ(insertAt(8, "SR2:").code(), 5010);
    EXPECT_EQ(la->labelCount(2, vqSubroutineHead), 2);

    // Replacing one label by another moves the count; a label replaced by an instruction
    // leaves its table.
    ASSERT_TRUE(replaceAt(7, "%L4:"));
    EXPECT_EQ(la->labelCount(3, vqLabelHead), 1);
    EXPECT_EQ(la->labelCount(4, vqLabelHead), 1);
    ASSERT_TRUE(replaceAt(8, "ST %M0"));
    EXPECT_EQ(la->labelCount(2, vqSubroutineHead), 1);
    ASSERT_TRUE(la->deleteLine(1));
    EXPECT_EQ(la->labelCount(3, vqLabelHead), 0);
    // The range includes both ends. After the deletion SR2: stands at 3 and RET at 5, so the
    // subroutine goes as a whole, and %L4:, at 6 until then, moves up and keeps its count.
    ASSERT_TRUE(la->removeLines(3, 5));
    EXPECT_EQ(la->labelCount(2, vqSubroutineHead), 0);
    EXPECT_EQ(la->labelCount(4, vqLabelHead), 1);
    la->clearApplication();
    EXPECT_EQ(la->labelCount(4, vqLabelHead), 0);
}

TEST_F(LineArray, EditsSetTheFlags)
{
    // The three flags are first put to the opposite of what an edit leaves, so that each check
    // below sees a real change.
    la->modified(0);
    la->isChangedForXref(1);
    vqLineArrayProbe::setValidated(*la);
    ASSERT_TRUE(insertAt(1, "LD %I0.0"));
    EXPECT_EQ(la->modified(), 1);
    EXPECT_EQ(la->validated(), 0);
    EXPECT_EQ(la->isXRefChanged(), 1);

    la->saveState();
    la->modified(0);
    la->isChangedForXref(1);
    vqLineArrayProbe::setValidated(*la);
    // Bringing back a saved state counts as an edit: the flags are set as by an insert, not
    // brought back as they were.
    la->restoreState();
    EXPECT_EQ(la->modified(), 1);
    EXPECT_EQ(la->validated(), 0);
    EXPECT_EQ(la->isXRefChanged(), 1);

    la->clearApplication();
    EXPECT_EQ(la->NumLines(), 1);
    // A cleared program counts as unmodified. It has one blank line but no rung, so both rung
    // indexes are empty.
    EXPECT_EQ(la->modified(), 0);
    EXPECT_EQ(la->getRA()->NumRungs(), 0);
    EXPECT_EQ(la->getRB()->numRungs(), 0);
    ASSERT_TRUE(insertAt(1, "LD %I0.0"));
    EXPECT_EQ(la->getRA()->NumRungs(), 1) << "the new index follows the edits";
    EXPECT_EQ(la->getRB()->numRungs(), 1);
}

TEST_F(LineArray, PartialEdits)
{
    load({"LD %I0.0", "AND [ %MW0 < 5 ]", "ST %Q0.0", "[ %MW1 := %MW2 + 1 ]"});
    unsigned char replaced = 0;

    vqString op("%I0.7");
    // The arguments are the line, the field within it and the new text. The fifth asks for a check
    // without a change, and the last is set to 1 when the line was really replaced.
    ASSERT_TRUE(la->replaceOp(1, 1, op, 0, 0, replaced));
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(textOf(1), "LD %I0.7");

    // Check only: nothing changes, and the line reads as stored afterwards.
    vqString bad("%Q9.9");
    // Set back to 0, because the call above left it at 1 and a check must not set it.
    replaced = 0;
    EXPECT_FALSE(la->replaceOp(3, 1, bad, 0, 1, replaced));
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(textOf(3), "ST %Q0.0");
    vqString good("%Q0.4");
    EXPECT_TRUE(la->replaceOp(3, 1, good, 0, 1, replaced));
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(textOf(3), "ST %Q0.0");

    // An unresolved symbol is enough to replace offline.
    vqString symbol("PUMP");
    vqStatus s = la->replaceOp(3, 1, symbol, 0, 0, replaced);
    // The status reports the unknown symbol, yet the line is replaced. Whether the edit took place
    // has to be read from the flag, not from the status.
    EXPECT_EQ(s.code(), 5042);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(textOf(3), "ST PUMP");

    // A compare stays a compare; a single operand that would make one is refused.
    vqString compare("%MW3 > 7");
    // The text is given without brackets or the instruction before them; the AND of the stored
    // line is kept and the brackets are put around the text.
    ASSERT_TRUE(la->replaceCompare(2, compare, 0));
    EXPECT_EQ(textOf(2), "AND [ %MW3 > 7 ]");
    vqString assignment("%MW3 := 7");
    EXPECT_FALSE(la->replaceCompare(2, assignment, 0));
    EXPECT_EQ(textOf(2), "AND [ %MW3 > 7 ]");
    vqString check("%MW8 = 1");
    EXPECT_TRUE(la->replaceCompare(0, check, 0)) << "line 0 only checks";
    EXPECT_EQ(la->NumLines(), 4);
    vqString operand("%MW4");
    EXPECT_EQ(la->replaceOp(2, 1, operand, 1, 0, replaced).code(), 5219);
    EXPECT_EQ(textOf(2), "AND [ %MW3 > 7 ]");

    vqString operate("%MW5 := %MW6 * 2");
    ASSERT_TRUE(la->replaceOperate(4, operate, 0));
    EXPECT_EQ(textOf(4), "[ %MW5 := %MW6 * 2 ]");
    vqString wrong("%MW5 := ");
    // An incomplete assignment is refused and the stored line stays, unlike a whole line that does
    // not compile, which is kept as typed while offline.
    EXPECT_FALSE(la->replaceOperate(4, wrong, 0));
    EXPECT_EQ(textOf(4), "[ %MW5 := %MW6 * 2 ]");

    vqString comment("(* start *)");
    ASSERT_TRUE(la->replaceComment(1, comment));
    EXPECT_EQ(textOf(1), "LD %I0.7 (* START *)");

    vqString probe("OR %M3");
    EXPECT_TRUE(la->validateLine(probe));
    vqString refused("OR %M3 %M4");
    EXPECT_FALSE(la->validateLine(refused));
    EXPECT_EQ(textOf(1), "LD %I0.7 (* START *)") << "a validated text is never stored";
    EXPECT_EQ(la->NumLines(), 4);
}

TEST_F(LineArray, ErrorLog)
{
    load({"LD %I0.0", "(* c *)", "LD %I0.1", "ST %Q0.1"});
    const std::string error = vqStatus(5086).error(0).charText();
    const std::string warning = vqStatus(5087).error(0).charText();
    const std::string reversibility = vqStatus(5311).error(0).charText();
    const std::string line = vqStatus(5339).error(0).charText();
    const std::string rung = vqStatus(5340).error(0).charText();
    const std::string m5002 = vqStatus(5002).error(0).charText();
    const std::string m5049 = vqStatus(5049).error(0).charText();

    vqStatus s(5002);
    s.log(5049);
    la->LAlog(4, s, 1);
    EXPECT_EQ(s.numErrors(), 0) << "the status is flushed";
    std::string expected =
        error + " " + line + " 2 :  " + m5002 + "\r\n" + error + " " + line + " 2 :  " + m5049 + "\r\n";
    EXPECT_EQ(std::string(la->getLog()->charText()), expected);
    EXPECT_EQ(la->loggedCount(), 2);
    EXPECT_EQ(la->loggedErrors(), 2);

    // Rung numbers instead of line numbers; no number outside the program; other kinds.
    la->displayErrorsAsLines(0);
    vqStatus w(5002);
    la->LAlog(3, w, 0);
    vqStatus r(5049);
    la->LAlog(9, r, 2);
    expected += warning + " " + rung + " 1 :  " + m5002 + "\r\n" + reversibility + " :  " + m5049 + "\r\n";
    EXPECT_EQ(std::string(la->getLog()->charText()), expected);
    EXPECT_EQ(la->loggedCount(), 4);
    EXPECT_EQ(la->loggedErrors(), 2) << "warnings do not count as errors";

    la->setLog(vqString("given"));
    EXPECT_STREQ(la->getLog()->charText(), "given");
    // A text set from outside counts as one entry, whatever it contains.
    EXPECT_EQ(la->loggedCount(), 1);
    la->LAlogClear();
    EXPECT_STREQ(la->getLog()->charText(), "");
    EXPECT_EQ(la->loggedCount(), 0);
    EXPECT_EQ(la->loggedErrors(), 0);
}

TEST_F(LineArray, TheErrorLogStopsAtFiftyErrors)
{
    // These warnings come first to show that they take nothing from the limit of fifty errors.
    for (int k = 0; k < 30; ++k) {
        vqStatus w(5002);
        la->LAlog(1, w, 0);  // warnings
    }
    for (int k = 0; k < 49; ++k) {
        vqStatus e(5020);
        la->LAlog(1, e, 1);
    }
    EXPECT_EQ(la->loggedErrors(), 49);
    // With 49 errors logged, the first message becomes the fiftieth and the second meets the
    // closed log.
    vqStatus two(5020);
    two.log(5049);
    la->LAlog(1, two, 1);
    EXPECT_EQ(la->loggedErrors(), 50);
    // The status is not left empty as after other calls: its own messages are replaced by the
    // notice that the log is full.
    EXPECT_EQ(two.code(), 5089) << "the caller learns that the log is full";
    EXPECT_EQ(two.numErrors(), 1);
    const std::string log = la->getLog()->charText();
    const std::string full = vqStatus(5089).error(0).charText();
    // Without this the subtraction below could wrap around for a short log, since sizes are
    // unsigned.
    ASSERT_GE(log.size(), full.size() + 2);
    EXPECT_EQ(log.substr(log.size() - full.size() - 2), full + "\r\n");
    EXPECT_EQ(log.find(vqStatus(5049).error(0).charText()), std::string::npos) << "the message past the limit";
    const int logged = la->loggedCount();

    vqStatus more(5020);
    la->LAlog(1, more, 1);
    vqStatus warning(5002);
    la->LAlog(1, warning, 0);
    // A full log still flushes the statuses given to it, but the text and the count stay as they
    // are.
    EXPECT_EQ(more.numErrors(), 0);
    EXPECT_EQ(warning.numErrors(), 0);
    EXPECT_EQ(la->loggedCount(), logged);
    EXPECT_EQ(std::string(la->getLog()->charText()), log);
}

TEST_F(LineArray, TheErrorLogClosesBeforeItsTextOverflows)
{
    // Long warnings, which never count toward the fifty errors, fill the text first.
    const std::string name(900, 'W');
    // Twenty texts of more than 900 characters each make over 18000, enough to meet the length
    // limit of the log well before the loop ends.
    for (int k = 0; k < 20; ++k) {
        vqStatus s(5042, name.c_str());
        la->LAlog(1, s, 0);
        // The status is empty after each call except the one that closes the log, which hands the
        // notice back.
        EXPECT_EQ(s.numErrors(), s.code() == 5089 ? 1 : 0) << k;
    }
    const std::string log = la->getLog()->charText();
    const std::string full = vqStatus(5089).error(0).charText();
    ASSERT_GE(log.size(), full.size() + 2);
    EXPECT_TRUE(log.compare(log.size() - full.size() - 2, std::string::npos, full + "\r\n") == 0)
        << "closed with its notice";
    EXPECT_LT(int(log.size()), vqString::maxLength());
    // Every entry before the notice is whole.
    const std::string entry = vqStatus(5042, name.c_str()).error(0).charText();
    size_t entries = 0;
    for (size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1)) ++entries;
    // The notice is not counted as an entry, and an entry cut in the middle would make the two
    // numbers differ.
    EXPECT_EQ(int(entries), la->loggedCount());
    EXPECT_GE(la->loggedCount(), 5);
    EXPECT_EQ(la->loggedErrors(), 0);
    vqStatus more(5002);
    la->LAlog(1, more, 1);
    EXPECT_EQ(more.numErrors(), 0);
    EXPECT_EQ(la->getLog()->length(), int(log.size())) << "nothing after the notice";
    // Clearing opens the log again, so the next message is stored as the first.
    la->LAlogClear();
    vqStatus again(5002);
    la->LAlog(1, again, 1);
    EXPECT_EQ(la->loggedCount(), 1);
}

TEST_F(LineArray, VersionChangeRecompilesWhatNeedsIt)
{
    load({"LD %I0.0", "ST PUMP", "ST %Q0.1"});
    // Bit 0x10000 is clear while the line has an unresolved operand.
    EXPECT_EQ(uint32_t(la->Info(2)) & 0x10000u, 0u) << "unresolved";
    vqString a("%Q0.5"), sym("PUMP"), c("");
    // Gives PUMP the address %Q0.5. The stored line stays unresolved until the version change
    // compiles it again.
    ASSERT_TRUE(objects->updateEntry(a, sym, c));
    vqLineArrayProbe::setValidated(*la);
    // Picks whichever of 1 and 2 is not the current version, since setting the same version would
    // change nothing.
    la->setVersion(la->Version() == 2 ? 1 : 2);
    EXPECT_EQ(la->validated(), 0);
    EXPECT_NE(uint32_t(la->Info(2)) & 0x10000u, 0u) << "compiled again with the symbol known";
    EXPECT_STREQ((*la)[2].field(1), "%Q0.5");
    EXPECT_EQ(la->getRB()->version(), la->Version());
    const int v = la->Version();
    la->setVersion(v);  // the same version changes nothing
    EXPECT_EQ(la->Version(), v);
}

TEST_F(LineArray, DownloadAndUploadThroughTheLocalImage)
{
    load({"(* title *)", "LD %I0.0", "AND %M1 (* why *)", "", "ST %Q0.0", "LD %I0.1", "ST %Q0.1"});
    // download() depends on the validated flag and refuses with 5049 before that. The probe sets
    // the flag so that no check has to run here.
    EXPECT_EQ(la->download().code(), 5049) << "only a checked program";
    vqLineArrayProbe::setValidated(*la);
    // Empties the local image, so that the count below comes from this download alone.
    ASSERT_TRUE(plc->ClearAllLine());
    ASSERT_TRUE(la->download());
    EXPECT_EQ(la->binaryUpToDate(), 1);
    unsigned n = 0;
    ASSERT_TRUE(plc->NumberOfLine(n));
    // Seven lines without the title and the blank one.
    EXPECT_EQ(n, 5u);
    EXPECT_FALSE(plclines::IsBatchedDownload());

    // A second line array over the same controller object, so what it reads can come from the
    // local image and not from the program above.
    vqLineArray other(nullptr, plc.get(), tables.get(), clipboard.get(), objects.get());
    ASSERT_TRUE(other.upload());
    EXPECT_EQ(other.binaryUpToDate(), 1);
    std::vector<std::string> got;
    for (int i = 1; i <= other.NumLines(); ++i) {
        vqString t;
        other[i].text(t, 0, 1, 0);
        got.push_back(squeezed(t));
    }
    // The image holds instructions without comments or blank lines, so these are lost on the way.
    // The upload leaves one blank line at the end.
    EXPECT_EQ(got, (std::vector<std::string>{"LD %I0.0", "AND %M1", "ST %Q0.0", "LD %I0.1", "ST %Q0.1", ""}));
    EXPECT_EQ(other.getRA()->NumRungs(), 2);
}

TEST_F(LineArray, AFailedDownloadStillEndsTheBatch)
{
    // More controller lines than the image holds: the download fails at the limit.
    std::vector<std::string> lines(plclines::kMaxLines + 1, "ST %M1");
    // One line more than the image takes, with an LD in front so that the other lines belong to a
    // rung.
    lines[0] = "LD %I0.0";
    load(lines);
    vqLineArrayProbe::setValidated(*la);
    ASSERT_TRUE(plc->ClearAllLine());
    vqStatus s = la->download();
    EXPECT_EQ(s.code(), 3025);
    // The batch has to end on the failing path as well; otherwise the insert of a single line
    // below would still fall into it.
    EXPECT_FALSE(plclines::IsBatchedDownload()) << "the batching ended";
    EXPECT_EQ(la->binaryUpToDate(), 0);
    // The image takes single lines again at once.
    ASSERT_TRUE(plc->ClearAllLine());
    EXPECT_TRUE(plc->InsertLine("LD %I0.2", 0));
    unsigned n = 0;
    ASSERT_TRUE(plc->NumberOfLine(n));
    EXPECT_EQ(n, 1u);
}

TEST_F(LineArray, ChecksWhileTheControllerRuns)
{
    load({"%L2:", "LD %I0.0", "SR1:", "(* c *)", "LD %I0.1", "ST %Q0.0", "LD %I0.2"});
    const struct {
        unsigned long code;
        int line;
        long id;
    } cases[] = {
        {0x0900, 6, 5111},
        {0x0A00, 6, 5111},
        {0x0B00, 6, 5111},
        {0x1000, 6, 5112},
        {0x0210, 6, 5112},
        {0x0319, 6, 5112},
        {0x0201, 6, 0},
        {0x0305, 6, 0},
        {0x4500, 6, 5113},
        {0x4600, 6, 5113},
        {0x2A00, 6, 5114},
        {0x2B00, 6, 5114},
        {0x2C00, 6, 5114},
        {0x2E00, 6, 5114},
        {0x0D00, 6, 5115},
        {0x0C00, 6, 5115},
        {0x2700, 6, 5116},
        {0x2800, 6, 5116},
        {0x2900, 6, 5116},
        {0x2D00, 6, 5116},
        {0x3600, 6, 5117},
        {0x3900, 6, 5117},
        {0x3B00, 6, 5117},
        {0x3C00, 6, 5118},
        {0x3D00, 6, 5118},
        {0x3E00, 6, 5118},
        {0x0400, 6, 0},
        {0x1200, 6, 0},
        {0x3F00, 6, 0},
        // LD after a head line, looking back over blank and comment lines.
        {0x0100, 2, 5190},
        {0x0101, 2, 5190},
        {0x0100, 5, 5190},
        {0x0100, 4, 5190},
        {0x0100, 7, 0},
        {0x0100, 1, 0},
        {0x0100, 3, 0},
    };
    for (const auto& c : cases) {
        vqStatus s = vqLineArrayProbe::checkInstForRun(*la, c.code, c.line);
        // std::hex stays in force on the stream, so std::dec is needed to print the line number in
        // decimal.
        EXPECT_EQ(s.code(), c.id) << std::hex << c.code << " at " << std::dec << c.line;
    }
}

TEST_F(LineArray, StoreFilesAreTheProcesssOwnAndNeverShared)
{
    const std::string mine = la->storeFileName().charText();
    // The name has to be "la" and a number, since the next line reads the number from the third
    // character on.
    ASSERT_EQ(mine.rfind("la", 0), 0u);
    const int n = std::stoi(mine.substr(2));
    // Names the next programs would take are in use in the work folder already.
    for (int k = n + 1; k <= n + 2; ++k) {
        // O_EXCL makes the call fail if the file exists, so the test cannot take over a file that
        // belongs to someone else.
        const int fd = ::open(workFile("la" + std::to_string(k) + ".fla").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "keep", 4), 4);
        ::close(fd);
    }
    {
        // The inner block ends the life of this line array before the last check, which expects
        // its destructor to have removed the file.
        vqLineArray next(nullptr, plc.get(), tables.get(), clipboard.get(), objects.get());
        // The numbers n + 1 and n + 2 are taken by the files above, so the next free one is n + 3.
        EXPECT_EQ(std::string(next.storeFileName().charText()), "la" + std::to_string(n + 3));
        vqString t("LD %I0.0 (* a comment goes to the file *)");
        ASSERT_TRUE(next.insert(t, 1));
        struct stat st;
        EXPECT_EQ(::stat(workFile("la" + std::to_string(n + 3) + ".fla").c_str(), &st), 0);
    }
    for (int k = n + 1; k <= n + 2; ++k) {
        struct stat st;
        const std::string path = workFile("la" + std::to_string(k) + ".fla");
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // Still the four bytes of "keep": the files in use were neither emptied nor written to.
        EXPECT_EQ(st.st_size, 4) << "left as it was";
        ::unlink(path.c_str());
    }
    EXPECT_NE(::access(workFile("la" + std::to_string(n + 3) + ".fla").c_str(), F_OK), 0) << "gone with its program";
}

}  // namespace
