// Copy, cut, paste and the one-step undo of the program, offline, between applications sharing
// one clipboard; and the special block through which a rung is replaced whole.
#include "model/program/tests/application_fixture.h"

namespace {

const std::vector<std::string> kRungs = {
    "LD %I0.1", "AND %I0.2", "ST %Q0.1", "LD %I0.3", "ST %Q0.2", "END",
};

// Stands in for the ladder editor's rung replacement: the rung's new lines staged in the
// special block, then committed; a line that cannot be staged withdraws the block.
vqStatus replaceRung(vqLineArray& la, int first, int last, const std::vector<std::string>& lines)
{
    la.setSpecial(first, last, 1);
    for (const std::string& l : lines) {
        vqString t(l.c_str());
        vqStatus s = la.insertSpecial(t);
        if (!s) {
            // The block must be closed before returning, or the old rung would stay out of the
            // program.
            la.cancelInsertSpecial();
            return s;
        }
    }
    // With no lines staged, the commit simply removes the old rung.
    return la.insertSpecialLines();
}

}  // namespace

class ProgramUndo : public ApplicationFixture {
protected:
    void SetUp() override
    {
        ApplicationFixture::SetUp();
        load(*app, kRungs);
        // Borrowed from app and valid only while app lives; load changes the program in place, so
        // the pointer stays good across it.
        la = app->GetLA();
    }
    // Picks program lines by their numbers from 1, so lines({1, 4}) gives LD %I0.1 and LD %I0.3.
    std::vector<std::string> lines(std::initializer_list<int> numbers)
    {
        std::vector<std::string> out;
        for (int n : numbers) out.push_back(kRungs[size_t(n - 1)]);
        return out;
    }
    vqLineArray* la = nullptr;
};

TEST_F(ProgramUndo, CutEveryLineLeavesABlankLineAndUndoPutsThemBack)
{
    ASSERT_TRUE(la->cut(1, la->NumLines()));
    // A program keeps at least one line. Undo has to take this blank one out again, or seven lines
    // would come back instead of six.
    EXPECT_EQ(texts(*app), std::vector<std::string>{""});
    EXPECT_EQ(la->undoAction(), 1);
    int line = 0;
    ASSERT_TRUE(la->undo(line));
    EXPECT_EQ(line, 1);
    EXPECT_EQ(texts(*app), kRungs);
    EXPECT_EQ(la->undoAction(), 0);
    // Undo goes one step back and is not itself undoable, so a second call is refused.
    EXPECT_EQ(la->undo(line).code(), 5122);

    // What was cut is on the clipboard still.
    ASSERT_TRUE(la->paste(7, 1));
    EXPECT_EQ(la->NumLines(), 12);
    EXPECT_EQ(texts(*app)[6], kRungs[0]);
}

TEST_F(ProgramUndo, BlockChangesAndTheirUndo)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and work on the line array
        // passed in.
        vqStatus (*change)(vqLineArray&);
        // The kind of change undoAction reports: 1 cut, 2 paste, 4 delete, 5 blank line, and 0
        // when there is nothing to undo.
        int action;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"cut", [](vqLineArray& l) { return l.cut(2, 3); }, 1, lines({1, 4, 5, 6})},
        {"delete", [](vqLineArray& l) { return l.deleteLines(4, 6); }, 4, lines({1, 2, 3})},
        {"paste",
         [](vqLineArray& l) {
             EXPECT_TRUE(l.copy(4, 5));
             return l.paste(1, 1);
         },
         2, lines({4, 5, 1, 2, 3, 4, 5, 6})},
        {"blank line",
         [](vqLineArray& l) {
             l.insertBlankLine(3);
             return vqStatus();
         },
         5,
         {"LD %I0.1", "AND %I0.2", "", "ST %Q0.1", "LD %I0.3", "ST %Q0.2", "END"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(*app, kRungs);
        // Drops any record left by loading, so that the action checked below can only come from
        // the change under test.
        la->disableUndo();
        ASSERT_TRUE(c.change(*la));
        EXPECT_EQ(texts(*app), c.after);
        EXPECT_EQ(la->undoAction(), c.action);
        int line = 0;
        ASSERT_TRUE(la->undo(line));
        EXPECT_EQ(texts(*app), kRungs);
        EXPECT_EQ(la->undoAction(), 0);
    }
}

