/*
 * Turns stored attribute values into the words the configuration tables show. The constructor
 * fills arrays of strings, partly from literals and partly from message texts that messageWord
 * fetches by number. A stored value is the index of its word, so the order of the entries carries
 * the meaning: moving one changes what a value is shown as.
 */
#include "workbench/config/CConfigWords.h"

#include "common/vqStatus.h"

namespace {

// The months are reached by adding to msgJanuary, so their twelve numbers must be consecutive:
// 3504 for January to 3515 for December.
enum : long {
    msgNone = 3500,
    msgYes = 3501,
    msgNo = 3502,
    msgNotConfigured = 3503,
    msgJanuary = 3504,
    msgNoFilter = 3616,
    msgEven = 3620,
    msgOdd = 3621,
    msgExtPlc = 3622,
    msgExtModbusSlave = 3623,
    msgLinkSlave = 3630,
    msgLinkMaster = 3631,
    msgModbusSlave = 3632,
    msgModbusMaster = 3633,
};

// Both arrays share N, so a list with a word too few or too many does not compile.
template <size_t N> void fill(vqString (&words)[N], const char* const (&texts)[N])
{
    for (size_t i = 0; i < N; ++i) words[i] = texts[i];
}

}  // namespace

vqString CConfigWords::messageWord(long id)
{
    vqStatus st;
    st.log(id);
    return st.error(vqStatus::last);
}

CConfigWords::CConfigWords()
{
    const vqString none = messageWord(msgNone);
    const vqString yes = messageWord(msgYes);
    const vqString no = messageWord(msgNo);
    const vqString even = messageWord(msgEven);
    const vqString odd = messageWord(msgOdd);

    // Entry 0 is given no word, so that the month number itself is the index.
    for (int m = 1; m <= 12; ++m) monthNames[m] = messageWord(msgJanuary + m - 1);
    extensionNoYes[0] = no;
    extensionNoYes[1] = yes;
    adjustNoYes[0] = no;
    adjustNoYes[1] = yes;
    thresholdOutputs[0] = none;
    thresholdOutputs[1] = "%Q0.1-%Q0.2";
    spareNoYes[0] = no;
    spareNoYes[1] = yes;
    pulseOutputTypes[0] = messageWord(msgNotConfigured);
    pulseOutputTypes[1] = "%PWM           ";
    pulseOutputTypes[2] = "%PLS           ";
    fill(timeBases, {"10 ms  ", "100 ms ", "1 s    ", "1 mn   ", "1 ms   ", ".1 ms  "});
    fill(timerTypes, {"TON", "TOF", "TP "});
    runStopInputs[0] = none;
    // 0 stands for no input, so the bit is one less than the value: 3 gives %I0.2.
    for (int i = 1; i <= 6; ++i) {
        runStopInputs[i] = "%I0.";
        runStopInputs[i].addNum(i - 1);
    }
    safetyOutputs[0] = none;
    for (int i = 1; i <= 4; ++i) {
        safetyOutputs[i] = "%Q0.";
        safetyOutputs[i].addNum(i - 1);
    }
    filterTimes[0] = messageWord(msgNoFilter);
    filterTimes[1] = "3 ms";
    filterTimes[2] = "12 ms";
    fill(registerTypes, {"FIFO", "LIFO"});
    // Values 1 and 2 cannot be told apart by their word.
    extensionStations[0] = no;
    extensionStations[1] = yes;
    extensionStations[2] = yes;
    // In order of code, not of speed: 4 is 115000 and 5 drops to 1200.
    fill(baudRates, {"9600  ", "19200 ", "38400 ", "76800 ", "115000", "1200  ", "2400  ", "4800  "});
    fill(extDataBits, {"8 (RTU)  ", "7 (ASCII)"});
    extParities[0] = even;
    extParities[1] = odd;
    extParities[2] = none;
    extPortTypes[0] = messageWord(msgExtPlc);
    extPortTypes[1] = messageWord(msgExtModbusSlave);
    fill(progDataBits, {"8        ", "7        "});
    // The two ports store their parities in opposite orders.
    progParities[0] = odd;
    progParities[1] = even;
    progParities[2] = none;
    progPortTypes[0] = "ASCII             ";
    progPortTypes[1] = messageWord(msgLinkSlave);
    progPortTypes[2] = messageWord(msgLinkMaster);
    progPortTypes[3] = messageWord(msgModbusSlave);
    progPortTypes[4] = messageWord(msgModbusMaster);
}
