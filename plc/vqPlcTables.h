#pragma once
// The codec's own tables (operand patterns, instructions and the classes they take, the memory
// map) and what the parser, encoder and decoder share of them. Not for callers of the codec.

#include <cstdint>
#include <string>

#include "plc/vqPlcCodec.h"

namespace codec {

struct OperandRow {
    const char* pattern;
    uint8_t code;
    uint8_t cls;
    uint8_t numbers;
    int16_t iLow, iHigh, jLow, jHigh;  // -1 -1: no range
};

constexpr int kOperandRows = 75;
extern const OperandRow kOperandTable[kOperandRows];

// The first row of a code, or null.
const OperandRow* rowOfCode(uint8_t code);
// A row refused by the capability flags.
bool codeRefused(uint8_t code);

// Operand codes the tables name.
enum : uint8_t {
    kSCB = 0xA1,
    kCounter = 0xA2,
    kDecimal = 0xA9,
    kDrumStep = 0xAB,
    kDrum = 0xAC,
    kFastCounter = 0xAF,
    kInputString = 0xB0,
    kOutputString = 0xB2,
    kFastPreset = 0xB3,
    kFastSetpoint = 0xB4,
    kHex = 0xB7,
    kInput = 0xB8,
    kKW = 0xBB,
    kKWTable = 0xBC,
    kKWIndexed = 0xBD,
    kLabel = 0xBF,
    kM = 0xC0,
    kMString = 0xC1,
    kMW = 0xC5,
    kMWTable = 0xC6,
    kMWIndexed = 0xC7,
    kMWBit = 0xC8,
    kPulseN = 0xCB,
    kPulseP = 0xCC,
    kOutput = 0xD1,
    kStepBit = 0xDD,
    kS = 0xDE,
    kSString = 0xDF,
    kSW = 0xE0,
    kSWTable = 0xE9,
    kLabelColon = 0x29,
    kSubColon = 0x2B,
    kSub = 0x2A,
};

// Operand categories of the template keys.
enum : uint8_t {
    kCatStatusBit = 0xF0,  // a bit of the status page
    kCatWordBit = 0xF1,    // a bit reached through a word
    kCatModuleBit = 0xF2,  // an input or output of modules 0-1
    kCatWord = 0xF3,
    kCatIndexed = 0xF4,
    kCatImmediate = 0xF5,  // decimal; a hexadecimal constant keys as its code 0xB7
    kCatBitString = 0xF6,
    kCatTable = 0xC6,
    kCatAny = 0x00,  // '*' of the table file
};

// Instruction numbers the rules name.
enum : uint8_t {
    kLD = 0x02,
    kAssign = 0x01,
    kAND = 0x46,
    kOR = 0x47,
    kXOR = 0x48,
    kANDP = 0x1C,
    kORP = 0x1D,
    kJMP = 0x26,
    kEXCH = 0x55,
    kREAD = 0x54,
};

struct Mnemonic {
    const char* text;
    uint8_t number;
};

// How the one-operand table's entries take their operand.
const char* mnemonicOf(int form, uint8_t number);
bool isBlockInput(uint8_t number);
bool isEdge(uint8_t number);
bool isRisingEdge(uint8_t number);
// The plain instruction of an edge instruction's family (LDR -> LD), or 0.
uint8_t edgeFamily(uint8_t number);
// The edge instruction of a family (rising or falling), or 0.
uint8_t edgeOf(uint8_t family, bool rising);
bool instructionRefused(uint8_t number);

// Lookups by text (0: not in the table, or refused by the capability flags).
uint8_t noOperandNumber(const char* text);
uint8_t oneOperandNumber(const char* text);
uint8_t comparisonNumber(const char* text);
uint8_t arithmeticNumber(const char* text);
uint8_t functionNumber(const char* text);
uint8_t shiftNumber(const char* text);
uint8_t blockOneNumber(const char* text);
const char* comparisonText(uint8_t number);

// Classes an instruction accepts in one of its operand positions (0-based, in slot order).
bool classAccepted(int form, uint8_t number, int position, uint8_t cls, uint8_t code);

// Where an operand lives: a byte address and a bit 0-7 for bits, the word address for words,
// the first word of a table, the base word of an indexed word. Both 0 when it has no row.
struct Place {
    uint16_t address = 0;
    uint8_t bit = 0;
};
Place placeOf(const Operand& op, uint8_t instruction);
// The edge memory of an edge instruction's operand (%Mi, %Ii.j).
Place edgePlaceOf(const Operand& op, bool rising);
uint16_t mwAddress(int i);

// The template category of the operand at a position of a form.
uint8_t categoryOf(int form, uint8_t instruction, const Operand& op);

// The operand a place belongs to, by the category it was encoded under.
bool statusBitAt(Place p, Operand& out);
// Bits through a word; edge is set to 1 (falling) or 2 (rising) for the %Mi edge memory.
bool wordBitAt(Place p, Operand& out, int& edge);
bool wordAt(uint16_t address, Operand& out);
bool edgeInputAt(Place p, bool rising, Operand& out);

// The numbers of an operand; %MW numbers and index words reach 511, beyond a byte.
int numberI(const Operand& op);
int numberJ(const Operand& op);
int numberK(const Operand& op);
Operand makeOperand(uint8_t code, int i, int j, int k);

// Range rules of one operand's numbers (not of immediates).
bool operandInRange(const Operand& op);

// The slots that hold the operands of a form, in order, and how many.
int operandSlots(int form, int slots[3]);

// The whole check of a parsed line: instruction, operand classes, ranges, form rules.
bool lineAccepted(const ParsedLine& line);

}  // namespace codec