TEST_F(ProgramUndo, CopyIsNotUndoableAndAnEmptyClipboardGivesNothing)
{
    EXPECT_EQ(la->paste(1, 1).code(), 5405);
    // The second argument chooses the source: 1 is the shared clipboard, 0 the undo store.
    EXPECT_EQ(la->paste(1, 0).code(), 5405) << "nothing in the undo store yet";
    ASSERT_TRUE(la->deleteLines(1, 1));
    // The delete before it could be undone; copying discards that record, and the deletion stands.
    ASSERT_TRUE(la->copy(1, 2));
    EXPECT_EQ(la->undoAction(), 0);
    int line = 0;
    EXPECT_EQ(la->undo(line).code(), 5122);
    EXPECT_EQ(texts(*app), lines({2, 3, 4, 5, 6}));
}

TEST_F(ProgramUndo, PastedLabelThatExistsGoesInOffline)
{
    load(*app, {"%L3:", "LD %I0.1", "ST %Q0.1"});
    ASSERT_TRUE(la->copy(1, 2));
    ASSERT_TRUE(la->paste(4, 1));
    EXPECT_EQ(la->NumLines(), 5);
    EXPECT_EQ(la->labelCount(3, vqLabelHead), 2);
    int line = 0;
    ASSERT_TRUE(la->undo(line));
    EXPECT_EQ(la->labelCount(3, vqLabelHead), 1);
}

TEST_F(ProgramUndo, LinesFromAnotherApplicationResolveAgainstThisOne)
{
    // The symbol is defined before the program is loaded, so that PUMP resolves to %M3 when its
    // line compiles.
    symbol(*app, "%M3", "PUMP", "");
    load(*app, {"LD PUMP", "ST %Q0.1"});
    ASSERT_TRUE(la->copy(1, 2));

    auto other = makeApp();
    symbol(*other, "%M5", "PUMP", "");
    // The name decides, not the address: PUMP was %M3 where it was copied and is %M5 here.
    ASSERT_TRUE(other->GetLA()->paste(1, 1));
    vqString t;
    (*other->GetLA())[1].text(t, 0, 0, 0);
    EXPECT_EQ(squeezed(t), "LD %M5");

    // Pasted back into the application that copied them, they are taken as they are.
    ASSERT_TRUE(la->paste(3, 1));
    (*la)[3].text(t, 0, 0, 0);
    EXPECT_EQ(squeezed(t), "LD %M3");

    // An application made after the copy does not change whose symbols the lines were written with.
    auto third = makeApp();
    // %M3 carries another name here, so a paste by address would give %M3 and a paste by name
    // gives %M7.
    symbol(*third, "%M3", "OTHER", "");
    symbol(*third, "%M7", "PUMP", "");
    ASSERT_TRUE(third->GetLA()->paste(1, 1));
    (*third->GetLA())[1].text(t, 0, 0, 0);
    EXPECT_EQ(squeezed(t), "LD %M7");

    // Once the copying application is gone, the lines come with their addresses.
    la = nullptr;
    // The clipboard belongs to the fixture and outlives app, but the symbols the lines were copied
    // with go with it, so PUMP can no longer be looked up by name.
    app.reset();
    ASSERT_TRUE(third->GetLA()->paste(1, 1));
    (*third->GetLA())[1].text(t, 0, 0, 0);
    EXPECT_EQ(squeezed(t), "LD %M3");
}

TEST_F(ProgramUndo, PasteThatStopsRecordsWhatWentIn)
{
    // Three lines of room left: a paste of five stops after three, and undo takes out those.
    std::vector<std::string> full(vqLineArray::kMaxLines - 3, "LD %I0.1");
    load(*app, full);
    ASSERT_TRUE(la->copy(1, 5));
    vqStatus s = la->paste(2, 1);
    EXPECT_FALSE(s);
    EXPECT_EQ(s.code(), 5120);
    // The message tells how many lines went in.
    EXPECT_NE(std::string(s.error(vqStatus::last)).find("3"), std::string::npos);
    EXPECT_EQ(la->NumLines(), vqLineArray::kMaxLines);
    EXPECT_EQ(la->undoAction(), 2);
    int line = 0;
    ASSERT_TRUE(la->undo(line));
    EXPECT_EQ(line, 2);
    // Undo takes out the three lines that were pasted. Had five been recorded, two of the
    // program's own would go as well.
    EXPECT_EQ(la->NumLines(), vqLineArray::kMaxLines - 3);
}

