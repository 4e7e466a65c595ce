/*
 * Connects the schedule block's values to the controls of a dialog with French texts. Values go
 * out through showValues, which copies the block into the controls, and come back through
 * readFields, which copies every entry into the block and then has prepareStore check them. In
 * between, handlers check a day or a time when its field loses the focus. These handlers and
 * readFields share checking_, which keeps one check from starting inside another.
 */
#include "workbench/config/CConfigScheduleDlg.h"

#include <string>

#include "platform/ui/Controls.h"

namespace {

// Monday to Sunday: bits 0 to 6 of the week mask.
const int dayBoxes[7] = {IDC_SCHEDULE_MONDAY, IDC_SCHEDULE_TUESDAY,  IDC_SCHEDULE_WEDNESDAY, IDC_SCHEDULE_THURSDAY,
                         IDC_SCHEDULE_FRIDAY, IDC_SCHEDULE_SATURDAY, IDC_SCHEDULE_SUNDAY};

// The position in this array is also the list index, one less than the month number: "Mars" is
// index 2 and month 3. Reordering it would change which month is stored.
const char* const months[12] = {"Janvier", "Février", "Mars",      "Avril",   "Mai",      "Juin",
                                "Juillet", "Août",    "Septembre", "Octobre", "Novembre", "Décembre"};

// Each entry gives the id, kind and text, then x, y, width and height, and the styles if there are
// some. The rightmost button ends at 196 + 54 = 250 in a dialog 258 wide, so there is little room
// to widen a row. Labels use -1 because no code here looks them up.
const DlgTemplate scheduleTemplate = {
    IDD_CONFIG_SCHEDULE,
    "BLOC HORODATEUR",
    WS_POPUP | WS_CAPTION,
    258,
    170,
    {
        {-1, CtlKind::Static, "&Bloc horodateur:", 8, 9, 60, 10},
        {IDC_SCHEDULE_INSTANCE, CtlKind::Edit, "", 70, 7, 24, 12, ES_NUMBER},
        {IDC_SCHEDULE_CONFIGURED, CtlKind::CheckBox, "Confi&guré", 110, 8, 70, 10, WS_TABSTOP},
        {-1, CtlKind::Static, "Bit de &sortie:", 8, 27, 60, 10},
        {IDC_SCHEDULE_OUTPUT, CtlKind::Edit, "", 70, 25, 50, 12, ES_UPPERCASE},
        {-1, CtlKind::Static, "&Mois de début:", 8, 45, 60, 10},
        {IDC_SCHEDULE_START_MONTH, CtlKind::DropDownList, "", 70, 43, 70, 14, WS_TABSTOP},
        {-1, CtlKind::Static, "&Date de début:", 150, 45, 56, 10},
        {IDC_SCHEDULE_START_DAY, CtlKind::Edit, "", 210, 43, 24, 12, ES_NUMBER},
        {-1, CtlKind::Static, "Mois de &fin:", 8, 63, 60, 10},
        {IDC_SCHEDULE_END_MONTH, CtlKind::DropDownList, "", 70, 61, 70, 14, WS_TABSTOP},
        {-1, CtlKind::Static, "Da&te de fin:", 150, 63, 56, 10},
        {IDC_SCHEDULE_END_DAY, CtlKind::Edit, "", 210, 61, 24, 12, ES_NUMBER},
        {-1, CtlKind::Static, "&Heure de début:", 8, 81, 60, 10},
        {IDC_SCHEDULE_START_TIME, CtlKind::Edit, "", 70, 79, 40, 12, WS_TABSTOP},
        {-1, CtlKind::Static, "H&eure d'arrêt:", 150, 81, 56, 10},
        {IDC_SCHEDULE_STOP_TIME, CtlKind::Edit, "", 210, 79, 40, 12, WS_TABSTOP},
        {IDC_SCHEDULE_DAYS, CtlKind::GroupBox, "&Jours de la semaine", 8, 98, 242, 42},
        {IDC_SCHEDULE_MONDAY, CtlKind::CheckBox, "Lundi", 16, 110, 54, 10, WS_TABSTOP},
        {IDC_SCHEDULE_TUESDAY, CtlKind::CheckBox, "Mardi", 74, 110, 54, 10, WS_TABSTOP},
        {IDC_SCHEDULE_WEDNESDAY, CtlKind::CheckBox, "Mercredi", 132, 110, 54, 10, WS_TABSTOP},
        {IDC_SCHEDULE_THURSDAY, CtlKind::CheckBox, "Jeudi", 190, 110, 54, 10, WS_TABSTOP},
        {IDC_SCHEDULE_FRIDAY, CtlKind::CheckBox, "Vendredi", 16, 124, 54, 10, WS_TABSTOP},
        {IDC_SCHEDULE_SATURDAY, CtlKind::CheckBox, "Samedi", 74, 124, 54, 10, WS_TABSTOP},
        {IDC_SCHEDULE_SUNDAY, CtlKind::CheckBox, "Dimanche", 132, 124, 54, 10, WS_TABSTOP},
        {IDC_SCHEDULE_PREVIOUS, CtlKind::Button, "&Précédent", 8, 148, 56, 14, WS_TABSTOP},
        {IDC_SCHEDULE_NEXT, CtlKind::Button, "S&uivant", 68, 148, 56, 14, WS_TABSTOP},
        {IDOK, CtlKind::DefButton, "&OK", 138, 148, 54, 14, WS_TABSTOP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 196, 148, 54, 14, WS_TABSTOP},
    },
};

// Its constructor runs during static initialisation. It has to stay below scheduleTemplate,
// because the objects of one source file are initialised in the order they are defined.
const ui::DialogTemplateRegistration registration(scheduleTemplate);

// The controls that follow "Configuré".
const int configuredFields[] = {IDC_SCHEDULE_OUTPUT,    IDC_SCHEDULE_START_MONTH, IDC_SCHEDULE_END_MONTH,
                                IDC_SCHEDULE_START_DAY, IDC_SCHEDULE_END_DAY,     IDC_SCHEDULE_START_TIME,
                                IDC_SCHEDULE_STOP_TIME};

}  // namespace

