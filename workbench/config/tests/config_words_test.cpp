// The value words: literal words keep their padding, message words lose their trailing blanks.
#include <gtest/gtest.h>

#include <string>

#include "common/vqCodePage.h"
#include "workbench/config/CConfigWords.h"

namespace {

// The words are held in the application's code page, so the UTF-8 literals of the cases must be
// converted before their bytes can be compared.
std::string cp(const char* utf8) { return vqCodePage::fromUtf8(utf8); }

// One expected word. The arrays differ in length, so a case keeps a plain pointer with the count
// beside it. The pointer refers into the CConfigWords object, which must outlive the case; the
// array name serves only the failure message.
struct WordCase {
    const char* array;
    const vqString* words;
    size_t count;
    unsigned long value;
    const char* utf8;
};

// Takes the array by reference so that the compiler deduces its length. The count therefore cannot
// disagree with the array, and a bare pointer would not compile.
template <size_t N> WordCase at(const char* name, const vqString (&w)[N], unsigned long v, const char* text)
{
    return {name, w, N, v, text};
}

TEST(ConfigWords, EachArrayGivesItsWordForEachValue)
{
    // Declared ahead of the cases because they point into its arrays.
    const CConfigWords w;
    // The index is the stored value, so order matters as much as spelling. Months count from 1 and
    // entry 0 is empty. Run/stop inputs are shifted by one because 0 means none: value 6 gives
    // %I0.5. Time bases are not sorted by duration, as 4 and 5 are the shortest. The two parity
    // arrays hold the same words, but 0 and 1 are swapped between them, so one cannot replace the
    // other.
    const WordCase cases[] = {
        at("monthNames", w.monthNames, 0, ""),
        at("monthNames", w.monthNames, 1, "一月"),
        at("monthNames", w.monthNames, 11, "十一月"),
        at("monthNames", w.monthNames, 12, "十二月"),
        at("extensionNoYes", w.extensionNoYes, 0, "否"),
        at("extensionNoYes", w.extensionNoYes, 1, "是"),
        at("adjustNoYes", w.adjustNoYes, 0, "否"),
        at("adjustNoYes", w.adjustNoYes, 1, "是"),
        at("thresholdOutputs", w.thresholdOutputs, 0, "无"),
        at("thresholdOutputs", w.thresholdOutputs, 1, "%Q0.1-%Q0.2"),
        at("spareNoYes", w.spareNoYes, 1, "是"),
        at("pulseOutputTypes", w.pulseOutputTypes, 0, " 未    配    置"),
        at("pulseOutputTypes", w.pulseOutputTypes, 1, "%PWM           "),
        at("pulseOutputTypes", w.pulseOutputTypes, 2, "%PLS           "),
        at("timeBases", w.timeBases, 0, "10 ms  "),
        at("timeBases", w.timeBases, 1, "100 ms "),
        at("timeBases", w.timeBases, 2, "1 s    "),
        at("timeBases", w.timeBases, 3, "1 mn   "),
        at("timeBases", w.timeBases, 4, "1 ms   "),
        at("timeBases", w.timeBases, 5, ".1 ms  "),
        at("timerTypes", w.timerTypes, 0, "TON"),
        at("timerTypes", w.timerTypes, 1, "TOF"),
        at("timerTypes", w.timerTypes, 2, "TP "),
        at("runStopInputs", w.runStopInputs, 0, "无"),
        at("runStopInputs", w.runStopInputs, 1, "%I0.0"),
        at("runStopInputs", w.runStopInputs, 6, "%I0.5"),
        at("safetyOutputs", w.safetyOutputs, 0, "无"),
        at("safetyOutputs", w.safetyOutputs, 1, "%Q0.0"),
        at("safetyOutputs", w.safetyOutputs, 4, "%Q0.3"),
        at("filterTimes", w.filterTimes, 0, "没有滤波"),
        at("filterTimes", w.filterTimes, 1, "3 ms"),
        at("filterTimes", w.filterTimes, 2, "12 ms"),
        at("registerTypes", w.registerTypes, 0, "FIFO"),
        at("registerTypes", w.registerTypes, 1, "LIFO"),
        at("extensionStations", w.extensionStations, 0, "否"),
        at("extensionStations", w.extensionStations, 2, "是"),
        at("baudRates", w.baudRates, 0, "9600  "),
        at("baudRates", w.baudRates, 3, "76800 "),
        at("baudRates", w.baudRates, 4, "115000"),
        at("baudRates", w.baudRates, 7, "4800  "),
        at("extDataBits", w.extDataBits, 0, "8 (RTU)  "),
        at("extDataBits", w.extDataBits, 1, "7 (ASCII)"),
        at("extParities", w.extParities, 0, "偶数"),
        at("extParities", w.extParities, 1, "奇数"),
        at("extParities", w.extParities, 2, "无"),
        at("extPortTypes", w.extPortTypes, 0, "PLC 扩展"),
        at("extPortTypes", w.extPortTypes, 1, "Modbus Slave"),
        at("progDataBits", w.progDataBits, 0, "8        "),
        at("progDataBits", w.progDataBits, 1, "7        "),
        at("progParities", w.progParities, 0, "奇数"),
        at("progParities", w.progParities, 1, "偶数"),
        at("progParities", w.progParities, 2, "无"),
        at("progPortTypes", w.progPortTypes, 0, "ASCII             "),
        at("progPortTypes", w.progPortTypes, 1, "FERRO-LINK   Slave"),
        at("progPortTypes", w.progPortTypes, 2, "FERRO-LINK  Master"),
        at("progPortTypes", w.progPortTypes, 3, "Modbus       Slave"),
        at("progPortTypes", w.progPortTypes, 4, "Modbus      Master"),
    };
    for (const WordCase& c : cases) {
        // Checked before the word is read, and fatal, because indexing past the count would read
        // outside the array.
        ASSERT_LT(c.value, c.count) << c.array;
        EXPECT_EQ(std::string(c.words[c.value].charText()), cp(c.utf8)) << c.array << "[" << c.value << "]";
    }
}

// The tables line up on these widths: a word that lost or gained a blank shifts a column.
TEST(ConfigWords, LiteralWordsKeepTheirWidths)
{
    const CConfigWords w;
    // Padding is part of the word: "1 s" carries four trailing blanks to reach the same 7 as "100
    // ms" with one.
    for (const vqString& s : w.timeBases) EXPECT_EQ(s.length(), 7) << s.charText();
    for (const vqString& s : w.baudRates) EXPECT_EQ(s.length(), 6) << s.charText();
    for (const vqString& s : w.extDataBits) EXPECT_EQ(s.length(), 9) << s.charText();
    for (const vqString& s : w.progDataBits) EXPECT_EQ(s.length(), 9) << s.charText();
    // Only the two plain words are measured here. Entry 0 is made of double-byte characters and
    // has its exact text, blanks included, compared in the test above.
    EXPECT_EQ(w.pulseOutputTypes[1].length(), 15);
    EXPECT_EQ(w.pulseOutputTypes[2].length(), 15);
    // The longer port names reach 18 through blanks inside the text, while this one is filled up
    // at its end.
    EXPECT_EQ(w.progPortTypes[0].length(), 18);
}

// Tries the last valid index and the first invalid one: timer types have entries 0 to 2, so 2
// still gives its word and 3 gives the question mark. Months have 13 entries with the empty one,
// so 13 is the first value outside.
TEST(ConfigWords, AValueWithoutAWordReadsNothingOutsideTheArray)
{
    const CConfigWords w;
    EXPECT_STREQ(CConfigWords::word(w.timerTypes, 2), "TP ");
    EXPECT_STREQ(CConfigWords::word(w.timerTypes, 3), "?");
    EXPECT_STREQ(CConfigWords::word(w.monthNames, 13), "?");
    // The largest 32-bit value would turn into -1 if it were narrowed to a signed int and could
    // then pass a check against the upper bound alone.
    EXPECT_STREQ(CConfigWords::word(w.baudRates, 0xFFFFFFFFul), "?");
}

TEST(ConfigWords, AMessageTheTableLacksGivesTheReplacementText)
{
    // Copied into a string at once, because the returned word is a temporary that is gone after
    // this statement.
    const std::string t = CConfigWords::messageWord(999999).charText();
    // The replacement contains the number asked for, so a reader of the table can tell which
    // message is absent.
    EXPECT_NE(t.find("999999"), std::string::npos) << t;
    EXPECT_FALSE(t.empty());
}

}  // namespace
