/*
 * Lays out and runs two Win32 dialogs, one for the programming port and one for the extension
 * port, with the same class. Control tables make up the templates, and a second pair of tables
 * ties the radio buttons to an attribute and a code. The constructor picks the tables by port and
 * binds them to a CConfigPortFrame, which holds the values. A click on a type or an edit of a
 * number goes to the frame first, and the controls are then brought in line with its answer.
 * readFields makes the last check for blank or refused numbers.
 */
#include "workbench/config/CConfigPortDlg.h"

namespace {

using P = CConfigPortFrame;
constexpr DWORD dialogStyle = WS_POPUP | WS_CAPTION;
// WS_GROUP opens a group that runs up to the next control carrying it, so the arrow keys stay
// within one setting. The first radio of a set therefore takes this style and the others must not.
constexpr DWORD first = WS_GROUP | WS_TABSTOP;

const DlgTemplate progTemplate = {
    IDD_CONFIG_PROGPORT,
    "PROGRAMMING PORT",
    dialogStyle,
    258,
    194,
    {
        {1093, CtlKind::GroupBox, "&Type", 8, 8, 112, 76},
        {IDC_PROG_ASCII, CtlKind::Radio, "ASCII", 16, 20, 96, 10, first},
        {IDC_PROG_LINK_SLAVE, CtlKind::Radio, "FERRO-LINK esclave", 16, 32, 96, 10},
        {IDC_PROG_LINK_MASTER, CtlKind::Radio, "FERRO-LINK maître", 16, 44, 96, 10},
        {IDC_PROG_MODBUS_SLAVE, CtlKind::Radio, "Modbus esclave", 16, 56, 96, 10},
        {IDC_PROG_MODBUS_MASTER, CtlKind::Radio, "Modbus maître", 16, 68, 96, 10},
        {1115, CtlKind::GroupBox, "&Bits/sec", 128, 8, 58, 76},
        {IDC_PROG_9600, CtlKind::Radio, "9600", 136, 20, 44, 10, first},
        {IDC_PROG_19200, CtlKind::Radio, "19200", 136, 32, 44, 10},
        {IDC_PROG_1200, CtlKind::Radio, "1200", 136, 44, 44, 10},
        {IDC_PROG_2400, CtlKind::Radio, "2400", 136, 56, 44, 10},
        {IDC_PROG_4800, CtlKind::Radio, "4800", 136, 68, 44, 10},
        {1092, CtlKind::GroupBox, "&Parité", 194, 8, 56, 52},
        {IDC_PROG_ODD, CtlKind::Radio, "Impaire", 202, 20, 44, 10, first},
        {IDC_PROG_EVEN, CtlKind::Radio, "Paire", 202, 32, 44, 10},
        {IDC_PROG_NOPARITY, CtlKind::Radio, "Aucune", 202, 44, 44, 10},
        {1325, CtlKind::GroupBox, "Bits &Données", 8, 90, 70, 40},
        {IDC_PROG_8BITS, CtlKind::Radio, "8 Bits", 16, 102, 54, 10, first},
        {IDC_PROG_7BITS, CtlKind::Radio, "7 Bits", 16, 114, 54, 10},
        {1036, CtlKind::GroupBox, "&Stop Bits", 86, 90, 70, 40},
        {IDC_PROG_1STOP, CtlKind::Radio, "1 Bit", 94, 102, 54, 10, first},
        {IDC_PROG_2STOP, CtlKind::Radio, "2 Bits", 94, 114, 54, 10},
        {-1, CtlKind::Static, "Adresse esclave ModBus / FERRO-LINK:", 8, 140, 140, 10},
        {IDC_PROG_SLAVE, CtlKind::Edit, "", 150, 138, 30, 12, WS_TABSTOP},
        {1030, CtlKind::GroupBox, "FERRO-LINK Time out", 8, 154, 178, 30},
        {-1, CtlKind::Static, "Modes Maître et Esclave (car.):", 16, 168, 124, 10},
        {IDC_PROG_TIMEOUT, CtlKind::Edit, "", 150, 166, 30, 12, WS_TABSTOP},
        {IDOK, CtlKind::DefButton, "&OK", 196, 142, 54, 14, WS_TABSTOP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 196, 162, 54, 14, WS_TABSTOP},
    },
};

// Returns the group box but appends its two radios to items, so the caller decides where the box
// goes. With x = 8 and y = 136 the box is at (8, 136), "Oui" at (14, 148) and "Non" at (14, 160).
DlgItem yesNo(int group, const char* title, int yes, int no, int x, int y, std::vector<DlgItem>& items)
{
    // The new group starts here for each pair; without it the answers for neighbouring stations
    // would form one group.
    items.push_back({yes, CtlKind::Radio, "Oui", x + 6, y + 12, 30, 10, first});
    items.push_back({no, CtlKind::Radio, "Non", x + 6, y + 24, 30, 10});
    return {group, CtlKind::GroupBox, title, x, y, 54, 38};
}

// Fixed controls come first, then five computed Yes/No boxes, then the buttons. The order matters
// because a Win32 dialog tabs through its controls in template order.
std::vector<DlgItem> extItems()
{
    std::vector<DlgItem> items = {
        {1093, CtlKind::GroupBox, "&Type", 8, 8, 88, 40},
        {IDC_EXT_PLC, CtlKind::Radio, "Extension AP", 16, 20, 72, 10, first},
        {IDC_EXT_MODBUS, CtlKind::Radio, "Modbus Esclave", 16, 32, 72, 10},
        {1115, CtlKind::GroupBox, "&Bits/sec", 104, 8, 58, 76},
        {IDC_EXT_9600, CtlKind::Radio, "9600", 112, 20, 44, 10, first},
        {IDC_EXT_19200, CtlKind::Radio, "19200", 112, 32, 44, 10},
        {IDC_EXT_1200, CtlKind::Radio, "1200", 112, 44, 44, 10},
        {IDC_EXT_2400, CtlKind::Radio, "2400", 112, 56, 44, 10},
        {IDC_EXT_4800, CtlKind::Radio, "4800", 112, 68, 44, 10},
        {1092, CtlKind::GroupBox, "&Parité", 170, 8, 56, 52},
        {IDC_EXT_EVEN, CtlKind::Radio, "Paire", 178, 20, 44, 10, first},
        {IDC_EXT_ODD, CtlKind::Radio, "Impaire", 178, 32, 44, 10},
        {IDC_EXT_NOPARITY, CtlKind::Radio, "Aucune", 178, 44, 44, 10},
        {1325, CtlKind::GroupBox, "Bits &Données", 8, 54, 88, 40},
        {IDC_EXT_8BITS, CtlKind::Radio, "8 (RTU)", 16, 66, 72, 10, first},
        {IDC_EXT_7BITS, CtlKind::Radio, "7 (ASCII)", 16, 78, 72, 10},
        {1036, CtlKind::GroupBox, "Bits &Stop", 170, 64, 56, 40},
        {IDC_EXT_1STOP, CtlKind::Radio, "1 Bit", 178, 76, 44, 10, first},
        {IDC_EXT_2STOP, CtlKind::Radio, "2 Bits", 178, 88, 44, 10},
        {-1, CtlKind::Static, "Adresse Esclave :", 8, 102, 70, 10},
        {IDC_EXT_SLAVE, CtlKind::Edit, "", 80, 100, 30, 12, WS_TABSTOP},
        {-1, CtlKind::Static, "Time Out (Car.) :", 8, 118, 70, 10},
        {IDC_EXT_TIMEOUT, CtlKind::Edit, "", 80, 116, 30, 12, WS_TABSTOP},
    };
    const struct {
        int group;
        const char* title;
        int yes, no;
    } stations[] = {
        {1173, "&Extension", IDC_EXT_EXT_YES, IDC_EXT_EXT_NO}, {1126, "E&xtension E/S", IDC_EXT_IO_YES, IDC_EXT_IO_NO},
        {1091, "AP&2", IDC_EXT_AP2_YES, IDC_EXT_AP2_NO},       {1090, "AP&3", IDC_EXT_AP3_YES, IDC_EXT_AP3_NO},
        {1089, "AP&4", IDC_EXT_AP4_YES, IDC_EXT_AP4_NO},
    };
    // The boxes are 54 wide on a step of 58, so they start at 8, 66, 124, 182 and 240. The last
    // ends at 294, inside the dialog width of 298; a sixth would not fit.
    int x = 8;
    for (const auto& s : stations) {
        // A separate list keeps the box ahead of its radios. If yesNo were given items itself, it
        // would append the radios before push_back adds the box it returns.
        std::vector<DlgItem> radios;
        items.push_back(yesNo(s.group, s.title, s.yes, s.no, x, 136, radios));
        items.insert(items.end(), radios.begin(), radios.end());
        x += 58;
    }
    items.push_back({IDOK, CtlKind::DefButton, "&OK", 88, 182, 54, 14, WS_TABSTOP});
    items.push_back({IDCANCEL, CtlKind::Button, "&Annuler", 156, 182, 54, 14, WS_TABSTOP});
    return items;
}

const DlgTemplate extTemplate = {IDD_CONFIG_EXTPORT, "PORT D'EXTENSION", dialogStyle, 298, 204, extItems()};

// Has to stay below both templates: objects at namespace scope in one source file are initialised
// in the order of their definitions, and these take the templates as they are constructed.
const ui::DialogTemplateRegistration registrations[] = {ui::DialogTemplateRegistration(progTemplate),
                                                        ui::DialogTemplateRegistration(extTemplate)};

// Ties a button to the value its attribute has when that button is the one chosen.
struct RadioRow {
    int id;
    P::Attribute attribute;
    long code;
};

// The codes are the stored values, not positions on screen: the rates use 0, 1, 5, 6 and 7, with a
// gap after 1. Parity is 0 for odd and 1 for even here, the reverse of the extension port, so rows
// cannot be copied between the two tables.
const RadioRow progRadios[] = {
    {IDC_PROG_ASCII, P::TYP, 0},        {IDC_PROG_LINK_SLAVE, P::TYP, 1},    {IDC_PROG_LINK_MASTER, P::TYP, 2},
    {IDC_PROG_MODBUS_SLAVE, P::TYP, 3}, {IDC_PROG_MODBUS_MASTER, P::TYP, 4}, {IDC_PROG_9600, P::BAUD, 0},
    {IDC_PROG_19200, P::BAUD, 1},       {IDC_PROG_1200, P::BAUD, 5},         {IDC_PROG_2400, P::BAUD, 6},
    {IDC_PROG_4800, P::BAUD, 7},        {IDC_PROG_8BITS, P::DATA, 0},        {IDC_PROG_7BITS, P::DATA, 1},
    {IDC_PROG_1STOP, P::STOP, 0},       {IDC_PROG_2STOP, P::STOP, 1},        {IDC_PROG_ODD, P::PARITY, 0},
    {IDC_PROG_EVEN, P::PARITY, 1},      {IDC_PROG_NOPARITY, P::PARITY, 2},
};

// "Yes" is not the same code throughout: EXT and IO store 1, while STWO, STHREE and SFOUR store 2.
// "No" is 0 for all five. Parity is 0 for even and 1 for odd.
const RadioRow extRadios[] = {
    {IDC_EXT_PLC, P::TYP, 0},       {IDC_EXT_MODBUS, P::TYP, 1},     {IDC_EXT_9600, P::BAUD, 0},
    {IDC_EXT_19200, P::BAUD, 1},    {IDC_EXT_1200, P::BAUD, 5},      {IDC_EXT_2400, P::BAUD, 6},
    {IDC_EXT_4800, P::BAUD, 7},     {IDC_EXT_EXT_YES, P::EXT, 1},    {IDC_EXT_EXT_NO, P::EXT, 0},
    {IDC_EXT_IO_YES, P::IO, 1},     {IDC_EXT_IO_NO, P::IO, 0},       {IDC_EXT_AP2_YES, P::STWO, 2},
    {IDC_EXT_AP2_NO, P::STWO, 0},   {IDC_EXT_AP3_YES, P::STHREE, 2}, {IDC_EXT_AP3_NO, P::STHREE, 0},
    {IDC_EXT_AP4_YES, P::SFOUR, 2}, {IDC_EXT_AP4_NO, P::SFOUR, 0},   {IDC_EXT_8BITS, P::DATA, 0},
    {IDC_EXT_7BITS, P::DATA, 1},    {IDC_EXT_1STOP, P::STOP, 0},     {IDC_EXT_2STOP, P::STOP, 1},
    {IDC_EXT_EVEN, P::PARITY, 0},   {IDC_EXT_ODD, P::PARITY, 1},     {IDC_EXT_NOPARITY, P::PARITY, 2},
};

}  // namespace

