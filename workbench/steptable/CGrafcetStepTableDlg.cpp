/*
 * Shows the steps of a Grafcet program as a grid of buttons and hands back the program line of the
 * one chosen. open collects the step lines and runs the dialog, whose OnInitDialog packs the used
 * steps in ascending order into buttons_. Drawing, polling, keys and mouse all work on that array
 * by button index, which is not the step number. Control ids have gaps, so idOfIndex and indexOfId
 * translate between the two. With a connected program a timer runs poll, which redraws the buttons
 * when a shown step has changed state.
 */
#include "workbench/steptable/CGrafcetStepTableDlg.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/vqStatus.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Controls.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcRequests.h"

namespace {

constexpr long kStep = 0x3800;
constexpr long kInitialStep = 0x3900;
constexpr long kNoSteps = 5415;
constexpr long kCaption = 5416;
constexpr long kCaptionLive = 5417;
// Tops of the seven button rows in dialog units.
constexpr int kRowY[7] = {7, 40, 73, 106, 139, 172, 206};

DlgTemplate stepTemplate()
{
    DlgTemplate t{IDD_GRAFCET_STEPS, "", WS_POPUP | WS_CAPTION | WS_SYSMENU, 309, 239, {}};
    // Ten buttons to a row: index 61 lands in column 1 of row 6, at x 37 and y 206.
    for (int k = 0; k < CGrafcetStepTableDlg::kButtons; ++k)
        t.items.push_back({int(CGrafcetStepTableDlg::idOfIndex(k)), CtlKind::OwnerDrawButton, "", 7 + 30 * (k % 10),
                           kRowY[k / 10], 25, 25});
    return t;
}
// Defined before stepRegistration, which takes it: objects in one source file are initialised in
// the order of their definitions.
const DlgTemplate stepDialog = stepTemplate();
const ui::DialogTemplateRegistration stepRegistration(stepDialog);

// Keeps the low 16 bits, the part that is compared with the step codes.
long codeOf(vqLineArray& program, int line) { return program.Instruc(line) & 0xFFFF; }

}  // namespace

UINT CGrafcetStepTableDlg::idOfIndex(int index)
{
    // The ids form three runs, so index 15 gives 1392 + 5 = 1397. An index out of range gives the
    // id of button 0.
    if (index < 0 || index > 61) return 1381;
    if (index < 10) return UINT(1381 + index);
    if (index < 20) return UINT(1392 + index - 10);
    return UINT(1422 + index - 20);
}

int CGrafcetStepTableDlg::indexOfId(UINT id)
{
    if (id >= 1381 && id <= 1390) return int(id - 1381);
    if (id >= 1392 && id <= 1401) return int(id - 1392 + 10);
    if (id >= 1422 && id <= 1463) return int(id - 1422 + 20);
    // An id outside the three runs also gives 0, so a caller cannot tell it from the first button.
    return 0;
}

CGrafcetStepTableDlg::CGrafcetStepTableDlg(CWnd* parent) : CDialog(stepDialog, parent)
{
    for (int k = 0; k < kButtons; ++k) {
        const UINT id = idOfIndex(k);
        // k is captured by value, because the loop variable is gone by the time a handler runs.
        OnNotify(id, BN_CLICKED, [this, k] { select(k); });
        OnNotify(id, BN_DOUBLECLICKED, [this, k] { choose(k); });
    }
}

std::vector<CGrafcetStepTableDlg::StepLine> CGrafcetStepTableDlg::readStepLines(vqLineArray& program)
{
    std::vector<StepLine> out;
    for (int n = 1; n <= program.NumLines(); ++n) {
        const long code = codeOf(program, n);
        if (code != kStep && code != kInitialStep) continue;
        const char* operand = program[n].op(1, 0);
        char* end = nullptr;
        const long s = std::strtol(operand, &end, 10);
        // strtol leaves end at the start when it finds no number; such a line is skipped instead
        // of counting as step 0.
        if (end == operand) continue;
        out.push_back({n, s, code == kInitialStep});
    }
    return out;
}

