// A program of forty rungs for the ladder view's tests: every graphic code a program gives,
// every head kind the program gives, a Chinese rung comment, symbols, and rungs shown as
// instruction-list text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/vqCodePage.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"

namespace laddersample {

// Nine short rungs fill the program up between RET and END. They are rungs 30 to 38, so END is
// rung 39 and kRungs comes to 40; changing this count means changing kRungs too.
constexpr int kFiller = 9;
// These three rungs are the ones showSomeAsList() turns into text. They are a lone JMP, a rung of
// five lines (LD to ST %M30) and one of six (LD to ST %M31).
constexpr int kJumpAlone = 24, kFiveLines = 25, kSixLines = 26;
// Rungs of the sample by what they show.
constexpr int kLatch = 0, kEdges = 1, kXor = 4, kExpressions = 6, kJump = 7, kCall = 10, kMcs = 11, kTimer = 13,
              kCounter = 14, kDrum = 15, kRegister = 16, kPwm = 17, kStepCounter = 18, kShift = 19, kMessage = 20,
              kFastCounter = 21, kPulse = 22, kShort = 23, kEnd = 27, kSubroutine = 28, kReturn = 29, kRungs = 40;

// Code page 936 texts are written here in UTF-8.
inline std::vector<std::string> program()
{
    std::vector<std::string> p = {
        "(* Pompe principale *)",
        "(* 启动泵，直到按下停止 *)",
        "%L1:",
        "LD %I0.0",
        "OR %Q0.0",
        "ANDN %I0.1",
        "ST %Q0.0",
        "LDR %I0.2",
        "ANDF %I0.3",
        "STN %Q0.1",
        "LD %I0.4",
        "S %M0",
        "LD %I0.5",
        "R %M0",
        "LD %I0.6",
        "XOR %I0.7",
        "XORN %M1",
        "ST %Q0.2",
        "LD %M2",
        "XORR %M3",
        "XORF %M4",
        "ST %Q0.3",
        "LD [%MW0 > 5]",
        "[ %MW100 := %MW200 * %MW300 ]",
        "LDR %I0.0",
        "JMPC %L1",
        "LD 1",
        "ST %Q0.5",
        "LD %I0.0",
        "AND 0",
        "ST %Q0.6",
        "LD %I0.1",
        "SR2",
        "LD %I0.2",
        "MCS",
        "LD %I0.3",
        "MCR",
        "BLK %TM1",
        "LD %I0.5",
        "IN",
        "OUT_BLK",
        "LD Q",
        "ST %Q0.3",
        "END_BLK",
        "BLK %C1",
        "LD %I0.6",
        "R",
        "LD %I0.7",
        "CU",
        "OUT_BLK",
        "LD D",
        "ST %Q0.4",
        "END_BLK",
        "BLK %DR1",
        "LD %I0.1",
        "R",
        "LD %I0.2",
        "U",
        "OUT_BLK",
        "LD F",
        "ST %Q0.1",
        "END_BLK",
        "BLK %R1",
        "LD %I0.1",
        "R",
        "LD %I0.2",
        "I",
        "LD %I0.3",
        "O",
        "OUT_BLK",
        "LD E",
        "ST %Q0.1",
        "END_BLK",
        "BLK %PWM",
        "LD %I0.1",
        "IN",
        "END_BLK",
        "BLK %SC1",
        "LD %I0.1",
        "CU",
        "END_BLK",
        "BLK %SBR1",
        "LD %I0.1",
        "CD",
        "END_BLK",
        "BLK %MSG",
        "LD %I0.1",
        "R",
        "OUT_BLK",
        "LD D",
        "ST %Q0.1",
        "END_BLK",
        "BLK %FC",
        "LD %I0.1",
        "IN",
        "OUT_BLK",
        "LD F",
        "ST %Q0.1",
        "END_BLK",
        "BLK %PLS",
        "LD %I0.1",
        "IN",
        "OUT_BLK",
        "LD Q",
        "ST %Q0.1",
        "END_BLK",
        "LD %I0.7",
        "AND 1",
        "ST %Q0.7",
        "JMP %L1",
        "LD %I1.1",
        "AND %I1.2",
        "OR %I1.0",
        "ANDN %I1.7",
        "ST %M30",
        "LD %I1.3",
        "AND %I1.4",
        "OR %I1.5",
        "AND %I1.6",
        "ANDN %I1.7",
        "ST %M31",
        "LD %I1.0",
        "ENDC",
        "(* Sous-programme *)",
        "SR2:",
        "LD %M5",
        "ST %Q0.4",
        "RET",
    };
    // The inputs wrap after eight, so k = 8 reads %I1.0 again, while the coils run from %M10 to
    // %M18 and stay clear of the %M bits used above.
    for (int k = 0; k < kFiller; ++k) {
        p.push_back("LD %I1." + std::to_string(k % 8));
        p.push_back("ST %M" + std::to_string(10 + k));
    }
    // END closes the program as rung 39. The number after it, 40, is the insertion rung, which the
    // tests reach as kRungs.
    p.push_back("END");
    // The conversion runs last so that it covers the filler lines as well. Plain ASCII lines come
    // out unchanged; only the Chinese comment gets other bytes.
    for (std::string& line : p) line = vqCodePage::fromUtf8(line);
    return p;
}

// Symbols (UTF-8), applied after the program.
inline std::vector<std::pair<const char*, const char*>> symbols()
{
    // %TM1 has a symbol so that a block title can show both the operand and its name.
    return {
        {"%I0.0", "START"}, {"%I0.1", "STOP"}, {"%Q0.0", "PUMP"}, {"%Q0.1", "ALARM_LAMP_LEFT"}, {"%TM1", "RUN_TIMER"}};
}

// The rungs of one, five and six lines shown as instruction-list text.
inline void showSomeAsList(vqRungBuilder& rb)
{
    // The call toggles, so this is meant to run once on a freshly loaded program. The MCS rung is
    // not in the list, though the drawing test expects it as text too.
    for (int u : {kJumpAlone, kFiveLines, kSixLines}) rb.toggleListLadder(u);
}

// Stops at the first entry that is refused and returns false; entries before it stay applied.
// ADD_FAILURE records the failure without returning, which lets this function have a bool result
// where an ASSERT would need void.
inline bool applySymbols(vqPLCObjectList& objects)
{
    for (const auto& [address, symbol] : symbols()) {
        vqString a(address), s(vqCodePage::fromUtf8(symbol).c_str()), c("");
        vqStatus st = objects.updateEntry(a, s, c);
        if (!st) {
            ADD_FAILURE() << address << " " << st.code();
            return false;
        }
    }
    return true;
}

}  // namespace laddersample