CScheduleDlg::CScheduleDlg()
    : CConfigDialog(scheduleTemplate, std::make_unique<CConfigScheduleFrame>(),
                    {IDC_SCHEDULE_INSTANCE, 0, IDC_SCHEDULE_PREVIOUS, IDC_SCHEDULE_NEXT})
{
    OnCommandId(IDC_SCHEDULE_CONFIGURED, [this] { enableFields(); });
    // id is captured by value: the loop variable is gone by the time a handler runs.
    for (int id : {IDC_SCHEDULE_START_DAY, IDC_SCHEDULE_END_DAY})
        OnNotify(id, EN_KILLFOCUS, [this, id] { dayLeft(id); });
    for (int id : {IDC_SCHEDULE_START_TIME, IDC_SCHEDULE_STOP_TIME})
        OnNotify(id, EN_KILLFOCUS, [this, id] { timeLeft(id); });
}

// The dialog is a local object, so it and its block exist only while run is working.
bool CScheduleDlg::open(const CConfigDialogRequest& request)
{
    CScheduleDlg dialog;
    return dialog.run(request);
}

BOOL CScheduleDlg::OnInitDialog()
{
    // The month lists are filled before the first load selects in them.
    for (int id : {IDC_SCHEDULE_START_MONTH, IDC_SCHEDULE_END_MONTH})
        if (CComboBox* list = combo(id))
            for (const char* month : months) list->AddString(ui::Utf8(month));
    return CConfigDialog::OnInitDialog();
}

void CScheduleDlg::showValues()
{
    CConfigDialog::showValues();
    const CConfigScheduleFrame& b = block();
    if (CButton* box = button(IDC_SCHEDULE_CONFIGURED)) box->SetCheck(b.configured ? 1 : 0);
    setFieldText(IDC_SCHEDULE_OUTPUT, b.output);
    // Months 1 to 12 become list indexes 0 to 11; readFields adds the 1 again.
    if (CComboBox* list = combo(IDC_SCHEDULE_START_MONTH)) list->SetCurSel(b.startMonth - 1);
    if (CComboBox* list = combo(IDC_SCHEDULE_END_MONTH)) list->SetCurSel(b.endMonth - 1);
    setFieldText(IDC_SCHEDULE_START_DAY, b.startDay);
    setFieldText(IDC_SCHEDULE_END_DAY, b.endDay);
    setFieldText(IDC_SCHEDULE_START_TIME, b.startTime);
    setFieldText(IDC_SCHEDULE_STOP_TIME, b.stopTime);
    // Bit d belongs to dayBoxes[d]: a week of 0x21 has bits 0 and 5 set and checks Monday and
    // Saturday.
    for (int d = 0; d < 7; ++d)
        if (CButton* box = button(dayBoxes[d])) box->SetCheck((b.week >> d) & 1u ? 1 : 0);
    // Has to come after the check box was set above, as the state of that box decides which fields
    // are enabled.
    enableFields();
}

