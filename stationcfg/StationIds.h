// Control and template ids of the station program's windows.
#pragma once

namespace station::ids {

// Station list window.
inline constexpr int IDD_STATION_LIST = 3100;
// Each window's ids start from a hundred of their own, with the template's id first.
inline constexpr int text1 = 3101;
inline constexpr int txtCustomerID = 3102;
inline constexpr int TabStrip1 = 3103;
inline constexpr int DataGrid2 = 3104;
inline constexpr int First = 3105;
inline constexpr int Prev = 3106;
inline constexpr int Next = 3107;
inline constexpr int Last = 3108;
inline constexpr int DataEntry = 3109;
inline constexpr int Edit = 3110;
inline constexpr int Remove = 3111;
inline constexpr int OKCmd = 3112;
inline constexpr int CancelCmd = 3113;
inline constexpr int ApplyCmd = 3114;

// Station dialog.
inline constexpr int IDD_STATION = 3200;
// Not in the dialog template; OnInitDialog creates the strip under this id.
inline constexpr int TabStrip = 3201;
inline constexpr int Frame4 = 3202, txtStation = 3203, Frame3 = 3204, ComboPort = 3205;
inline constexpr int Slave = 3206, SlaveNumb = 3207, List2 = 3208, Label5 = 3209, List3 = 3210;
inline constexpr int Frame2 = 3211, IsModem = 3212, Label7 = 3213, txtHayes = 3214, Label8 = 3215;
inline constexpr int txtPhoneNumber = 3216, Label9 = 3217, txtPassword = 3218;
// Code in namespace station writes ids::Speed, because Speed there is also a type. bits8 must stay
// just below bits7, as showForm passes them as a range.
inline constexpr int Frame1 = 3220, Speed = 3221, Data = 3222, bits8 = 3223, bits7 = 3224;
// The range for the stop bits runs from stop2b to stop1b, so their order matters too.
inline constexpr int Stop = 3225, stop2b = 3226, stop1b = 3227;
// Sans, Pair and Impair must stay consecutive, with Pair between the ends showForm passes.
inline constexpr int Parity = 3228, Sans = 3229, Pair = 3230, Impair = 3231;
inline constexpr int RtsDelay = 3232, usertscts = 3233, Rtsctsdelay = 3234, Label4 = 3235;
inline constexpr int Delay = 3236, Automode = 3237, List1 = 3238, Label3 = 3239, DefaultCom = 3240;
inline constexpr int Frame7 = 3241, checknumplc = 3242, Label10 = 3243, ListLink = 3244, Label6 = 3245;
// Optferrolink and OptPC form a range as well.
inline constexpr int ListRxTx = 3246, Frame6 = 3247, Optferrolink = 3248, OptPC = 3249;
// The standard value makes the button end in the dialog's OnOK.
inline constexpr int OKButton = 1;      // IDOK
inline constexpr int CancelButton = 2;  // IDCANCEL

// Restart window.
inline constexpr int IDD_RESTART = 3300;
inline constexpr int Label1 = 3301;
inline constexpr int ProgressBar1 = 3302;
// A timer id, numbered apart from controls, so it does not clash with OKButton.
inline constexpr int Timer1 = 1;

}  // namespace station::ids
