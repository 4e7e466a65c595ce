// The clipboard and undo store: plain lists of lines over a line store.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/program/tests/lines_fixture.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqLine.h"

namespace {

class LinesClipboard : public LinesWorkFolder {};

TEST_F(LinesClipboard, ClipboardIsAListOfLines)
{
    vqClipBoard clip(nullptr, "clip.dbf");
    ASSERT_TRUE(clip.isOpen());
    EXPECT_EQ(clip.num(), 0);
    vqLine l;
    for (int i = 0; i < 3; ++i) {
        setLine(l, vqCode::kLd + uint32_t(i) * 0x100, ("%M" + std::to_string(i)).c_str(), "",
                i == 1 ? "(* one *)" : "");
        clip.add(l);
    }
    ASSERT_EQ(clip.num(), 3);
    vqLine out;
    clip.getFirst(out);
    EXPECT_STREQ(out.field(1), "%M0");
    clip.getNext(out);
    EXPECT_STREQ(out.field(1), "%M1");
    EXPECT_STREQ(out.comment(), "(* one *)");
    clip.getNext(out);
    EXPECT_STREQ(out.field(1), "%M2");
    clip.getNext(out);  // past the end: the last line again
    EXPECT_STREQ(out.field(1), "%M2");
    EXPECT_EQ(clip.getOwner(), nullptr);
    clip.flush();
    EXPECT_EQ(clip.num(), 0);
    clip.add(l);
    clip.getFirst(out);
    EXPECT_EQ(out.lineOperator(), vqCode::kOr);

    vqClipBoard undo(nullptr, "undo.dbf");
    EXPECT_TRUE(undo.isOpen());
}

// Every program has its own undo store on "undo.dbf": two of them must not share a file.
TEST_F(LinesClipboard, StoresOfOneNameKeepTheirOwnLines)
{
    vqLine l, out;
    auto first = std::make_unique<vqClipBoard>(nullptr, "undo.dbf");
    vqClipBoard second(nullptr, "undo.dbf");
    ASSERT_TRUE(first->isOpen());
    ASSERT_TRUE(second.isOpen());
    // Two lines each, so that reading line 1 back goes to the file.
    setLine(l, vqCode::kLd, "%M1", "", "(* of the first *)");
    first->add(l);
    setLine(l, vqCode::kAnd, "%M2", "", "(* of the second *)");
    second.add(l);
    setLine(l, vqCode::kOr, "%M3", "", "(* more *)");
    first->add(l);
    second.add(l);
    first->getFirst(out);
    EXPECT_STREQ(out.comment(), "(* of the first *)");
    second.getFirst(out);
    EXPECT_STREQ(out.comment(), "(* of the second *)");
    first.reset();
    vqClipBoard third(nullptr, "undo.dbf");
    ASSERT_TRUE(third.isOpen());
    third.add(l);
    third.add(l);
    second.getNext(out);
    second.getFirst(out);
    EXPECT_STREQ(out.comment(), "(* of the second *)");
}

}  // namespace
