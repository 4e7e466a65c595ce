/*
 * Builds the text table of the pulse output's configuration. The five %PLS values are read first,
 * so a failed read returns before any text is added; the rows are then appended in order from
 * cfgtext messages. The type decides the layout: type 0 gets a head and a foot only, a %PWM ends
 * after the preset row, and a %PLS goes on with its loop and adjust rows.
 */
#include "workbench/config/CConfigPulseText.h"

#include "workbench/config/CConfigSystemText.h"

namespace {

enum : long {
    msgHead = 3520,
    msgSymbol = 3521,
    msgPreset = 3524,
    msgAdjust = 3525,
    msgBorder = 3526,
    msgFoot = 3527,
    msgOutput = 3599,
    msgLoop = 3607,
};

enum : unsigned { typeNone = 0, typePwm = 1, typePls = 2, baseTenthMs = 5 };

}  // namespace

CConfigPulseText::CConfigPulseText(vqPLCObjectList* objects) : text_(objects) {}

vqStatus CConfigPulseText::formatPlsPwm(std::string& out)
{
    const CConfigWords& w = text_.words();
    unsigned type = 0, preset = 0, base = 0, adjust = 0, loop = 0;
    vqStatus st = text_.readUInt(vqString("%PLS.TYP"), type);
    if (!st) return st;
    vqString symbol;
    // The symbol is looked up for a known type only. Any other non-zero type still prints its row,
    // with blanks in place of the symbol.
    if (type == typePwm) text_.getPaddedSymbol(vqString("%PWM"), symbol);
    else if (type == typePls) text_.getPaddedSymbol(vqString("%PLS"), symbol);
    else if (type != typeNone) symbol = "         ";
    if (!(st = text_.readUInt(vqString("%PLS.SP"), preset))) return st;
    if (!(st = text_.readUInt(vqString("%PLS.TB"), base))) return st;
    const std::string baseWord = CConfigWords::word(w.timeBases, base);
    if (!(st = text_.readUInt(vqString("%PLS.ADJ"), adjust))) return st;
    if (!(st = text_.readUInt(vqString("%PLS.LOOP"), loop))) return st;

    out += cfgtext::message(msgHead);
    out += "| %PLS/%PWM : ";
    out += CConfigWords::word(w.pulseOutputTypes, type);
    out += "                                   |\n";
    if (type != typeNone) {
        out += cfgtext::message(msgSymbol, symbol);
        const std::string border = cfgtext::message(msgBorder);
        out += border;
        vqString output;
        // This lookup runs after the head and symbol rows were appended, so a failure here returns
        // with a partial table in out.
        if (!(st = text_.getPaddedSymbol(vqString("%Q0.0"), output))) return st;
        out += cfgtext::message(msgOutput, output, baseWord);
        // The row's start offset has to be taken before its text is appended, because closeRow
        // gets it to know which part of out is the row.
        size_t row = out.size();
        out += cfgtext::message(msgPreset, preset);
        cfgtext::closeRow(out, row, border);
        if (type == typePls) {
            // Both conditions are needed: a loop of 1 with time base 3, for example, prints no
            // loop row.
            if (loop == 1 && base == baseTenthMs) {
                vqString input;
                if (!(st = text_.getPaddedSymbol(vqString("%I0.0"), input))) return st;
                row = out.size();
                out += cfgtext::message(msgLoop, "%I0.0");
                out += input.charText();
                cfgtext::closeRow(out, row, border);
            }
            row = out.size();
            out += cfgtext::message(msgAdjust, CConfigWords::word(w.adjustNoYes, adjust));
            cfgtext::closeRow(out, row, border);
        }
        out += border;
    } else {
        out += cfgtext::message(msgFoot);
    }
    out += "\n";
    return st;
}