// The port decides the template, the frame and the two number field ids together, so the rest of
// the class can use slaveId_ and timeoutId_ without asking which dialog it is.
CConfigPortDlg::CConfigPortDlg(CConfigPortFrame::Port port)
    : CConfigDialog(port == P::Port::Programming ? progTemplate : extTemplate, std::make_unique<P>(port), {}),
      slaveId_(port == P::Port::Programming ? IDC_PROG_SLAVE : IDC_EXT_SLAVE),
      timeoutId_(port == P::Port::Programming ? IDC_PROG_TIMEOUT : IDC_EXT_TIMEOUT)
{
    // Taking the table as const auto& keeps it an array with its length, so one lambda serves both
    // tables although they differ in size.
    auto add = [&](const auto& rows) {
        for (const RadioRow& r : rows) {
            radios_.push_back({r.id, r.attribute, r.code});
            bindRadio(r.id, r.attribute, r.code);
            if (r.attribute != P::TYP) continue;
            // A type presets the other settings and enables what it uses.
            const long code = r.code;
            // code is captured by value because the handler runs long after this loop has ended.
            // The frame must take the type before showValues runs, or the controls would show the
            // settings of the former type.
            OnCommandId(r.id, [this, code] {
                if (filling()) return;
                // this-> is needed: inside the constructor the parameter port hides the method
                // port().
                this->port().chooseType(code);
                showValues();
            });
        }
    };
    if (port == P::Port::Programming) add(progRadios);
    else add(extRadios);
    // EN_CHANGE comes with each change of the text, so a number is checked while it is typed and
    // not just at OK.
    OnNotify(slaveId_, EN_CHANGE, [this] { numberEdited(slaveId_, true); });
    OnNotify(timeoutId_, EN_CHANGE, [this] { numberEdited(timeoutId_, false); });
}

