// The lines of the compiler's fixed-point table and the codes they compile to, as the
// entries of an array of { text, code } with the names of vqCode in scope. Included
// where the array is defined, by the compiler's tests and the codec's.
{"LD 1", kLd}, {"LD 0", kLd}, {"AND 1", kAnd}, {"OR 0", kOr}, {"LD %SC1.3", kLd},
    // edges
    {"LDR %I0.3", kLd | kRising}, {"LDF %M31", kLd | kFalling}, {"ANDR %I0.4", kAnd | kRising},
    {"ANDF %M0", kAnd | kFalling}, {"ORR %I1.2", kOr | kRising}, {"ORF %M7", kOr | kFalling},
    {"XORR %I0.5", kXor | kRising}, {"XORF %M8", kXor | kFalling},
    // operand words of a block
    {"LD Q", kLd}, {"LD E", kLd}, {"AND D", kAnd}, {"OR TH0", kOr}, {"LDN TH1", kLd | kNegated}, {"LD F", kLd},
    // parentheses
    {"AND( %I0.1", kAnd | kParen}, {"OR( %M3", kOr | kParen}, {"AND(N %I0.1", kAnd | kParen | kNegated},
    {"OR(N %M2", kOr | kParen | kNegated}, {"AND(F %I0.2", kAnd | kParen | kFalling},
    {"OR(R %I0.3", kOr | kParen | kRising}, {"ANDN( %I0.1", kAnd | kParen | kNegated},
    {"ORR( %I0.6", kOr | kParen | kRising}, {")", kCloseParen},
    // comparisons
    {"LD [ %MW0 < 5 ]", kLd | kLess}, {"LD [ %MW0 > %MW1 ]", kLd | kGreater}, {"LD [ %MW0 <> 16#FF ]", kLd | kNotEqual},
    {"AND [ %TM0.V = 100 ]", kAnd | kEqual}, {"OR [ %C0.V <= %KW3 ]", kOr | kLessEqual},
    {"AND [ %IW1.0 >= -5 ]", kAnd | kGreaterEqual}, {"AND( [ %MW2 < %MW3 ]", kAnd | kParen | kLess},
    {"OR( [ %MW2 = 0 ]", kOr | kParen | kEqual}, {"LD [ %MW0 < %MW1[%MW2] ]", kLd | kLess},
    {"LD [ %DR0.S = 3 ]", kLd | kEqual}, {"AND [ %FC.V > #10 ]", kAnd | kGreater},
    // outputs
    {"ST %Q0.1", kSt}, {"STN %M5", kSt | kNegated}, {"ST %MW3:X2", kSt}, {"ST %SW4:X1", kSt}, {"ST %QW1.0:X3", kSt},
    {"ST %S6", kSt}, {"ST %SBR2.3", kSt}, {"ST %SC1.4", kSt}, {"S %M1", kSet}, {"R %Q0.3", kReset}, {"R %C1", kReset},
    {"S %C1", kSet}, {"R %DR0", kReset}, {"R %R1", kReset}, {"R %SC0", kReset}, {"R %SBR0", kReset}, {"R %MSG", kReset},
    {"R %PLS", kReset}, {"S %FC", kSet}, {"S %PLS", kSet}, {"S %MW3:X1", kSet},
    // stack, end, jumps, labels, subroutines
    {"MPS", kMps}, {"MPP", kMpp}, {"MRD", kMrd}, {"N", kNot}, {"NOP", kNop}, {"END", kEnd}, {"ENDC", kEndc},
    {"ENDCN", kEndcn}, {"RET", kRet}, {"%L0:", kLabel}, {"%L15:", kLabel}, {"JMP %L3", kJmp}, {"JMPC %L4", kJmpc},
    {"JMPCN %L15", kJmpcn}, {"SR0:", kSubroutineLabel}, {"SR15:", kSubroutineLabel}, {"SR7", kSubroutineCall},
    // function blocks
    {"BLK %TM0", kBlk}, {"BLK %C1", kBlk}, {"BLK %R0", kBlk}, {"BLK %DR1", kBlk}, {"BLK %MSG", kBlk},
    {"BLK %PLS", kBlk}, {"BLK %FC", kBlk}, {"BLK %PWM", kBlk}, {"BLK %SC2", kBlk}, {"BLK %SBR3", kBlk}, {"IN", kIn},
    {"U", kUp}, {"CU", kCountUp}, {"CD", kCountDown}, {"I", kInput}, {"O", kOutput}, {"S", kSet}, {"R", kReset},
    {"OUT_BLK", kOutBlk}, {"END_BLK", kEndBlk}, {"IN %TM1", kIn}, {"IN %PWM", kIn}, {"IN %FC", kIn}, {"IN %PLS", kIn},
    {"U %DR0", kUp}, {"CU %C0", kCountUp}, {"CD %SC1", kCountDown}, {"I %R0", kInput}, {"O %R1", kOutput},
    // operations
    {"[ %MW0 := %MW1 ]", kAssign}, {"[ %MW0 := 100 ]", kAssign}, {"[ %MW0 := -100 ]", kAssign},
    {"[ %MW0 := 16#7FFF ]", kAssign}, {"[ %MW0 := #FF ]", kAssign}, {"[ %QW1.0 := %IW1.0 ]", kAssign},
    {"[ %MW10 := %KW3 ]", kAssign}, {"[ %TM0.P := 50 ]", kAssign}, {"[ %C1.P := %MW3 ]", kAssign},
    {"[ %SW20 := %MW1 ]", kAssign}, {"[ %PWM.R := 50 ]", kAssign}, {"[ %MW0[%MW1] := %MW2 ]", kAssign},
    {"[ %MW0 := %MW1[%MW2] ]", kAssign}, {"[ %M8:8 := %MW3 ]", kAssign}, {"[ %MW0:4 := %KW0:4 ]", kAssign},
    {"[ %DR0.S := 3 ]", kAssign}, {"[ %MW0 := %MW1 + %MW2 ]", kAdd}, {"[ %MW0 := %MW1 - 5 ]", kSub},
    {"[ %MW0 := %MW1 - -5 ]", kSub}, {"[ %MW0 := %KW1 * 3 ]", kMul}, {"[ %MW0 := %MW1 / %TM0.V ]", kDiv},
    {"[ %MW0 := %MW1 REM 7 ]", kRem}, {"[ %MW0 := SQRT( %MW1 ) ]", kSqrt}, {"[ INC %MW0 ]", kInc},
    {"[ DEC %C0.P ]", kDec}, {"[ %MW0 := %MW1 AND %MW2 ]", kWordAnd}, {"[ %MW0 := %MW1 OR 16#F0 ]", kWordOr},
    {"[ %MW0 := %MW1 XOR %KW0 ]", kWordXor}, {"[ %MW0 := NOT( %MW1 ) ]", kWordNot},
    {"[ %MW0 := SHL( %MW1, 1 ) ]", kShl}, {"[ %MW0 := SHR( %MW1, 16 ) ]", kShr}, {"[ %MW0 := ROL( %MW1, 4 ) ]", kRol},
    {"[ %MW0 := ROR( %MW1, 8 ) ]", kRor}, {"[ %MW0 := BTI( %MW1 ) ]", kBti}, {"[ %MW0 := ITB( %MW1 ) ]", kItb},
    {"[ %MW0 := BCD_TO_INT( %MW1 ) ]", kBti}, {"[ %MW0 := INT_TO_BCD( %MW1 ) ]", kItb}, {"[ READ %FC.V ]", kRead},
    {"[ EXCH %MW0:4 ]", kExch}, {"[ SEND %MW0:4 ]", kExch}, {"[ FUNC %MW0 ]", kFunc}, {"[ PID %MW16 ]", kPid},
    {"[ FC2 %MW0 ]", kFc2},
    // lower case, leading zeros, comments and empty lines
    {"ld %i0.01", kLd}, {"st %mw010:x02", kSt}, {"LD %I0.1 (* start *)", kLd}, {"ST %Q0.1 (*no blank*)", kSt},
    {"(* a comment line *)", kCommentLine}, {"", kEmptyLine}, {"   ", kEmptyLine},
