[HEADER]
DATE = date #<today>
STANDARD = 'PLCOpen v0.1 1993'
SENDER = 'Korvanta Rorovaduvu'
[APPLICATION]
NAME = 'DEFAULT'
DATE = date #0000-00-00
VERSION = 'MZ462 V3.0'
[SOURCE_UNIT]
SU_TYPE = PROG
NAME = 'MAST_MAIN'
LANGUAGE = IL
BODY =
ADDRESS = MAST MAIN
VAR_GLOBAL CONSTANT
AT %KW0 := (0, DECI);
AT %KW1 := (0, DECI);
AT %KW2 := (0, DECI);
AT %KW3 := (0, DECI);
AT %KW4 := (0, DECI);
AT %KW5 := (0, DECI);
AT %KW6 := (0, DECI);
AT %KW7 := (0, DECI);
AT %KW8 := (0, DECI);
AT %KW9 := (0, DECI);
AT %KW10 := (0, DECI);
AT %KW11 := (0, DECI);
AT %KW12 := (0, DECI);
AT %KW13 := (0, DECI);
AT %KW14 := (0, DECI);
AT %KW15 := (0, DECI);
AT %KW16 := (0, DECI);
AT %KW17 := (0, DECI);
AT %KW18 := (0, DECI);
AT %KW19 := (0, DECI);
AT %KW20 := (0, DECI);
AT %KW21 := (0, DECI);
AT %KW22 := (0, DECI);
AT %KW23 := (0, DECI);
AT %KW24 := (0, DECI);
AT %KW25 := (0, DECI);
AT %KW26 := (0, DECI);
AT %KW27 := (0, DECI);
AT %KW28 := (0, DECI);
AT %KW29 := (0, DECI);
AT %KW30 := (0, DECI);
AT %KW31 := (0, DECI);
AT %KW32 := (0, DECI);
AT %KW33 := (0, DECI);
AT %KW34 := (0, DECI);
AT %KW35 := (0, DECI);
AT %KW36 := (0, DECI);
AT %KW37 := (0, DECI);
AT %KW38 := (0, DECI);
AT %KW39 := (0, DECI);
AT %KW40 := (0, DECI);
AT %KW41 := (0, DECI);
AT %KW42 := (0, DECI);
AT %KW43 := (0, DECI);
AT %KW44 := (0, DECI);
AT %KW45 := (0, DECI);
AT %KW46 := (0, DECI);
AT %KW47 := (0, DECI);
AT %KW48 := (0, DECI);
AT %KW49 := (0, DECI);
AT %KW50 := (0, DECI);
AT %KW51 := (0, DECI);
AT %KW52 := (0, DECI);
AT %KW53 := (0, DECI);
AT %KW54 := (0, DECI);
AT %KW55 := (0, DECI);
AT %KW56 := (0, DECI);
AT %KW57 := (0, DECI);
AT %KW58 := (0, DECI);
AT %KW59 := (0, DECI);
AT %KW60 := (0, DECI);
AT %KW61 := (0, DECI);
AT %KW62 := (0, DECI);
AT %KW63 := (0, DECI);
END_VAR
VAR_GLOBAL
AT %TM0 := (TON, 1 M, 9999, YES);
PUMP_RUN_TIMER AT %TM1 := (TON, 1 M, 9999, YES);
AT %TM2 := (TON, 1 M, 9999, YES);
AT %TM3 := (TON, 1 M, 9999, YES);
AT %TM4 := (TON, 1 M, 9999, YES);
AT %TM5 := (TON, 1 M, 9999, YES);
AT %TM6 := (TON, 1 M, 9999, YES);
AT %TM7 := (TON, 1 M, 9999, YES);
AT %TM8 := (TON, 1 M, 9999, YES);
AT %TM9 := (TON, 1 M, 9999, YES);
AT %TM10 := (TON, 1 M, 9999, YES);
AT %TM11 := (TON, 1 M, 9999, YES);
AT %TM12 := (TON, 1 M, 9999, YES);
AT %TM13 := (TON, 1 M, 9999, YES);
AT %TM14 := (TON, 1 M, 9999, YES);
AT %TM15 := (TON, 1 M, 9999, YES);
AT %TM16 := (TON, 1 M, 9999, YES);
AT %TM17 := (TON, 1 M, 9999, YES);
AT %TM18 := (TON, 1 M, 9999, YES);
AT %TM19 := (TON, 1 M, 9999, YES);
AT %TM20 := (TON, 1 M, 9999, YES);
AT %TM21 := (TON, 1 M, 9999, YES);
AT %TM22 := (TON, 1 M, 9999, YES);
AT %TM23 := (TON, 1 M, 9999, YES);
AT %TM24 := (TON, 1 M, 9999, YES);
AT %TM25 := (TON, 1 M, 9999, YES);
AT %TM26 := (TON, 1 M, 9999, YES);
AT %TM27 := (TON, 1 M, 9999, YES);
AT %TM28 := (TON, 1 M, 9999, YES);
AT %TM29 := (TON, 1 M, 9999, YES);
AT %TM30 := (TON, 1 M, 9999, YES);
AT %TM31 := (TON, 1 M, 9999, YES);
AT %C0 := (9999, YES);
AT %C1 := (9999, YES);
AT %C2 := (9999, YES);
AT %C3 := (9999, YES);
AT %C4 := (9999, YES);
AT %C5 := (9999, YES);
AT %C6 := (9999, YES);
AT %C7 := (9999, YES);
AT %C8 := (9999, YES);
AT %C9 := (9999, YES);
AT %C10 := (9999, YES);
AT %C11 := (9999, YES);
AT %C12 := (9999, YES);
AT %C13 := (9999, YES);
AT %C14 := (9999, YES);
AT %C15 := (9999, YES);
AT %R0 := (FIFO);
AT %R1 := (FIFO);
AT %R2 := (FIFO);
AT %R3 := (FIFO);
AT %DR0 := (1 M, (,,,,,,,,,,,,,,,), 8, 0, 0, 0, 0, 0, 0, 0, 0);
AT %DR1 := (1 M, (,,,,,,,,,,,,,,,), 8, 0, 0, 0, 0, 0, 0, 0, 0);
AT %DR2 := (1 M, (,,,,,,,,,,,,,,,), 8, 0, 0, 0, 0, 0, 0, 0, 0);
AT %DR3 := (1 M, (,,,,,,,,,,,,,,,), 8, 0, 0, 0, 0, 0, 0, 0, 0);
START AT %I0.0;
STOP AT %I0.1;
TANK_LEVEL_SETPOINT AT %MW100;
INFLOW_TOTAL_TODAY AT %MW200;
PUMP AT %Q0.0;
ALARM_LAMP_LEFT AT %Q0.1;
END_VAR
PROGRAM
(*PHRASE*)
(* PUMP STATION *)
(*END_PHRASE*)
(*PHRASE*)
(* THE PUMP RUNS FROM START UNTIL STOP *)
(*END_PHRASE*)
(*PHRASE*)
%L1:
LD    %I0.0
OR    %Q0.0
ANDN  %I0.1
ST    %Q0.0
(*END_PHRASE*)
(*PHRASE*)
(* ALARMS *)
LD    %I0.2
MPS
AND   %I0.3
ST    %Q0.1
MPP
ANDN  %I0.4
ST    %Q0.2
(*END_PHRASE*)
(*PHRASE*)
BLK   %TM1
LD    %I0.5
IN
OUT_BLK
LD    Q
ST    %Q0.3
END_BLK
(*END_PHRASE*)
(*PHRASE*)
BLK   %C1
LD    %I0.6
R
LD    %I0.7
CU
OUT_BLK
LD    D
ST    %Q0.4
END_BLK
(*END_PHRASE*)
(*PHRASE*)
LD    [ %MW0 > 5 ]
[ %MW100 := %MW200 * %MW300 ]
ST    %Q0.5
(*END_PHRASE*)
(*PHRASE*)
LD    [ %MW100 <> %MW101 ]
ST    %Q0.6
(*END_PHRASE*)
(*PHRASE*)
LDR   %I0.0
JMPC  %L1
(*END_PHRASE*)
(*PHRASE*)
LD    %I0.1
ST    %Q0.7
(*END_PHRASE*)
END_PROGRAM
[EOF]