// Follows the check box on screen, not the block's configured member, so a click takes effect
// before anything is read back. A missing check box counts as unchecked. The instance field and
// the buttons are in neither list and are left alone.
void CScheduleDlg::enableFields()
{
    CButton* configured = button(IDC_SCHEDULE_CONFIGURED);
    const BOOL on = configured && configured->GetCheck() == 1;
    for (int id : configuredFields)
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
    for (int id : dayBoxes)
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

void CScheduleDlg::focusOn(CConfigScheduleFrame::Field field)
{
    using F = CConfigScheduleFrame::Field;
    // Field::None maps to 0, and the focus then stays where it is.
    const int id = field == F::Output      ? IDC_SCHEDULE_OUTPUT
                   : field == F::StartDay  ? IDC_SCHEDULE_START_DAY
                   : field == F::EndDay    ? IDC_SCHEDULE_END_DAY
                   : field == F::StartTime ? IDC_SCHEDULE_START_TIME
                   : field == F::StopTime  ? IDC_SCHEDULE_STOP_TIME
                                           : 0;
    if (CWnd* w = id ? GetDlgItem(id) : nullptr) GotoDlgCtrl(w);
}

void CScheduleDlg::dayLeft(int id)
{
    // A focus loss is ignored during another check, while the controls are being filled and once
    // the dialog has ended.
    if (checking_ || filling() || isEnded()) return;
    CWnd* field = GetDlgItem(id);
    if (!field) return;
    // The flag also spans GotoDlgCtrl, because moving the focus back takes it away from the field
    // the user went to, which may be a checked one too.
    checking_ = true;
    // Left as typed: only the focus goes back.
    if (!block().dayLeft(field->GetWindowText())) GotoDlgCtrl(field);
    checking_ = false;
}

void CScheduleDlg::timeLeft(int id)
{
    if (checking_ || filling() || isEnded()) return;
    CWnd* field = GetDlgItem(id);
    if (!field) return;
    checking_ = true;
    CConfigScheduleFrame& b = block();
    const bool start = id == IDC_SCHEDULE_START_TIME;
    (start ? b.startTime : b.stopTime) = field->GetWindowText();
    const bool accepted = start ? b.startTimeLeft() : b.stopTimeLeft();
    // Written back in both cases: an accepted time comes back normalised, "7" as "07:00", and a
    // refused one is replaced by the last valid time.
    setFieldText(id, start ? b.startTime : b.stopTime);
    if (!accepted) GotoDlgCtrl(field);
    checking_ = false;
}

// Copies all the controls before the first check, so the block holds the user's entries even after
// a refusal. The output and the months are not shown again then, because prepareStore does not
// change them.
bool CScheduleDlg::readFields()
{
    CConfigScheduleFrame& b = block();
    CButton* configured = button(IDC_SCHEDULE_CONFIGURED);
    b.configured = configured && configured->GetCheck() == 1;
    auto text = [this](int id) {
        CWnd* w = GetDlgItem(id);
        return w ? w->GetWindowText() : std::string();
    };
    b.output = text(IDC_SCHEDULE_OUTPUT);
    // With nothing selected GetCurSel gives -1 and the month becomes 0, which checkDayOfMonth
    // refuses for a configured block.
    if (CComboBox* list = combo(IDC_SCHEDULE_START_MONTH)) b.startMonth = list->GetCurSel() + 1;
    if (CComboBox* list = combo(IDC_SCHEDULE_END_MONTH)) b.endMonth = list->GetCurSel() + 1;
    b.startDay = text(IDC_SCHEDULE_START_DAY);
    b.endDay = text(IDC_SCHEDULE_END_DAY);
    b.startTime = text(IDC_SCHEDULE_START_TIME);
    b.stopTime = text(IDC_SCHEDULE_STOP_TIME);
    // The mask is rebuilt from zero, so that a day just unchecked loses its bit.
    b.week = 0;
    for (int d = 0; d < 7; ++d)
        if (CButton* box = button(dayBoxes[d]); box && box->GetCheck() == 1) b.week |= 1u << d;
    checking_ = true;
    const bool ok = b.prepareStore();
    checking_ = false;
    if (ok) return true;
    // What the refusal put back (a day of 1 or 31, the last valid time) is shown.
    setFieldText(IDC_SCHEDULE_START_DAY, b.startDay);
    setFieldText(IDC_SCHEDULE_END_DAY, b.endDay);
    setFieldText(IDC_SCHEDULE_START_TIME, b.startTime);
    setFieldText(IDC_SCHEDULE_STOP_TIME, b.stopTime);
    focusOn(b.focus());
    return false;
}