TEST_F(ProgramUndo, RungReplacedThroughTheSpecialBlock)
{
    // The range first..last is replaced by rung. In the first case six lines lose three and gain
    // two, leaving five; in the third no blank line is left over from the emptied program.
    const struct {
        const char* what;
        int first, last;
        std::vector<std::string> rung;
        std::vector<std::string> after;
    } cases[] = {
        {"a rung replaced", 1, 3, {"LD %I0.5", "ST %Q0.5"}, {"LD %I0.5", "ST %Q0.5", "LD %I0.3", "ST %Q0.2", "END"}},
        {"a new rung",
         4,
         3,
         {"LD %I0.6", "ST %Q0.6"},
         {"LD %I0.1", "AND %I0.2", "ST %Q0.1", "LD %I0.6", "ST %Q0.6", "LD %I0.3", "ST %Q0.2", "END"}},
        {"the whole program", 1, 6, {"LD %I0.7", "ST %Q0.7"}, {"LD %I0.7", "ST %Q0.7"}},
        {"a rung removed", 4, 5, {}, {"LD %I0.1", "AND %I0.2", "ST %Q0.1", "END"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load(*app, kRungs);
        ASSERT_TRUE(replaceRung(*la, c.first, c.last, c.rung));
        EXPECT_EQ(texts(*app), c.after);
        // Both ends are -1 while no block is open.
        EXPECT_EQ(la->SpecialStart(), -1);
        EXPECT_EQ(la->SpecialEnd(), -1);
        // A committed block leaves no undo step, though the program counts as modified.
        EXPECT_EQ(la->undoAction(), 0);
        EXPECT_TRUE(la->modified());
    }
}

TEST_F(ProgramUndo, CancelledBlockLeavesTheProgramAndItsFlagsAsBefore)
{
    // Old lines kept or taken out, each with a range inside the program, the whole program and an
    // empty range.
    for (int removeOld : {0, 1}) {
        for (const auto& range : {std::pair{2, 3}, std::pair{1, 6}, std::pair{4, 3}}) {
            SCOPED_TRACE(std::to_string(removeOld) + " " + std::to_string(range.first) + ".." +
                         std::to_string(range.second));
            load(*app, kRungs);
            // Loading leaves the program modified, so both flags are set to known values here for
            // the cancel to bring back.
            la->modified(0);
            vqLineArrayProbe::setValidated(*la);
            la->setSpecial(range.first, range.second, removeOld);
            EXPECT_EQ(la->SpecialStart(), range.first);
            // A block with no lines ends one before its start: 2..3 with the old lines removed
            // runs from 2 to 1, and with them kept from 2 to 3.
            EXPECT_EQ(la->SpecialEnd(), removeOld || range.first > range.second ? range.first - 1 : range.second);
            vqString a("LD %I0.4"), b("ST %Q0.4");
            ASSERT_TRUE(la->insertSpecial(a));
            ASSERT_TRUE(la->insertSpecial(b));
            // Two staged lines extend the block. For 2..3 it ends at 3 when the old lines are out,
            // and at 2 + 3 = 5 when they are kept, two old and two new.
            EXPECT_EQ(la->SpecialEnd(),
                      la->SpecialStart() +
                          (removeOld || range.first > range.second ? 1 : range.second - range.first + 2));
            la->cancelInsertSpecial();
            EXPECT_EQ(texts(*app), kRungs);
            EXPECT_FALSE(la->modified());
            EXPECT_TRUE(la->validated());
            EXPECT_EQ(la->SpecialStart(), -1);
            EXPECT_EQ(la->undoAction(), 0);
        }
    }
}

TEST_F(ProgramUndo, UndoRecordSurvivesWhileTheBlockIsOpen)
{
    la->setSpecial(2, 3, 1);
    la->disableUndo();
    EXPECT_EQ(la->undoAction(), 4);
    la->removeSpecial();
    EXPECT_EQ(la->SpecialEnd(), 1);
    la->cancelInsertSpecial();
    EXPECT_EQ(texts(*app), kRungs);
}