// Ids without a control in the window are skipped.
void CConfigPortDlg::enable(const std::vector<int>& ids, bool on)
{
    for (int id : ids)
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

// Runs after a type click as well as for a plain display. The base class goes first, then the two
// number fields it was given no binding for here, then the enabling that follows from the frame's
// values.
void CConfigPortDlg::showValues()
{
    CConfigDialog::showValues();
    for (P::Attribute a : {P::SLVADDR, P::TIMEOUT}) {
        // A negative value stands for a blank field and must not appear as "-1".
        const long v = port().value(a);
        setFieldText(a == P::SLVADDR ? slaveId_ : timeoutId_, v < 0 ? "" : std::to_string(v));
    }
    P::Enabling e;
    // When the frame gives no enabling, the controls keep the state they had, and e is not used.
    if (!port().enabling(e)) return;
    enable({slaveId_}, e.slaveAddress);
    enable({timeoutId_}, e.timeout);
    // On this port the twelve serial controls are switched as one; there is no separate rule for
    // the low rates.
    if (port().port() == P::Port::Programming) {
        enable({IDC_PROG_9600, IDC_PROG_19200, IDC_PROG_1200, IDC_PROG_2400, IDC_PROG_4800, IDC_PROG_8BITS,
                IDC_PROG_7BITS, IDC_PROG_1STOP, IDC_PROG_2STOP, IDC_PROG_ODD, IDC_PROG_EVEN, IDC_PROG_NOPARITY},
               e.serial);
        return;
    }
    // The two high rates stay available for both types, while the three lower ones follow
    // lowRates.
    enable({IDC_EXT_9600, IDC_EXT_19200}, true);
    enable({IDC_EXT_1200, IDC_EXT_2400, IDC_EXT_4800}, e.lowRates);
    enable({IDC_EXT_8BITS, IDC_EXT_7BITS, IDC_EXT_1STOP, IDC_EXT_2STOP, IDC_EXT_EVEN, IDC_EXT_ODD, IDC_EXT_NOPARITY},
           e.serial);
    enable({IDC_EXT_EXT_YES, IDC_EXT_EXT_NO, IDC_EXT_IO_YES, IDC_EXT_IO_NO, IDC_EXT_AP2_YES, IDC_EXT_AP2_NO,
            IDC_EXT_AP3_YES, IDC_EXT_AP3_NO, IDC_EXT_AP4_YES, IDC_EXT_AP4_NO},
           e.stations);
}

// Passes the typed text to the frame, which answers with the text the field must show. slave has
// to match id: true for the address field, false for the time-out.
void CConfigPortDlg::numberEdited(int id, bool slave)
{
    // Setting an edit control's text from code raises EN_CHANGE too; without this test the
    // dialog's own filling would be taken for typing.
    if (filling()) return;
    CEdit* field = edit(id);
    if (!field) return;
    const std::string text = field->GetWindowText();
    const std::string shown = slave ? port().slaveAddressChanged(text) : port().timeoutChanged(text);
    // Accepted text is left alone, since writing it back at each keystroke would disturb the
    // caret.
    if (shown != text) resetField(id, shown);
}

// Returns false when a field was blank or its number refused. The ports differ: the extension port
// looks at both numbers in the frame, while the programming port hands its time-out text over only
// here.
bool CConfigPortDlg::readFields()
{
    bool ok = true;
    if (port().value(P::SLVADDR) == -1) {
        // The field's own handler refuses the blank and puts the lowest address back.
        edit(slaveId_)->SetWindowText(" ");
        ok = false;
    }
    // No early return for a bad address on this port, so a blank time-out is dealt with in the
    // same pass.
    if (port().port() == P::Port::Extension) {
        if (port().value(P::TIMEOUT) == -1) {
            edit(timeoutId_)->SetWindowText(" ");
            ok = false;
        }
        return ok;
    }
    // The address comes first: while it was blank, the time-out is not handed to the frame.
    if (!ok) return false;
    if (port().takeProgTimeout(edit(timeoutId_)->GetWindowText())) return true;
    // A refused time-out gets the focus, so the user lands on the field to correct.
    GotoDlgCtrl(GetDlgItem(timeoutId_));
    return false;
}

// The dialog object lives on the stack for the length of run, and the derived class supplies the
// port.
bool CConfigPortDlg::openProg(const CConfigDialogRequest& request)
{
    CProgPortDlg dialog;
    return dialog.run(request);
}

bool CConfigPortDlg::openExt(const CConfigDialogRequest& request)
{
    CExtPortDlg dialog;
    return dialog.run(request);
}
