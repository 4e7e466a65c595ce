/*
 * Runs a live panel for a connected controller, with lamps, readings and buttons for run, stop,
 * init, clock and details. OnInitDialog identifies the controller, picks the lamp layout from its
 * reference and registers the objects to watch in an animation table. OnTimer then steps the
 * animation engine, and when the frame's liveValuesChanged flag is set, refresh copies the table's
 * values into the controls. Lamps go through setLamp, which remembers an image in lamps_ that
 * OnDrawItem later paints. Whatever opening took, such as the timer, the table and the controller
 * mode, is given back by close(), which does its work once however the dialog ends.
 */
#include "workbench/plcdialogs/CPlcOperationsDlg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "model/program/vqApplication.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"
#include "platform/ui/Controls.h"
#include "plc/vqPlc.h"
#include "workbench/plcdialogs/CPlcDialogs.h"
#include "workbench/shell/CAnimation.h"
#include "workbench/shell/CMainFrame.h"
#include "workbench/shell/CSessionManager.h"

namespace {

constexpr long kGateQuestion = 5210;
// Lamp cells of the legends: five characters a lamp, the inputs and outputs from the 17th.
constexpr int kLampX = 10, kLampColumn = 4, kLampWidth = 14, kLampHeight = 13;

// Creates lamps for the largest layout; OnInitDialog later silences those the connected controller
// does not have.
std::vector<DlgItem> operationsItems()
{
    std::vector<DlgItem> v = {
        {IDC_OPS_LEGEND_INPUTS, CtlKind::Static, "", kLampX, 8, 340, 9},
        {IDC_OPS_LEGEND_OUTPUTS, CtlKind::Static, "", kLampX, 38, 340, 9},
    };
    // These positions are provisional, counted in legend columns of 4 units: input 3 stands in
    // column 31, so x is 10 + 31 * 4 = 134. placeLamps moves the lamps once the real font can be
    // measured.
    auto lamp = [&](int id, int column, int y) {
        v.push_back({id, CtlKind::OwnerDrawButton, "", kLampX + column * kLampColumn, y, kLampWidth, kLampHeight});
    };
    lamp(IDC_LAMP_RUN, 0, 18);
    lamp(IDC_LAMP_ERR, 6, 18);
    lamp(IDC_LAMP_COM, 0, 48);
    lamp(IDC_LAMP_IO, 6, 48);
    for (int n = 0; n < CPlcOperationsDlg::kMaxInputs; ++n) lamp(IDC_LAMP_INPUT0 + n, 16 + 5 * n, 18);
    for (int n = 0; n < CPlcOperationsDlg::kMaxOutputs; ++n) lamp(IDC_LAMP_OUTPUT0 + n, 16 + 5 * n, 48);
    const std::vector<DlgItem> rest = {
        {IDC_OPS_FORCED, CtlKind::CheckBox, "E/S forcée", 10, 70, 80, 11},
        {IDC_OPS_RAM_EXECUTABLE, CtlKind::CheckBox, "RAM exécutable", 10, 82, 80, 11},
        {IDC_OPS_RAM_PROTECTED, CtlKind::CheckBox, "RAM protégée", 10, 94, 80, 11},
        {-1, CtlKind::GroupBox, "Temps de cycle (ms)", 96, 66, 96, 50},
        {-1, CtlKind::Static, "maximum:", 102, 78, 44, 9},
        {IDC_OPS_SCAN_MAX, CtlKind::Edit, "", 148, 77, 38, 11, ES_READONLY},
        {-1, CtlKind::Static, "dernier cycle:", 102, 90, 44, 9},
        {IDC_OPS_SCAN_LAST, CtlKind::Edit, "", 148, 89, 38, 11, ES_READONLY},
        {-1, CtlKind::Static, "minimum:", 102, 102, 44, 9},
        {IDC_OPS_SCAN_MIN, CtlKind::Edit, "", 148, 101, 38, 11, ES_READONLY},
        {-1, CtlKind::Static, "Adresse:", 200, 70, 60, 9},
        {IDC_OPS_STATION, CtlKind::Edit, "", 262, 69, 90, 11, ES_READONLY},
        {-1, CtlKind::Static, "Potentiomètre 0:", 200, 84, 60, 9},
        {IDC_OPS_POT0, CtlKind::Edit, "", 262, 83, 40, 11, ES_READONLY},
        {-1, CtlKind::Static, "Potentiomètre 1:", 200, 98, 60, 9},
        {IDC_OPS_POT1, CtlKind::Edit, "", 262, 97, 40, 11, ES_READONLY},
        {-1, CtlKind::Static, "Date AP:", 10, 124, 40, 9},
        {IDC_OPS_DATE, CtlKind::Edit, "", 52, 123, 60, 11, ES_READONLY},
        {-1, CtlKind::Static, "Heure AP:", 120, 124, 40, 9},
        {IDC_OPS_TIME, CtlKind::Edit, "", 162, 123, 50, 11, ES_READONLY},
        {IDC_OPS_RUN, CtlKind::Button, "&Run", 10, 144, 50, 14},
        {IDC_OPS_STOP, CtlKind::Button, "&Stop", 66, 144, 50, 14},
        {IDC_OPS_INIT, CtlKind::Button, "&Init", 122, 144, 50, 14},
        {IDC_OPS_SET_CLOCK, CtlKind::Button, "Définir &heure", 178, 144, 58, 14},
        {IDC_OPS_DETAILS, CtlKind::Button, "Dét&ails", 242, 144, 50, 14},
        {IDC_OPS_CLOSE, CtlKind::DefButton, "&Fermer", 298, 144, 50, 14},
    };
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

const DlgTemplate operationsTemplate = {
    IDD_PLC_OPERATIONS, "Opérations AP", WS_POPUP | WS_CAPTION | WS_SYSMENU, 360, 166, operationsItems(),
};

// Fetches a message text by its number through a status object. The result is copied into a string
// before that object goes away.
std::string text(long n)
{
    vqStatus s(n);
    return static_cast<const char*>(s.error(0));
}

// Removes blanks at the end only; a text of nothing but blanks becomes empty. s must not be null.
std::string trimmedRight(const char* s)
{
    std::string t(s);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// f must contain exactly three int conversions. Text beyond 63 characters is cut.
std::string format(const char* f, int a, int b, int c)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, f, a, b, c);
    return buffer;
}

// Reference 80 alone does not settle it; only together with product type 10 does it count as
// having no clock. The answer decides whether the clock words are watched and whether the clock
// button is enabled.
bool hasNoClock(unsigned reference, unsigned productType)
{
    return reference == 1 || reference == 49 || reference == 65 || (reference == 80 && productType == 10);
}

// Off, unknown, forced to 0 and forced to 1 but unlit share the grey default; the mark drawn by
// OnDrawItem tells them apart.
COLORREF lampColour(LampImage image)
{
    switch (image) {
    case LampGreen:
    case LampForced1Green: return RGB(0, 200, 0);
    case LampRed:
    case LampForced1Red: return RGB(224, 0, 0);
    case LampYellow: return RGB(240, 220, 0);
    default: return RGB(160, 160, 160);
    }
}

// Run, stop and init change what the controller does: the gate of any other change.
bool gateOpen(CSessionManager* s) { return s->openCount == 0 || s->checkPassword(kGateQuestion); }

}  // namespace

