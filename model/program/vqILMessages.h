// Message numbers of the instruction-list compiler.
#pragma once

namespace vqMsg {

// The numbers are set one by one and have gaps, so a message can be added without moving the
// others.
constexpr int kBitConstantNotBoolean = 5000;  // LD, AND, OR, XOR with a constant other than 0, 1
constexpr int kSecondModifier = 5001;
// The bounds are those of a signed 16-bit word: -32768 still fits, 32768 does not.
constexpr int kConstantOutOfRange = 5003;  // outside -32768..32767
constexpr int kGrafcetStepRange = 5004;    // outside 1..62
// Counting starts at 0 here, unlike the Grafcet steps, so labels and subroutines have 16 numbers
// each.
constexpr int kLabelRange = 5005;          // outside 0..15
constexpr int kSubroutineRange = 5006;     // outside 0..15
constexpr int kSyntaxLd = 5012;
constexpr int kSyntaxSt = 5013;
constexpr int kBadInstruction = 5016;  // and the refused forms (Grafcet, MCS, MCR)
constexpr int kTooManyOperands = 5017;
constexpr int kSyntaxSubroutine = 5018;
constexpr int kBadIndexedWord = 5019;
constexpr int kAddressNotAllowed = 5021;
constexpr int kIndexedAddressNotAllowed = 5022;
constexpr int kSyntaxAnd = 5023;
constexpr int kSyntaxOr = 5024;
constexpr int kSyntaxXor = 5025;
constexpr int kSyntaxLabel = 5026;
constexpr int kUnknownObject = 5041;
constexpr int kUnresolvedSymbol = 5042;  // a warning: the line is kept
constexpr int kSyntaxAssign = 5051;
constexpr int kSyntaxArithmetic = 5052;
constexpr int kSyntaxSqrt = 5053;
constexpr int kSyntaxIncDec = 5054;
constexpr int kSyntaxWordLogic = 5055;
constexpr int kSyntaxNot = 5056;
constexpr int kSyntaxShift = 5057;
constexpr int kSyntaxConversion = 5058;
constexpr int kSyntaxBlk = 5059;
constexpr int kCommentCut = 5060;
constexpr int kEdgeNotAllowed = 5065;
constexpr int kOperandTooLong = 5067;
constexpr int kGrafcetNotConfigured = 5097;
constexpr int kNotInThisVersion = 5098;
// Both ends are allowed: a count of 16 passes, while 0 and 17 are out of range.
constexpr int kShiftCountRange = 5143;     // outside 1..16
constexpr int kAssignedValueRange = 5145;  // outside the destination's range
// The grammar in vqILParser.cpp takes a parenthesis after any BOOLEAN_OP token, so which operators
// may carry one is not settled there; kParenWithXor and kParenWithLd name the same kind of
// refusal.
constexpr int kParenWithSt = 5151;
constexpr int kParenWithXor = 5152;
constexpr int kConstantWithLdn = 5155;
constexpr int kCompareWithModifier = 5170;
constexpr int kConstantWithParen = 5171;
constexpr int kParenWithLd = 5172;
constexpr int kModifierOnSc = 5173;
constexpr int kLengthMismatch = 5174;
constexpr int kSourceKindNotAccepted = 5175;
constexpr int kSymbolAddressNotAllowed = 5195;
constexpr int kIndexedSymbolAddressNotAllowed = 5196;
constexpr int kBadIndexName = 5197;

}  // namespace vqMsg
