// Program lines on the target: each instruction-list line is encoded into its line record and
// sent as a line request; read and deleted lines come back as text. Whole programs written to
// or read from the local image go in blocks of lines (the batched download and upload).
// Results are the module's codes (0 success; 10-28 encoding and decoding, 31 and 40 line
// numbers, the rest through the transfer table).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plclines {

constexpr unsigned kMaxLines = 1000;
constexpr std::size_t kTextSize = 256;  // room for the text of any line and its NUL

constexpr int kLineOutOfRange = 31;
constexpr int kTooManyLines = 40;

// The class bits of a line's information byte from its parsed form (the codec's ParsedLine
// as bytes: form, slots).
uint8_t InstructionClass(uint16_t form, uint8_t instruction, uint8_t firstOperandCode);

// Text (up to five leading blanks skipped) into an 18-byte line record for this line number.
int EncodeLine(const char* text, unsigned line, uint8_t record[18]);
// A line record back into text (within size bytes, line breaks made blanks).
int DecodeLine(const uint8_t record[18], char* text, std::size_t size);
// 1 when the text parses and encodes.
uint8_t IsLineCorrect(const char* text);

int NumberOfLine(unsigned& count);
int InsertLine(const char* text, unsigned line);
int ModifyLine(const char* text, unsigned line);
int DeleteLine(char* text, unsigned line, std::size_t size = kTextSize);
int ReadLine(char* text, unsigned line, std::size_t size = kTextSize);
// Clears the program and keeps the scheduler blocks, also when the clearing is refused.
int ClearAllLine();

void StartOptimizeDownload();
// Sends what is left and runs the program check; the batching ends whatever happens.
int EndOptimizeDownload();
void StartOptimizeUpload();
void EndOptimizeUpload();

// While set the offline emulation leaves its program check until the end of the download.
bool IsBatchedDownload();

}  // namespace plclines