bool CGrafcetStepTableDlg::open(vqLineArray* program, int& chosenLine, CWnd* parent)
{
    // A null program is treated like one without steps. chosenLine is written only after OK, so
    // the caller's value survives a cancel.
    const int used = program ? program->getGrafcetInfo() : 0;
    if (used == 0) {
        vqStatus(kNoSteps).show(0);
        return false;
    }
    CGrafcetStepTableDlg dlg(parent);
    // These fields must be set before DoModal, because OnInitDialog builds the buttons from them.
    dlg.program = program;
    dlg.stepLines = readStepLines(*program);
    dlg.usedStepCount = used;
    if (dlg.DoModal() != IDOK) return false;
    chosenLine = dlg.chosenLine;
    return true;
}

int CGrafcetStepTableDlg::shownCount() const
{
    // Buttons are filled from index 0 without gaps, so a count of n also means that 0 to n - 1 are
    // in use. OnKeyDown relies on this.
    int n = 0;
    for (const StepButton& b : buttons_)
        if (b.used) ++n;
    return n;
}

BOOL CGrafcetStepTableDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (int k = 0; k < kButtons; ++k) {
        buttons_[k] = StepButton();
        if (CWnd* w = GetDlgItem(int(idOfIndex(k)))) w->EnableWindow(FALSE);
    }
    timerId_ = 0;
    std::memset(firstLineOfStep_, 0, sizeof firstLineOfStep_);
    std::memset(linesOfStep_, 0, sizeof linesOfStep_);
    std::memset(stepBits_, 0, sizeof stepBits_);
    std::memset(initialOfStep_, 0, sizeof initialOfStep_);
    for (const StepLine& l : stepLines) {
        // The arrays by step have 63 entries, so a number outside 0 to 62 would index past them.
        if (l.step < 0 || l.step > 62) continue;
        if (++linesOfStep_[l.step] == 1) {
            firstLineOfStep_[l.step] = l.line;
            initialOfStep_[l.step] = l.initial;
        }
    }
    animating_ = program && program->connected();
    SetWindowText(vqStatus(animating_ ? kCaptionLive : kCaption).error(0).charText());
    // Offline timerId_ stays 0, which makes OnTimer and OnDestroy do nothing.
    if (animating_) timerId_ = SetTimer(kPollTimer, 100);

    int k = 0;
    // k advances only for steps that occur, which keeps the buttons packed. With 63 steps the
    // button limit ends the loop and step 62 is not shown.
    for (int s = 0; s < kSteps && k < usedStepCount && k < kButtons; ++s) {
        if (linesOfStep_[s] == 0) continue;
        StepButton& b = buttons_[k];
        b.step = s;
        b.line = firstLineOfStep_[s];
        b.used = true;
        b.initial = initialOfStep_[s];
        if (CWnd* w = GetDlgItem(int(idOfIndex(k)))) w->EnableWindow(TRUE);
        ++k;
    }
    // Rounds up: 3 buttons need 1 row, 62 need 7. The template is laid out for 7, so the window
    // below loses one pitch for each row not needed.
    rows_ = (k + 9) / 10;
    CRect r;
    GetWindowRect(&r);
    // One row of buttons is 33 dialog units apart from the next.
    const int rowPitch = MapDialogRect(CRect(0, 0, 0, 33)).Height();
    MoveWindow(r.left, r.top, r.Width(), r.Height() + rowPitch * (rows_ - 7));
    invalidateButtons();
    if (buttons_[0].used) buttons_[0].selected = true;
    selection_ = 0;
    return TRUE;
}

void CGrafcetStepTableDlg::invalidateButtons()
{
    for (int k = 0; k < kButtons; ++k)
        if (CWnd* w = GetDlgItem(int(idOfIndex(k)))) w->Invalidate(TRUE);
}