CPlcOperationsDlg::CPlcOperationsDlg() : CDialog(operationsTemplate)
{
    OnCommandId(IDC_OPS_RUN, [this] { onRun(); });
    OnCommandId(IDC_OPS_STOP, [this] { onStop(); });
    OnCommandId(IDC_OPS_INIT, [this] { onInit(); });
    OnCommandId(IDC_OPS_SET_CLOCK, [this] { onSetClock(); });
    OnCommandId(IDC_OPS_DETAILS, [this] { onDetails(); });
    OnCommandId(IDC_OPS_CLOSE, [this] { close(); });
    // A fixed-pitch font is required: the legends place their labels by counting blanks, and
    // placeLamps multiplies columns by a single character width.
    legendFont_.CreateFont(-11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 1, "Courier");
}

// A dialog ended from outside its buttons still gives back what it took.
CPlcOperationsDlg::~CPlcOperationsDlg() { close(); }

// Reads four decimal digits packed one to a nibble: 0x1998 gives 8 + 90 + 19 * 100 = 1998, and a
// lone byte such as 0x59 gives 59. Nibbles above 9 are not rejected; 0x0F gives 15.
int CPlcOperationsDlg::packedDecimal(unsigned v)
{
    return static_cast<int>((v & 15) + ((v >> 4) & 15) * 10 + (((v >> 12) & 15) * 10 + ((v >> 8) & 15)) * 100);
}

