// CConfigWords: the words that the configuration tables show in place of attribute values,
// one array per attribute kind, indexed by the value the attribute holds. Built once by the
// constructor from literals and message texts, then only read.
#pragma once

#include <cstddef>

#include "common/vqString.h"

class CConfigWords {
public:
    CConfigWords();

    // The word of value in words, or "?" for a value the array has no word for.
    template <size_t N> static const char* word(const vqString (&words)[N], unsigned long value)
    {
        return value < N ? words[value].charText() : "?";
    }

    vqString monthNames[13];
    vqString extensionNoYes[2];
    vqString adjustNoYes[2];
    vqString thresholdOutputs[2];
    vqString spareNoYes[2];
    vqString pulseOutputTypes[3];
    vqString timeBases[6];
    vqString timerTypes[3];
    vqString runStopInputs[7];
    vqString safetyOutputs[5];
    vqString filterTimes[3];
    vqString registerTypes[2];
    vqString extensionStations[3];
    vqString baudRates[8];
    vqString extDataBits[2];
    vqString extParities[3];
    vqString extPortTypes[2];
    vqString progDataBits[2];
    vqString progParities[3];
    vqString progPortTypes[5];

    // The text of message id as a status gives it once logged without arguments.
    static vqString messageWord(long id);
};
