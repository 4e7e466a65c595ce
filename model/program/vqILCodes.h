// Instruction codes of compiled lines: the family in the high byte of the code word and its
// modifier (negation, an edge, a comparison, the parenthesis) in the low byte.
#pragma once

#include <cstdint>

namespace vqCode {

constexpr uint32_t kFamilyMask = 0xFF00;

// Families.
constexpr uint32_t kLd = 0x0100;
constexpr uint32_t kAnd = 0x0200;
constexpr uint32_t kOr = 0x0300;
constexpr uint32_t kSt = 0x0400;
constexpr uint32_t kXor = 0x0500;
constexpr uint32_t kNot = 0x0600;    // N
constexpr uint32_t kReset = 0x0700;  // R
constexpr uint32_t kSet = 0x0800;    // S
constexpr uint32_t kMps = 0x0900;
constexpr uint32_t kMpp = 0x0A00;
constexpr uint32_t kMrd = 0x0B00;
constexpr uint32_t kSubroutineLabel = 0x0C00;  // SRn:
constexpr uint32_t kLabel = 0x0D00;            // %Ln:
constexpr uint32_t kEmptyLine = 0x0E00;
constexpr uint32_t kCommentLine = 0x0F00;
constexpr uint32_t kCloseParen = 0x1000;  // )
constexpr uint32_t kOperandF = 0x1100;    // the scanner's code of the word F
constexpr uint32_t kAssign = 0x1200;      // [ a := b ]
constexpr uint32_t kAdd = 0x1300;
constexpr uint32_t kSub = 0x1400;
constexpr uint32_t kMul = 0x1500;
constexpr uint32_t kDiv = 0x1600;
constexpr uint32_t kRem = 0x1700;
constexpr uint32_t kSqrt = 0x1800;
constexpr uint32_t kInc = 0x1900;
constexpr uint32_t kDec = 0x1A00;
constexpr uint32_t kWordAnd = 0x1B00;
constexpr uint32_t kWordOr = 0x1C00;
constexpr uint32_t kWordXor = 0x1D00;
constexpr uint32_t kWordNot = 0x1E00;
constexpr uint32_t kShl = 0x1F00;
constexpr uint32_t kShr = 0x2000;
constexpr uint32_t kRol = 0x2100;
constexpr uint32_t kRor = 0x2200;
constexpr uint32_t kBti = 0x2300;  // BTI, BCD_TO_INT
constexpr uint32_t kItb = 0x2400;  // ITB, INT_TO_BCD
constexpr uint32_t kSti = 0x2500;
constexpr uint32_t kIts = 0x2600;
constexpr uint32_t kEnd = 0x2700;
constexpr uint32_t kEndc = 0x2800;
constexpr uint32_t kEndcn = 0x2900;
constexpr uint32_t kJmp = 0x2A00;
constexpr uint32_t kJmpc = 0x2B00;
constexpr uint32_t kJmpcn = 0x2C00;
constexpr uint32_t kRet = 0x2D00;
constexpr uint32_t kSubroutineCall = 0x2E00;  // SRn
constexpr uint32_t kNop = 0x2F00;
constexpr uint32_t kRead = 0x3000;
constexpr uint32_t kExch = 0x3100;  // EXCH, SEND
constexpr uint32_t kFunc = 0x3200;
constexpr uint32_t kWrtc = 0x3300;
constexpr uint32_t kPtc = 0x3400;
constexpr uint32_t kDelta = 0x3500;
constexpr uint32_t kGrafcetPost = 0x3600;         // =*= POST
constexpr uint32_t kGrafcetJump = 0x3700;         // #
constexpr uint32_t kGrafcetStep = 0x3800;         // -*- n
constexpr uint32_t kGrafcetInitialStep = 0x3900;  // =*= n
constexpr uint32_t kGrafcetJumpTo = 0x3A00;       // # n
constexpr uint32_t kGrafcetDeactivate = 0x3B00;   // #D n
constexpr uint32_t kBlk = 0x3C00;
constexpr uint32_t kOutBlk = 0x3D00;
constexpr uint32_t kEndBlk = 0x3E00;
constexpr uint32_t kIn = 0x3F00;
constexpr uint32_t kUp = 0x4000;         // U
constexpr uint32_t kCountUp = 0x4100;    // CU
constexpr uint32_t kCountDown = 0x4200;  // CD
constexpr uint32_t kInput = 0x4300;      // I
constexpr uint32_t kOutput = 0x4400;     // O
constexpr uint32_t kMcr = 0x4500;
constexpr uint32_t kMcs = 0x4600;
constexpr uint32_t kPid = 0x4900;
constexpr uint32_t kFc2 = 0x4A00;

// Modifiers, added to a family.
constexpr uint32_t kNegated = 0x01;
constexpr uint32_t kFalling = 0x02;
constexpr uint32_t kRising = 0x03;
constexpr uint32_t kLess = 0x04;
constexpr uint32_t kGreater = 0x05;
constexpr uint32_t kNotEqual = 0x06;
constexpr uint32_t kEqual = 0x07;
constexpr uint32_t kLessEqual = 0x08;
constexpr uint32_t kGreaterEqual = 0x09;
constexpr uint32_t kParen = 0x10;  // AND( and OR(

// Comparison operators as the parser hands them to the builder (<, >, <=, >=, =, <>).
constexpr uint32_t kCompareLess = 0x8000;
constexpr uint32_t kCompareGreater = 0x8100;
constexpr uint32_t kCompareLessEqual = 0x8200;
constexpr uint32_t kCompareGreaterEqual = 0x8300;
constexpr uint32_t kCompareEqual = 0x8400;
constexpr uint32_t kCompareNotEqual = 0x8500;

}  // namespace vqCode