// A colour limit of 48 or more selects green, a lower one red. A non-zero override keeps a lamp
// from being lit: an unforced 1 then shows as off and a forced 1 as unlit with its mark, while a
// forced 0 looks the same either way.
LampImage CPlcOperationsDlg::ioLamp(unsigned bit, bool forced, unsigned override, unsigned colourLimit)
{
    const bool green = colourLimit >= 48;
    if (!forced) {
        if (bit == 1 && override == 0) return green ? LampGreen : LampRed;
        return LampOff;
    }
    if (bit == 0) return LampForced0;
    if (override != 0) return LampForced1Unlit;
    return green ? LampForced1Green : LampForced1Red;
}

// Gives the number of inputs and outputs and the two legend lines for a catalogue reference. The
// blanks in the legends matter: label n must start at column 16 + 5n, or one earlier from 10 on,
// since placeLamps computes the same columns. The counts must stay within kMaxInputs and
// kMaxOutputs, as no more lamps are created. An unknown reference keeps only the four status
// lamps.
CPlcOperationsDlg::Layout CPlcOperationsDlg::layoutFor(unsigned reference)
{
    switch (reference) {
    case 1: return {6, 4, "RUN   ERR       0    1    2    3    4    5  ", "COM   I/O       0    1    2    3  "};
    case 17:
    case 18:
        return {9, 7, "RUN   ERR       0    1    2    3    4    5    6    7    8 ",
                "COM   I/O       0    1    2    3    4    5    6 "};
    case 33:
        return {14, 10, "RUN   ERR       0    1    2    3    4    5    6    7    8    9   10   11   12   13 ",
                "COM   I/O       0    1    2    3    4    5    6    7    8    9 "};
    case 49:
        return {8, 6, "RUN   ERR       0    1    2    3    4    5    6    7 ",
                "COM   I/O       0    1    2    3    4    5 "};
    case 65:
    case 80:
    case 81:
        return {12, 8, "RUN   ERR       0    1    2    3    4    5    6    7    8    9   10   11 ",
                "COM   I/O       0    1    2    3    4    5    6    7 "};
    default: return {0, 0, "RUN   ERR ", "COM   I/O "};
    }
}

// An id that setLamp has not yet seen gives LampNone, which OnDrawItem paints as plain background.
LampImage CPlcOperationsDlg::lampImage(int id) const
{
    const auto it = lamps_.find(id);
    return it == lamps_.end() ? LampNone : it->second;
}

// On Windows, WM_SETREDRAW with FALSE clears the window's visible style, so the visibility test
// also finds the lamps silenced in OnInitDialog.
bool CPlcOperationsDlg::lampDrawn(int id) const
{
    const CWnd* w = GetDlgItem(id);
    return w && w->IsWindowVisible();
}

// Records the image even if it is unchanged and turns drawing back on, but repaints only on a
// change, so steady lamps do not flicker.
void CPlcOperationsDlg::setLamp(int id, LampImage image)
{
    CWnd* w = GetDlgItem(id);
    if (!w) return;
    const bool changed = lampImage(id) != image;
    lamps_[id] = image;
    w->SendMessage(WM_SETREDRAW, TRUE);
    if (changed) w->Invalidate(FALSE);
}