void CGrafcetStepTableDlg::OnDrawItem(int id, DRAWITEMSTRUCT* item)
{
    const StepButton& b = buttons_[indexOfId(UINT(id))];
    if (!b.used || !item || !item->pDC) return;
    CDC& dc = *item->pDC;
    const CRect r = item->rcItem;
    CPen red(PS_SOLID, 1, RGB(250, 0, 0));
    CPen* oldPen = nullptr;
    if (b.selected) {
        oldPen = dc.SelectObject(&red);
        dc.SetTextColor(RGB(250, 0, 0));
    }
    CGdiObject* oldBrush = dc.SelectObject(GetStockObject(WHITE_BRUSH));
    dc.Rectangle(r);
    // The null brush draws the inner frame as an outline alone. The active fill starts one pixel
    // further in and leaves that frame visible; the number comes last, on top of both.
    if (b.initial) {
        dc.SelectObject(GetStockObject(NULL_BRUSH));
        dc.Rectangle(r.left + 6, r.top + 6, r.right - 6, r.bottom - 6);
    }
    if (b.active) {
        CBrush fill(RGB(0, 180, 180));
        dc.FillRect(CRect(r.left + 7, r.top + 7, r.right - 7, r.bottom - 7), &fill);
    }
    dc.SetBkMode(TRANSPARENT);
    CRect text = r;
    dc.DrawText(std::to_string(b.step), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The old objects go back before the local pen is destroyed, since a GDI object must not be
    // deleted while selected.
    if (oldBrush) dc.SelectObject(oldBrush);
    if (oldPen) dc.SelectObject(oldPen);
}

void CGrafcetStepTableDlg::OnTimer(UINT_PTR id)
{
    if (id == timerId_ && timerId_ != 0) poll();
}

void CGrafcetStepTableDlg::poll()
{
    uint8_t bits[16] = {};
    // A failed read changes nothing: the next tick tries again.
    if (!plcx::IsLinkOpen()) return;
    uint8_t r;
    {
        // The braces end the switch right after the read, before the result is used.
        plcx::TargetSwitch onController(true);
        r = plcx::ReadG7Bit(0, bits);
    }
    if (r != 0) return;
    bool changed = false;
    for (int k = 0; k < usedStepCount && k < kButtons; ++k) {
        StepButton& b = buttons_[k];
        if (!b.used) continue;
        // One bit per step, lowest bit first: step 12 is bit 4 of byte 1.
        const uint8_t mask = uint8_t(1u << (b.step % 8));
        b.active = (bits[b.step / 8] & mask) != 0;
        if ((bits[b.step / 8] & mask) != (stepBits_[b.step / 8] & mask)) changed = true;
    }
    if (changed) invalidateButtons();
    // Copied after the loop, which needs the previous bits for its comparison.
    std::memcpy(stepBits_, bits, sizeof stepBits_);
}

void CGrafcetStepTableDlg::select(int index)
{
    // Clears every button first, so that exactly one is selected; index must be within buttons_.
    for (StepButton& b : buttons_) b.selected = false;
    buttons_[index].selected = true;
    selection_ = index;
    invalidateButtons();
}

void CGrafcetStepTableDlg::choose(int index)
{
    if (!buttons_[index].used) return;
    chosenLine = buttons_[index].line;
    EndDialog(IDOK);
}

void CGrafcetStepTableDlg::OnKeyDown(UINT key, UINT, UINT)
{
    const int n = shownCount();
    if (n == 0) return;
    switch (key) {
    // Both ends wrap within the used buttons: with three shown, Left from 0 goes to 2 and Right
    // from 2 to 0.
    case VK_LEFT: select(selection_ == 0 ? n - 1 : selection_ - 1); break;
    case VK_RIGHT: select(selection_ >= n - 1 ? 0 : selection_ + 1); break;
    case VK_HOME: select(0); break;
    case VK_END: select(n - 1); break;
    case VK_RETURN: choose(selection_); break;
    default: break;
    }
}

BOOL CGrafcetStepTableDlg::PreTranslateMessage(MSG* msg)
{
    // The table's own keys, whichever step button has the focus: the buttons would move the
    // focus with the arrows and click with Enter.
    if (msg->message != WM_KEYDOWN) return FALSE;
    switch (msg->wParam) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    // SendMessage runs OnKeyDown at once, and TRUE stops the key from reaching the focused button
    // as well. Escape is not listed and goes its normal way.
    case VK_RETURN: SendMessage(WM_KEYDOWN, msg->wParam, msg->lParam); return TRUE;
    default: return FALSE;
    }
}

void CGrafcetStepTableDlg::OnDestroy()
{
    if (timerId_) KillTimer(timerId_);
    timerId_ = 0;
}
