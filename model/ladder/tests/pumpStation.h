#pragma once
// A corpus program for the ladder print and export: a latched pump with comments and a label,
// an alarm fan, a timer, a counter, a comparison with an operation, a jump, and a last rung that
// the user shows as a list; with symbols for some of its objects.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"

inline const std::vector<std::string> kPumpStation = {
    "(* Pump station *)",
    "(* the pump runs from START until STOP *)",
    "%L1:",
    "LD %I0.0",
    "OR %Q0.0",
    "ANDN %I0.1",
    "ST %Q0.0",
    "(* Alarms *)",
    "LD %I0.2",
    "MPS",
    "AND %I0.3",
    "ST %Q0.1",
    "MPP",
    "ANDN %I0.4",
    "ST %Q0.2",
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
    "LD [%MW0 > 5]",
    "[ %MW100 := %MW200 * %MW300 ]",
    "ST %Q0.5",
    "LD [%MW100 <> %MW101]",
    "ST %Q0.6",
    "LDR %I0.0",
    "JMPC %L1",
    "LD %I0.1",
    "ST %Q0.7",
};

// Loads it into la with its symbols; false when a symbol is refused.
inline bool loadPumpStation(vqLineArray& la, vqPLCObjectList& objects,
                            const std::function<void(const std::vector<std::string>&)>& load)
{
    load(kPumpStation);
    for (const auto& [address, symbol] :
         std::vector<std::pair<const char*, const char*>>{{"%I0.0", "START"},
                                                          {"%I0.1", "STOP"},
                                                          {"%Q0.0", "PUMP"},
                                                          {"%Q0.1", "ALARM_LAMP_LEFT"},
                                                          {"%TM1", "PUMP_RUN_TIMER"},
                                                          {"%MW100", "TANK_LEVEL_SETPOINT"},
                                                          {"%MW200", "INFLOW_TOTAL_TODAY"}}) {
        vqString a(address), s(symbol), c("");
        if (!objects.updateEntry(a, s, c)) return false;
    }
    la.getRB()->toggleListLadder(la.getRB()->numRungs() - 1);
    return true;
}