// The steps build on each other: identity, layout, animation table, controller mode, timer. Each
// early exit comes before the mode and the timer are touched, and the destructor's close() still
// gives back a connection or application the session opened for this dialog.
BOOL CPlcOperationsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!session) {
        status_.log(2259);
        status_.show(1);
        EndDialog(IDCANCEL);
        return FALSE;
    }
    vqPlc& plc = session->plc();
    status_ = plc.PlcType(identity_);
    if (!status_) {
        status_.show(1);
        status_.flush();
        EndDialog(IDCANCEL);
        return FALSE;
    }
    // The version is packed as two nibbles, major then minor: 0x31 appears in the title as 3.1.
    const unsigned version = identity_.ProductVersion();
    std::string title = text(2268) + " " + trimmedRight(identity_.ProductName()) + " - " + text(2269) + " " +
                        std::to_string((version >> 4) & 15) + "." + std::to_string(version & 15) + " - " +
                        plc.ReadAdrFrlk();
    SetWindowText(title.c_str());

    // Asked directly, because no animated state has arrived yet and the run and stop buttons must
    // be right from the start.
    plc.PlcState(state_);
    refreshRunStop();

    const unsigned reference = identity_.CatalogueReference();
    const Layout layout = layoutFor(reference);
    inputs_ = layout.inputs;
    outputs_ = layout.outputs;
    for (int id : {IDC_OPS_LEGEND_INPUTS, IDC_OPS_LEGEND_OUTPUTS})
        if (CWnd* w = GetDlgItem(id)) w->SetFont(&legendFont_);
    placeLamps();
    SetDlgItemText(IDC_OPS_LEGEND_INPUTS, layout.inputLegend);
    SetDlgItemText(IDC_OPS_LEGEND_OUTPUTS, layout.outputLegend);
    // Lamps beyond this controller's count stop drawing. The loops that set lamps end at inputs_
    // and outputs_, so nothing turns these back on.
    for (int n = inputs_; n < kMaxInputs; ++n)
        if (CWnd* w = GetDlgItem(IDC_LAMP_INPUT0 + n)) w->SendMessage(WM_SETREDRAW, FALSE);
    for (int n = outputs_; n < kMaxOutputs; ++n)
        if (CWnd* w = GetDlgItem(IDC_LAMP_OUTPUT0 + n)) w->SendMessage(WM_SETREDRAW, FALSE);

    vqLineArray* program = session->currentApplication() ? session->currentApplication()->GetLA() : nullptr;
    vqPLCObjectList* objects = program ? program->GetObjList() : nullptr;
    // The animation table needs the open program's object list, so without a program or an
    // animation engine the panel reports 2261 and closes.
    if (!objects || !CAnimationManager::instance()) {
        status_.log(2261);
        status_.show(1);
        status_.flush();
        EndDialog(IDCANCEL);
        return FALSE;
    }
    table_ = std::make_unique<CAnimationTable>(objects);
    CAnimationManager::instance()->requestPlcState();

    // The names registered here must match the ones refresh builds, because values are looked up
    // by name. Each lamp shows as unknown until the first refresh.
    for (int n = 0; n < inputs_; ++n) {
        setLamp(IDC_LAMP_INPUT0 + n, LampUnknown);
        table_->addReference(("%I0." + std::to_string(n)).c_str());
    }
    for (int n = 0; n < outputs_; ++n) {
        setLamp(IDC_LAMP_OUTPUT0 + n, LampUnknown);
        table_->addReference(("%Q0." + std::to_string(n)).c_str());
    }
    for (const char* o : {"%SW31", "%SW30", "%SW32", "%SW70"}) table_->addReference(o);
    // Station numbers run from 0 to 7, so 8 matches none of them and the first refresh is sure to
    // write the text.
    stationIndex_ = 8;
    // Loads messages 2270 to 2277 once, one for each station number, so refresh only needs to
    // index them.
    for (int i = 0; i < 8; ++i) stationTexts_[i] = vqString(text(2270 + i).c_str());
    table_->addReference("%SW112");

    if (!hasNoClock(reference, identity_.MainModuleProductType())) {
        for (const char* o : {"%SW50", "%SW51", "%SW52", "%SW53", "%SW113"}) table_->addReference(o);
        dateShown_ = timeShown_ = true;
        // Placeholders until the first refresh brings the controller's own time and date.
        SetDlgItemText(IDC_OPS_TIME, format("%.2d:%.2d:%.2d", 0, 0, 0).c_str());
        SetDlgItemText(IDC_OPS_DATE, "1/1/1970");
        if (CWnd* b = GetDlgItem(IDC_OPS_SET_CLOCK)) {
            b->EnableWindow(TRUE);
            GotoDlgCtrl(b);
        }
    } else {
        if (CWnd* b = GetDlgItem(IDC_OPS_SET_CLOCK)) b->EnableWindow(FALSE);
        dateShown_ = timeShown_ = false;
    }
    // Watched because refresh uses it to decide whether outputs may look lit while the controller
    // is stopped.
    table_->addReference("%S8");
    table_->start();

    // The earlier mode is remembered so that close() switches back only if the switch was made
    // here.
    wasPlcMode_ = plc.IsPlcApp() != 0;
    if (!wasPlcMode_) plc.SetPlcApp();

    timerId_ = SetTimer(OPS_TIMER, OPS_TIMER_PERIOD);
    // One step straight away starts the exchange without waiting for the first timer period.
    CAnimationManager::instance()->step();
    for (int id : {IDC_LAMP_RUN, IDC_LAMP_ERR, IDC_LAMP_COM, IDC_LAMP_IO}) setLamp(id, LampUnknown);
    // FALSE leaves the focus where GotoDlgCtrl put it; TRUE would let the dialog choose a control
    // itself.
    return FALSE;
}

