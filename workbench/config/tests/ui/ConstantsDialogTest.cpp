// The constants dialog offscreen: the four notations of one word, the texts that do not read,
// and the word stored as typed, a zero byte included.
#include "workbench/config/tests/ui/ConfigUiFixture.h"

#include "workbench/config/CConfigWindowModel.h"
#include "workbench/config/CConstantsDlg.h"

namespace {

// Opens the constants dialog on single words and checks three things: how a word is shown, what a
// typed text stores and what happens to a text that does not read. Callbacks queued before
// openConfigDialog act as the user, and the word is read back from the object list once the dialog
// has closed. Tests that need the Next button also pass a window model with the request, while the
// others open the dialog on its own.
class ConstantsDialogTest : public ConfigUiTest {
protected:
    // The enumerator itself is used as the index into the combo box, so the list and the enum must
    // keep the same order, with Decimal at 0.
    static void choose(CDialog& d, CConstantNotation::Notation n) { d.combo(IDC_CONSTANT_NOTATION)->userSelect(n); }
};

TEST_F(ConstantsDialogTest, OneWordInEachNotation)
{
    struct Case {
        unsigned word;
        const char* decimal;
        const char* hexadecimal;
        const char* binary;
        const char* ascii;
    };
    // The same 16 bits seen four ways. 0x4100 is 65 * 256 = 16640 in decimal, and its zero low
    // byte appears as an escape, since "A" alone would read back as 0x0041.
    const Case cases[] = {
        {0xFFFF, "-1", "FFFF", "1111111111111111", "\\xFF\\xFF"},
        {0x0041, "65", "0041", "1000001", "A"},
        {0x4100, "16640", "4100", "100000100000000", "A\\x00"},
        {0x0000, "0", "0000", "0", ""},
    };
    for (const Case& c : cases) {
        set("%KW7", c.word);
        dialogs.queue([&c](CDialog& d) {
            EXPECT_EQ(textOf(d, IDC_CONSTANT_VALUE), c.decimal);
            choose(d, CConstantNotation::Hexadecimal);
            EXPECT_EQ(textOf(d, IDC_CONSTANT_VALUE), c.hexadecimal);
            choose(d, CConstantNotation::Binary);
            EXPECT_EQ(textOf(d, IDC_CONSTANT_VALUE), c.binary);
            choose(d, CConstantNotation::Ascii);
            EXPECT_EQ(textOf(d, IDC_CONSTANT_VALUE), c.ascii);
            // The text read back is the same word: OK finds nothing to store.
            d.button(IDOK)->click();
            EXPECT_TRUE(d.isEnded());
        });
        // False means that nothing was stored: the word went through all four notations and OK
        // found it unchanged.
        EXPECT_FALSE(openConfigDialog(request(CConfigViewModel::Constants, 7))) << c.word;
        EXPECT_EQ(read("%KW7") & 0xFFFFu, c.word);
    }
    // No administrator question, no refusal.
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_FALSE(transactionOpen());
}

TEST_F(ConstantsDialogTest, TypedWordsAreStoredAsTheyRead)
{
    struct Case {
        CConstantNotation::Notation notation;
        const char* text;
        unsigned word;
    };
    // In the character notation the first character is the high byte. An escaped zero followed by
    // A gives 0x0041, while Z followed by an escaped zero gives 0x5A00.
    const Case cases[] = {
        {CConstantNotation::Decimal, "-32768", 0x8000},
        {CConstantNotation::Decimal, "65535", 0xFFFF},
        {CConstantNotation::Hexadecimal, "16#00FF", 0x00FF},
        {CConstantNotation::Binary, "2#1010101010101010", 0xAAAA},
        {CConstantNotation::Ascii, "\\x00A", 0x0041},
        {CConstantNotation::Ascii, "Z\\x00", 0x5A00},
        {CConstantNotation::Decimal, "", 0},
    };
    set("%KW9", 1234);
    // The cases write to the same word one after another. Each expects a value different from the
    // one before, so a store that didn't happen can't go unnoticed.
    for (const Case& c : cases) {
        dialogs.queue([&c](CDialog& d) {
            choose(d, c.notation);
            // Pasted whole: a half-typed text may not read yet.
            d.edit(IDC_CONSTANT_VALUE)->SetWindowText(c.text);
            d.button(IDOK)->click();
            EXPECT_TRUE(d.isEnded()) << c.text;
        });
        openConfigDialog(request(CConfigViewModel::Constants, 9));
        EXPECT_EQ(read("%KW9") & 0xFFFFu, c.word) << c.text;
    }
    EXPECT_TRUE(shownIds().empty());
}

TEST_F(ConstantsDialogTest, TextsThatDoNotReadAreReportedAndNothingIsStored)
{
    set("%KW2", 5);
    struct Case {
        CConstantNotation::Notation notation;
        const char* text;
    };
    const Case cases[] = {
        {CConstantNotation::Decimal, "70000"},
        {CConstantNotation::Hexadecimal, "00FF0"},
        {CConstantNotation::Binary, "12"},
        {CConstantNotation::Ascii, "ABC"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        dialogs.queue([this, &c](CDialog& d) {
            retype(d, IDC_CONSTANT_INSTANCE, "2");
            choose(d, c.notation);
            d.edit(IDC_CONSTANT_VALUE)->SetWindowText(c.text);
            // The first report comes as soon as the text is set, before any button is pressed. OK
            // and Next then add one each, and neither leaves the instance.
            EXPECT_EQ(shownIds(), std::vector<long>{1776}) << c.text;
            d.button(IDOK)->click();
            EXPECT_FALSE(d.isEnded());
            EXPECT_EQ(shownIds(), (std::vector<long>{1776, 1776})) << c.text;
            d.button(IDC_CONSTANT_NEXT)->click();
            EXPECT_EQ(textOf(d, IDC_CONSTANT_INSTANCE), "2");
            EXPECT_EQ(shownIds(), (std::vector<long>{1776, 1776, 1776})) << c.text;
            d.button(IDCANCEL)->click();
        });
        // The request holds only a pointer to this model, so the model has to live until
        // openConfigDialog returns.
        CConfigWindowModel window(application(), access.get());
        CConfigDialogRequest r = request(CConfigViewModel::Constants, 0);
        r.inWindow = true;
        r.window = &window;
        EXPECT_FALSE(openConfigDialog(r));
        EXPECT_EQ(read("%KW2"), 5u);
    }
    EXPECT_FALSE(transactionOpen());
}

TEST_F(ConstantsDialogTest, EachLoadShowsDecimal)
{
    set("%KW1", 0x10);
    CConfigWindowModel window(application(), access.get());
    CConfigDialogRequest r = request(CConfigViewModel::Constants, 0);
    r.inWindow = true;
    r.window = &window;
    dialogs.queue([](CDialog& d) {
        choose(d, CConstantNotation::Hexadecimal);
        d.button(IDC_CONSTANT_NEXT)->click();
        // The notation is not carried over to the next constant. Left in hexadecimal, the word
        // 0x10 would show as 0010 instead of 16.
        EXPECT_EQ(d.combo(IDC_CONSTANT_NOTATION)->GetCurSel(), 0);
        EXPECT_EQ(textOf(d, IDC_CONSTANT_VALUE), "16");
        screenshot(&d, "config-constants.png");
        d.button(IDCANCEL)->click();
    });
    openConfigDialog(r);
}

}  // namespace
