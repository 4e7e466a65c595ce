/*
 * Renders the drum configuration as text rows of fixed width, read attribute by attribute through
 * CConfigText. formatDrum appends one drum's head, step rows and output rows to the caller's
 * string, with the wording taken from numbered messages. formatDrumTables runs it for each drum
 * over one shared CConfigText, and registerDrumScheduleTables hands that function to the
 * configuration view. Text is appended as the reads succeed, so a failure leaves the rows written
 * so far in the string.
 */
#include "workbench/config/CConfigDrumTable.h"

#include "workbench/config/CConfigDrumOutput.h"
#include "workbench/config/CConfigScheduleTable.h"
#include "workbench/config/CConfigViewModel.h"

namespace config {

namespace {

enum : long {
    msgDrumHead = 3561,
    msgDrumSymbol = 3562,
    msgDrumSteps = 3563,
    msgDrumStep = 3564,
    msgDrumOutputs = 3565,
    msgDrumBit = 3566,
    msgNone = 3500,
};

constexpr const char* drumBorder = "+----------+----------------------------------------------------+";
// The border's width with its line feed: rows are closed to it.
constexpr int drumWidth = 66;

// Logs the message into a status of its own and takes the text of that last entry, so the
// formatted wording is obtained without touching the status the caller is tracking.
template <class... A> std::string message(long id, const A&... args)
{
    vqStatus st;
    st.log(id, args...);
    return st.error(vqStatus::last).charText();
}

vqString numbered(const char* prefix, unsigned n)
{
    vqString name(prefix);
    name.addNum(static_cast<long>(n));
    return name;
}

}  // namespace

vqStatus formatDrum(CConfigText& text, std::string& out, int drum)
{
    const vqString name = numbered("%DR", static_cast<unsigned>(drum));
    vqString attribute(name);
    attribute += ".NBSTEP";
    unsigned last = 0;
    vqStatus st = text.readUInt(attribute, last);
    // Nothing has been appended yet, so a drum whose step count cannot be read leaves no trace in
    // out.
    if (!st) return st;
    vqString symbol;
    text.getPaddedSymbol(name, symbol);
    // The attribute holds the number of the last step, not the count: a stored 7 means the 8 steps
    // 0 to 7.
    const unsigned steps = last + 1;

    out += message(msgDrumHead, drum, steps);
    out += message(msgDrumSymbol, symbol);
    out += message(msgDrumSteps);
    for (unsigned s = 0; s < steps; ++s) {
        vqString stepName(name);
        stepName += ".STEP";
        stepName.addNum(static_cast<long>(s));
        unsigned mask = 0;
        if (!(st = text.readUInt(stepName, mask))) return st;
        // Taken before the row's first text, because closeRow needs the row's start and its
        // present end to fill it up to the border.
        const size_t rowStart = out.size();
        out += message(msgDrumStep, s);
        // Bit 0 comes first, so a mask of 5 prints as 1 0 1 followed by zeros. Each digit after
        // the first takes three characters with its two blanks, which keeps the columns aligned.
        for (int b = 0; b < 16; ++b) {
            out += b == 0 ? " " : "  ";
            out += static_cast<char>('0' + CConfigText::isBitSet(mask, b));
        }
        out += CConfigText::closeRow(rowStart, drumWidth, out.size());
    }
    out += message(msgDrumOutputs);
    for (int b = 0; b < 16; ++b) {
        vqString bitName(name);
        bitName += ".BIT";
        bitName.addNum(static_cast<long>(b));
        unsigned w = 0;
        if (!(st = text.readUInt(bitName, w))) return st;
        const size_t rowStart = out.size();
        out += message(msgDrumBit, CConfigText::formatPaddedNumber(b, 2));
        // The low byte marks the position within a group of eight by its lowest set bit; the
        // higher bits choose the group.
        const int low = BitNumberOfMask(w & 0xFFu);
        if (w == 0) {
            out += CConfigText::messageText(msgNone).charText();
        } else if (w & 0x8000u) {
            // Bits 8 to 11 count groups of eight: 0x8110 has group 1 and low bit 4, giving 1 * 8 +
            // 4 = %M12.
            const unsigned n = ((w >> 8) & 0x0Fu) * 8u + static_cast<unsigned>(low);
            vqString bitSymbol;
            if (!(st = text.getPaddedSymbol(numbered("%M", n), bitSymbol))) return st;
            out += " %M" + CConfigText::formatPaddedNumber(n, 3) + "  " + bitSymbol.charText() + " ";
        } else {
            // Bit 9 gives the module, and a clear bit 8 moves the output up by eight: 0x2202 has
            // module 1 and low bit 1, giving %Q1.9.
            const unsigned q = (w >> 9) & 1u;
            const int k = (w & 0x0100u) ? low : low + 8;
            vqString output(q ? "%Q1." : "%Q0.");
            output.addNum(static_cast<long>(k));
            vqString outputSymbol;
            if (!(st = text.getPaddedSymbol(output, outputSymbol))) return st;
            out += " %Q" + std::to_string(q) + "." + CConfigText::formatPaddedNumber(k, 2) + " " +
                   outputSymbol.charText() + " ";
        }
        out += CConfigText::closeRow(rowStart, drumWidth, out.size());
    }
    out += drumBorder;
    out += "\n\n";
    return st;
}

vqStatus formatDrumTables(vqPLCObjectList* objects, std::string& out)
{
    CConfigText text(objects);
    vqStatus st;
    // A drum that fails does not stop the next one; its partial table stays in out and its status
    // is replaced by the following drum's.
    for (int d = 0; d < drumCount; ++d) st = formatDrum(text, out, d);
    return st;
}

void registerDrumScheduleTables()
{
    // Both tables have one blank for a header; their failures are not shown.
    CConfigViewModel::registerTable(CConfigViewModel::Drums, formatDrumTables);
    CConfigViewModel::registerTable(CConfigViewModel::Schedule, formatScheduleTables);
}

}  // namespace config