// Each lamp under the middle of its legend's label (the legends are five fixed cells a lamp).
void CPlcOperationsDlg::placeLamps()
{
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&legendFont_);
    // Measuring ten digits and dividing gives the width of one cell. If that comes out as zero,
    // the lamps keep their template positions.
    const int cell = dc.GetTextExtent("0000000000", 10).cx / 10;
    dc.SelectObject(old);
    if (cell <= 0) return;
    auto place = [&](int legendId, int lampId, int column, int width) {
        CWnd* legend = GetDlgItem(legendId);
        CWnd* lamp = GetDlgItem(lampId);
        if (!legend || !lamp) return;
        CRect l, r;
        legend->GetWindowRect(&l);
        lamp->GetWindowRect(&r);
        // Takes the left edge from the legend and the top from the lamp, so a lamp moves sideways
        // only. Both are screen coordinates and need converting before MoveWindow.
        CPoint origin(l.left, r.top);
        ScreenToClient(&origin);
        // With the legend at 15 and cells 7 wide, input 10 has column 65 and width 2: its centre
        // is 15 + 455 + 7 = 477, and a lamp 20 wide starts at 467.
        const int centre = origin.x + column * cell + width * cell / 2;
        lamp->MoveWindow(centre - r.Width() / 2, origin.y, r.Width(), r.Height());
    };
    place(IDC_OPS_LEGEND_INPUTS, IDC_LAMP_RUN, 0, 3);
    place(IDC_OPS_LEGEND_INPUTS, IDC_LAMP_ERR, 6, 3);
    place(IDC_OPS_LEGEND_OUTPUTS, IDC_LAMP_COM, 0, 3);
    place(IDC_OPS_LEGEND_OUTPUTS, IDC_LAMP_IO, 6, 3);
    // Label n stands at column 16 + 5n; a two-digit one starts a column earlier.
    for (int n = 0; n < kMaxInputs; ++n)
        place(IDC_OPS_LEGEND_INPUTS, IDC_LAMP_INPUT0 + n, n < 10 ? 16 + 5 * n : 15 + 5 * n, n < 10 ? 1 : 2);
    for (int n = 0; n < kMaxOutputs; ++n)
        place(IDC_OPS_LEGEND_OUTPUTS, IDC_LAMP_OUTPUT0 + n, n < 10 ? 16 + 5 * n : 15 + 5 * n, n < 10 ? 1 : 2);
}

// Exactly one of the two buttons is enabled, and it then takes the focus, which would otherwise
// stay on the button just disabled by its own click.
void CPlcOperationsDlg::refreshRunStop()
{
    const bool running = state_.IsRun() != 0;
    CWnd* run = GetDlgItem(IDC_OPS_RUN);
    CWnd* stop = GetDlgItem(IDC_OPS_STOP);
    if (run) run->EnableWindow(!running);
    if (stop) stop->EnableWindow(running);
    if (CWnd* focus = running ? stop : run) GotoDlgCtrl(focus);
}

// Returns the low 16 bits of a watched object. A missing table or a failed read gives 0, which
// callers cannot tell from a real 0.
unsigned CPlcOperationsDlg::word(const char* object) const
{
    vqValue v;
    unsigned w0 = 0;
    if (table_ && table_->readValue(object, v)) v.get(w0);
    return w0 & 0xFFFF;
}

