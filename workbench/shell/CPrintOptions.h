// CPrintOptions: what the user chose to print, kept by the session for the whole run (never
// written to a file). The print dialog edits the part flags, the selection dialogs the rest,
// and the print job reads it.
#pragma once

struct ConfigPrintFlags {
    // 0 the configuration at all, 1 constants, 2 counters, 3 drums, 4 fast counter, 5 input
    // filtering, 6 I/O extension, 7 latch inputs, 8 %PLS/%PWM, 9 registers, 10 schedule blocks,
    // 11 system information, 12 timers.
    unsigned char section[13] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

struct CPrintOptions {
    ConfigPrintFlags configSections;
    unsigned char symbols = 1;
    int symbolOrder = 0;  // 0 by address, 1 by symbol
    unsigned char xref = 1;
    int xrefPart = 0;  // 0 the whole program, 1 the cross-reference options' selection
    unsigned char list = 1;
    int listRange = 0;  // 0 all lines, 2 listFrom to listTo
    int listFrom = 0;
    int listTo = 9999;
    unsigned char listOneColumnAddresses = 1;
    unsigned char listOneColumnSymbols = 0;
    unsigned char listTwoColumnsAddresses = 0;
    unsigned char ladder = 1;
    int ladderRange = 0;
    int ladderFrom = 0;
    int ladderTo = 9999;
    unsigned char ladderFourLines = 1;
    unsigned char ladderOneLineAddresses = 0;
    unsigned char ladderOneLineSymbols = 0;
    unsigned char coverPage = 1;
    unsigned char summary = 1;
};