void CPlcOperationsDlg::setIfChanged(int id, const std::string& t)
{
    // Rewriting a box with its own text would make it flicker.
    if (GetDlgItemText(id) != t) SetDlgItemText(id, t.c_str());
}

// One read yields both the value and its forced mark. If it fails, both stay 0 and the lamp shows
// as off.
void CPlcOperationsDlg::drawLamp(int id, const char* object, unsigned override, unsigned colourLimit)
{
    vqValue v;
    unsigned bit = 0, forced = 0;
    if (table_ && table_->readValue(object, v)) v.get(bit, forced);
    setLamp(id, ioLamp(bit, forced != 0, override, colourLimit));
}

// Translates a led code: 0 is off, 1 blinks, 2 is steadily lit, anything else is unknown. Blinking
// flips phase once per refresh, so its pace follows the arriving values. The steady states also
// set phase, so a blink after off starts lit and one after lit starts dark. Without a phase
// pointer, as for the COM lamp, code 1 shows as unknown.
void CPlcOperationsDlg::statusLamp(int id, int led, bool* phase, LampImage lit)
{
    switch (led) {
    case 0:
        setLamp(id, LampOff);
        if (phase) *phase = false;
        break;
    case 1:
        if (!phase) {
            setLamp(id, LampUnknown);
        } else if (*phase) {
            setLamp(id, LampOff);
            *phase = false;
        } else {
            setLamp(id, lit);
            *phase = true;
        }
        break;
    case 2:
        setLamp(id, lit);
        if (phase) *phase = true;
        break;
    default: setLamp(id, LampUnknown); break;
    }
}

void CPlcOperationsDlg::OnTimer(UINT_PTR id)
{
    // Timers other than this dialog's own go to the base class, as does a tick that arrives
    // without a table.
    if (id != OPS_TIMER || !table_) {
        CDialog::OnTimer(id);
        return;
    }
    CAnimationManager* engine = CAnimationManager::instance();
    if (!engine) return;
    engine->step();
    if (!session || !session->frame || !session->frame->liveValuesChanged) return;
    // Cleared before refresh, so a change signalled while it runs is kept for the next tick
    // instead of being lost.
    session->frame->liveValuesChanged = 0;
    refresh();
}

// Works on the engine's latest state and the table's values without asking the controller itself.
// OnTimer has checked that the engine exists before calling it.
void CPlcOperationsDlg::refresh()
{
    const vqPlcState& st = CAnimationManager::instance()->plcState();
    // The override counts only while the controller is not running: a non-zero %S8 then keeps the
    // output lamps unlit. Inputs are always drawn with 0 and so ignore it.
    const unsigned override = st.IsRun() ? 0 : word("%S8");
    CheckDlgButton(IDC_OPS_FORCED, st.IsForceIO() ? 1 : 0);
    CheckDlgButton(IDC_OPS_RAM_EXECUTABLE, st.IsAppRamExecutable() ? 1 : 0);
    CheckDlgButton(IDC_OPS_RAM_PROTECTED, st.IsAppRamProtected() ? 1 : 0);
    // 48 is 0x30, which the title would print as version 3.0. Controllers from that version on get
    // green lamps, and product type 10 is given the limit whatever its version.
    const unsigned limit = identity_.MainModuleProductType() == 10 ? 48 : identity_.ProductVersion();
    for (int n = 0; n < inputs_; ++n) drawLamp(IDC_LAMP_INPUT0 + n, ("%I0." + std::to_string(n)).c_str(), 0, limit);
    for (int n = 0; n < outputs_; ++n)
        drawLamp(IDC_LAMP_OUTPUT0 + n, ("%Q0." + std::to_string(n)).c_str(), override, limit);
    statusLamp(IDC_LAMP_RUN, st.LedRun(), &runPhase_, LampGreen);
    statusLamp(IDC_LAMP_ERR, st.LedErr(), &errPhase_, LampRed);
    statusLamp(IDC_LAMP_IO, st.LedIO(), &ioPhase_, LampRed);
    statusLamp(IDC_LAMP_COM, st.LedCom(), nullptr, LampYellow);

    setIfChanged(IDC_OPS_SCAN_MAX, std::to_string(static_cast<int>(word("%SW31"))));
    setIfChanged(IDC_OPS_SCAN_LAST, std::to_string(static_cast<int>(word("%SW30"))));
    setIfChanged(IDC_OPS_SCAN_MIN, std::to_string(static_cast<int>(word("%SW32"))));
    // The station number is in bits 5 to 7: 0x0060 gives 3, which selects message 2273. The mask
    // keeps the index within the eight texts.
    const int station = static_cast<int>((word("%SW70") >> 5) & 7);
    if (station != stationIndex_) {
        stationIndex_ = station;
        SetDlgItemText(IDC_OPS_STATION, stationTexts_[station]);
    }
    setIfChanged(IDC_OPS_POT0, std::to_string(static_cast<int>(word("%SW112"))));
    const unsigned reference = identity_.CatalogueReference();
    // For these three references the second potentiometer box is never written and stays empty.
    if (reference != 1 && reference != 49 && reference != 65)
        setIfChanged(IDC_OPS_POT1, std::to_string(static_cast<int>(word("%SW113"))));
    if (dateShown_) {
        // The day is in the low byte and the month in the high one: 0x1225 with a year word of
        // 0x1998 reads 25/12/1998.
        const unsigned sw52 = word("%SW52");
        setIfChanged(IDC_OPS_DATE, format("%d/%d/%4d", packedDecimal(sw52 & 0xFF), packedDecimal(sw52 >> 8),
                                          packedDecimal(word("%SW53"))));
    }
    if (timeShown_) {
        // Hours are in the high byte and minutes in the low one, while the seconds are the high
        // byte of %SW50: 0x0830 and 0x4500 read 08:30:45.
        const unsigned sw51 = word("%SW51");
        setIfChanged(IDC_OPS_TIME, format("%.2d:%.2d:%.2d", packedDecimal(sw51 >> 8), packedDecimal(sw51 & 0xFF),
                                          packedDecimal(word("%SW50") >> 8)));
    }
}

// Paints only from the image stored in lamps_ and reads no controller value, so a repaint can come
// at any time.
void CPlcOperationsDlg::OnDrawItem(int id, DRAWITEMSTRUCT* item)
{
    if (!item || !item->pDC) return;
    const LampImage image = lampImage(id);
    CDC& dc = *item->pDC;
    const CRect r = item->rcItem;
    dc.FillSolidRect(r, RGB(192, 192, 192));
    if (image == LampNone) return;
    CBrush fill(lampColour(image));
    CPen edge(PS_SOLID, 1, RGB(64, 64, 64));
    CPen* oldPen = dc.SelectObject(&edge);
    CBrush* oldBrush = dc.SelectObject(&fill);
    // Leaves two pixels on each side of the shorter edge and centres the circle: a 22 by 20 cell
    // gets a circle of 16, 3 from the left and 2 from the top.
    const int side = std::min(r.Width(), r.Height()) - 4;
    const int x = r.left + (r.Width() - side) / 2, y = r.top + (r.Height() - side) / 2;
    dc.Ellipse(x, y, x + side, y + side);
    // The old brush and pen go back before fill and edge are destroyed at the end of the function;
    // a device context must not be left holding them.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    // Forced lamps carry their forced value, an unknown one a question mark.
    const char* mark = image == LampForced0                                                                ? "0"
                       : image == LampForced1Green || image == LampForced1Red || image == LampForced1Unlit ? "1"
                       : image == LampUnknown                                                              ? "?"
                                                                                                           : nullptr;
    if (mark) {
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
        CRect t = r;
        dc.DrawText(mark, 1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void CPlcOperationsDlg::onRun()
{
    // The session test has to come first, as gateOpen uses the pointer without checking it.
    if (!session || !gateOpen(session)) return;
    session->runPlc(session->plc());
    // The state is read again instead of assumed, so if the controller did not start, the run
    // button stays available.
    session->plc().PlcState(state_);
    refreshRunStop();
}

void CPlcOperationsDlg::onStop()
{
    if (!session || !gateOpen(session)) return;
    session->stopPlc(session->plc());
    session->plc().PlcState(state_);
    refreshRunStop();
}

void CPlcOperationsDlg::onInit()
{
    if (!session || !gateOpen(session)) return;
    session->initPlc(session->plc());
}

// Opens the clock dialog with the last animated time, using the same byte layout as refresh. The
// password is not asked here but in the clock dialog's OnOK, so looking costs no question.
void CPlcOperationsDlg::onSetClock()
{
    if (!session) return;
    const unsigned sw52 = word("%SW52"), sw51 = word("%SW51");
    CPlcClockDlg clock;
    clock.year = packedDecimal(word("%SW53"));
    clock.month = packedDecimal(sw52 >> 8);
    clock.day = packedDecimal(sw52 & 0xFF);
    clock.hour = packedDecimal(sw51 >> 8);
    clock.minute = packedDecimal(sw51 & 0xFF);
    clock.second = packedDecimal(word("%SW50") >> 8);
    clock.session = session;
    clock.DoModal();
}

// Asks the controller for a fresh identity and state in local variables, leaving the panel's own
// records alone. Any failed read ends it without opening the dialog.
void CPlcOperationsDlg::onDetails()
{
    if (!session) return;
    vqPlc& plc = session->plc();
    vqPlcIdent ident;
    vqPlcState state;
    if (!plc.PlcType(ident) || !plc.PlcState(state)) return;
    const bool schedule = state.IsPlcWithSchedulerBlock() != 0;
    std::string lastStop;
    // Only a controller with a scheduler block has a stop time to read; otherwise lastStop stays
    // empty.
    if (schedule) {
        vqApplication* app = session->currentApplication();
        vqPLCObjectList* objects = app ? app->GetObjList() : nullptr;
        if (!objects) return;
        unsigned words[4] = {};
        // The order is year, day and month, hour and minute, then seconds. A month word of 0x0315
        // reads as 15/3, and the seconds are again in a high byte.
        const char* names[4] = {"%SW57", "%SW56", "%SW55", "%SW54"};
        for (int i = 0; i < 4; ++i) {
            vqReference ref;
            // Resolved and read one by one through the program's object list, because these words
            // are not registered in the animation table.
            if (!objects->getReference(vqString(names[i]), ref, 2, 0)) return;
            vqValue v;
            if (!ref.read(v)) return;
            v.get(words[i]);
            words[i] &= 0xFFFF;
        }
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%d/%d/%4d    %d:%d:%d", packedDecimal(words[1] & 0xFF),
                      packedDecimal(words[1] >> 8), packedDecimal(words[0]), packedDecimal(words[2] >> 8),
                      packedDecimal(words[2] & 0xFF), packedDecimal(words[3] >> 8));
        lastStop = buffer;
    }
    CPlcDetailsDlg details;
    details.state = state;
    details.scheduleBlock = schedule;
    details.lastStop = lastStop;
    details.DoModal();
}

// Escape and Enter both take the Close button's route, so neither can end the dialog without the
// clean-up.
void CPlcOperationsDlg::OnCancel() { close(); }
void CPlcOperationsDlg::OnOK() { close(); }

// Safe to call repeatedly: EndDialog and later the destructor may both lead here, and closed_ lets
// only the first call through. The timer goes first so that no tick finds the table half taken
// down.
void CPlcOperationsDlg::close()
{
    if (closed_) return;
    closed_ = true;
    if (timerId_ && IsWindow()) KillTimer(timerId_);
    timerId_ = 0;
    if (table_) {
        table_->removeAll();
        table_->stop();
        table_.reset();
    }
    if (session) {
        vqPlc& plc = session->plc();
        // The session's flags tell what was opened for this dialog alone. A connection or
        // application that was there before stays, and clearing each flag keeps it from being
        // released twice.
        if (session->commOpenedHere) {
            session->commOpenedHere = 0;
            if (plc.IsOpenCommunication()) {
                plc.CloseCommunication();
                session->setModePane(2);
            }
        }
        if (session->appMadeHere) {
            session->releaseApplication();
            session->appMadeHere = 0;
        }
        // Returns to the local application only if OnInitDialog switched away from it.
        if (!wasPlcMode_) plc.SetLocalApp();
        wasPlcMode_ = true;
    }
    // From the destructor, or after an early exit, the window may be gone or already ended, and
    // then there is nothing left to end.
    if (IsWindow() && !isEnded()) EndDialog(IDCANCEL);
}
