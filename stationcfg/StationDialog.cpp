/*
 * Shows one station on three tabbed pages and keeps the controls in step with a StationForm, which
 * holds the rules. The form given to prepare is shown by OnInitDialog once the lists are filled. A
 * click on a check box with a rule, a link option or Default goes through update, which reads the
 * controls into a form, changes it and shows the whole form again. OnOK reads the controls a last
 * time, has the form checked against the list, stores it and closes.
 */
#include "stationcfg/StationDialog.h"

#include <array>
#include <vector>

#include "platform/ui/MessageBox.h"
#include "stationcfg/StationIds.h"

namespace station {

using namespace ids;

namespace {

// The controls of the three pages share one area, so Frame4 and Frame1 have the same rectangle and
// showPage decides which is seen. A control added here must also be entered in kPages, or it stays
// in view whichever tab is in front, as the OK and Cancel buttons do on purpose. The texts are the
// English ones; OnInitDialog replaces some of them for French.
const DlgTemplate stationTemplate = {
    IDD_STATION,
    "Station Parameters",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    262,
    218,
    {
        // Page 0.
        {Frame4, CtlKind::GroupBox, "Station ID", 14, 28, 112, 30},
        {txtStation, CtlKind::Edit, "", 20, 40, 100, 13, 0, 10},
        {Frame3, CtlKind::GroupBox, "COM Port", 134, 28, 114, 30},
        {ComboPort, CtlKind::DropDownList, "", 140, 40, 100, 13},
        {Slave, CtlKind::GroupBox, "FERRO-LINK Slave Address", 14, 62, 234, 32},
        {SlaveNumb, CtlKind::Static, "Base", 20, 77, 36, 10},
        {List2, CtlKind::DropDownList, "", 58, 75, 50, 13},
        {Label5, CtlKind::Static, "Numbers", 124, 77, 44, 10},
        {List3, CtlKind::DropDownList, "", 170, 75, 50, 13},
        {Frame2, CtlKind::GroupBox, "Modem Communication", 14, 98, 234, 88},
        {IsModem, CtlKind::CheckBox, "Use modem", 20, 111, 120, 10},
        {Label7, CtlKind::Static, "Hayes", 20, 128, 60, 10},
        {txtHayes, CtlKind::Edit, "", 84, 126, 156, 13, 0, 60},
        {Label8, CtlKind::Static, "Phone Number", 20, 147, 60, 10},
        {txtPhoneNumber, CtlKind::Edit, "", 84, 145, 156, 13, 0, 30},
        {Label9, CtlKind::Static, "Password", 20, 166, 60, 10},
        {txtPassword, CtlKind::Edit, "", 84, 164, 156, 13, ES_PASSWORD, 40},
        // Page 1.
        {Frame1, CtlKind::GroupBox, "Baud Rate", 14, 28, 112, 30},
        {ids::Speed, CtlKind::DropDownList, "", 20, 40, 100, 13},
        {Data, CtlKind::GroupBox, "Data Bits", 14, 62, 72, 46},
        {bits8, CtlKind::Radio, "8 bits", 20, 75, 60, 10},
        {bits7, CtlKind::Radio, "7 bits", 20, 90, 60, 10},
        {Stop, CtlKind::GroupBox, "Stop Bits", 92, 62, 72, 46},
        {stop2b, CtlKind::Radio, "2 bits", 98, 75, 60, 10},
        {stop1b, CtlKind::Radio, "1 bit", 98, 90, 60, 10},
        {Parity, CtlKind::GroupBox, "Parity", 170, 62, 78, 58},
        {Sans, CtlKind::Radio, "None", 176, 75, 66, 10},
        {Pair, CtlKind::Radio, "Even", 176, 90, 66, 10},
        {Impair, CtlKind::Radio, "Odd", 176, 105, 66, 10},
        {RtsDelay, CtlKind::GroupBox, "RTS/CTS Delay", 14, 124, 112, 46},
        {usertscts, CtlKind::CheckBox, "Use CTS", 20, 136, 90, 10},
        {Rtsctsdelay, CtlKind::DropDownList, "", 20, 151, 42, 13},
        {Label4, CtlKind::Static, "X 100 ms", 66, 153, 56, 10},
        {Delay, CtlKind::GroupBox, "Self Adaptation (in sec)", 134, 124, 114, 46},
        {Automode, CtlKind::CheckBox, "Use", 140, 136, 90, 10},
        {List1, CtlKind::DropDownList, "", 140, 151, 42, 13},
        {Label3, CtlKind::Static, "second", 186, 153, 56, 10},
        {DefaultCom, CtlKind::Button, "Default", 192, 174, 56, 14},
        // Page 2.
        {Frame7, CtlKind::GroupBox, "Other", 14, 28, 234, 72},
        {checknumplc, CtlKind::CheckBox, "NumPLC", 20, 42, 90, 10},
        {Label10, CtlKind::Static, "Link Timeout", 20, 61, 70, 10},
        {ListLink, CtlKind::DropDownList, "", 96, 59, 50, 13},
        {Label6, CtlKind::Static, "RX/TX Delay", 20, 80, 70, 10},
        {ListRxTx, CtlKind::DropDownList, "", 96, 78, 50, 13},
        {Frame6, CtlKind::GroupBox, "Link Type", 14, 104, 234, 32},
        {Optferrolink, CtlKind::Radio, "Ferrolink", 20, 118, 90, 10},
        {OptPC, CtlKind::Radio, "PC", 120, 118, 60, 10},
        // Below the pages.
        {OKButton, CtlKind::DefButton, "OK", 144, 198, 52, 14},
        {CancelButton, CtlKind::Button, "Cancel", 202, 198, 52, 14},
    },
};
const ui::DialogTemplateRegistration registration(stationTemplate);

// The controls of each page, shown while its tab is in front.
const std::array<std::vector<int>, 3> kPages = {{
    {Frame4, txtStation, Frame3, ComboPort, Slave, SlaveNumb, List2, Label5, List3, Frame2, IsModem, Label7, txtHayes,
     Label8, txtPhoneNumber, Label9, txtPassword},
    {Frame1, ids::Speed, Data,      bits8,       bits7,  Stop,  stop2b,   stop1b, Parity, Sans,      Pair,
     Impair, RtsDelay,   usertscts, Rtsctsdelay, Label4, Delay, Automode, List1,  Label3, DefaultCom},
    {Frame7, checknumplc, Label10, ListLink, Label6, ListRxTx, Frame6, Optferrolink, OptPC},
}};

// What the PC link type disables (the protocol's own link type's controls); a disabled frame's
// lists go with it.
const std::vector<int> kOwnLinkControls = {Frame7,      checknumplc, Label6,    Label10, ListLink, ListRxTx,
                                           Delay,       Automode,    List1,     Label3,  RtsDelay, usertscts,
                                           Rtsctsdelay, Label4,      Frame2,    IsModem, Label7,   Label8,
                                           Label9,      Slave,       SlaveNumb, Label5,  List2,    List3};

// Value lists: items from `first` for `count` values; the stored value is the index + first.
struct ValueList {
    // first must equal the offset that readForm and showForm pass for the same id, because those
    // two write it out themselves.
    int id, first, count;
};
// A first value of -1 with 101 items runs from -1 to 99, so index 0 stands for -1 and index 10 for
// 9. A list starting at 1 gives 10 at index 9.
const ValueList kValueLists[] = {
    {List2, 1, 128}, {List3, 1, 128}, {List1, 1, 30}, {Rtsctsdelay, 1, 100}, {ListLink, -1, 101}, {ListRxTx, -1, 101},
};

// Converts UTF-8 text to code page 936 bytes, for joining with other text in a message.
std::string cp936(const char* utf8) { return ui::toCp936(ui::fromUtf8(utf8)); }

}  // namespace

// Keeps references to texts and list, so both must outlive the dialog. The handlers are merely
// registered here; they use controls and tabs_, which OnInitDialog has yet to set.
StationDialog::StationDialog(const Texts& texts, rs::Recordset& list, CWnd* parent)
    : CDialog(stationTemplate, parent), texts_(texts), list_(list)
{
    OnNotify(TabStrip, TCN_SELCHANGE, [this]() { showPage(tabs_->GetCurSel()); });
    // The rule needs the new state of the box, which is read back from the control. Clearing it
    // makes setUseModem empty the three modem texts, and showForm then empties their boxes.
    OnCommandId(IsModem, [this]() { update([this](StationForm& f) { f.setUseModem(IsDlgButtonChecked(IsModem)); }); });
    OnCommandId(Automode,
                [this]() { update([this](StationForm& f) { f.setUseSelfAdapt(IsDlgButtonChecked(Automode)); }); });
    OnCommandId(usertscts,
                [this]() { update([this](StationForm& f) { f.setUseCts(IsDlgButtonChecked(usertscts)); }); });
    // The two link options pass a fixed value, since the option clicked already says which type is
    // meant.
    OnCommandId(OptPC, [this]() { update([](StationForm& f) { f.setLinkPC(true); }); });
    OnCommandId(Optferrolink, [this]() { update([](StationForm& f) { f.setLinkPC(false); }); });
    // Touches the line settings on the second page; readForm carries the other entries over
    // unchanged.
    OnCommandId(DefaultCom, [this]() { update([](StationForm& f) { f.lineDefaults(); }); });
}

BOOL StationDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (texts_.french) {
        SetWindowText(ui::Utf8(texts_.dialogCaption));
        const std::pair<int, const char*> french[] = {
            {Slave, texts_.slaveFrame},   {Label5, texts_.numbers},       {IsModem, texts_.useModem},
            {Label8, texts_.phoneNumber}, {Frame1, texts_.baudRate},      {Data, texts_.dataBits},
            {Parity, texts_.parity},      {Sans, texts_.parityNone},      {Pair, texts_.parityEven},
            {Impair, texts_.parityOdd},   {Delay, texts_.selfAdaptation}, {Automode, texts_.selfAdaptationUse},
            {Frame7, texts_.other},       {Frame6, texts_.linkType},      {CancelButton, texts_.cancel},
        };
        for (const auto& [id, text] : french) SetDlgItemText(id, ui::Utf8(text));
    }
    // The tab strip over the pages' area.
    auto tabs = std::make_unique<CTabCtrl>();
    // The rectangle is in dialog units like the template's, and MapDialogRect turns it into
    // pixels.
    tabs->Create(WS_VISIBLE, MapDialogRect(CRect(7, 7, 255, 21)), this, TabStrip);
    // Puts the strip beneath the template's controls, which were there before it.
    tabs->widget()->lower();
    // AddChild takes over the ownership; tabs_ is a plain pointer to the child and must not be
    // deleted.
    tabs_ = static_cast<CTabCtrl*>(AddChild(std::move(tabs)));
    tabs_->InsertItem(0, ui::Utf8("Ferro-link"));
    tabs_->InsertItem(1, ui::Utf8(texts_.lineTab));
    tabs_->InsertItem(2, ui::Utf8(texts_.advancedTab));

    // Emptying a list before filling it keeps the item index equal to the value minus first, which
    // listValue and setListValue rely on. In List1 item 0 is 1 and item 29 is 30.
    for (const ValueList& v : kValueLists) {
        CComboBox* c = combo(v.id);
        c->ResetContent();
        for (int i = 0; i < v.count; ++i) c->AddString(std::to_string(v.first + i).c_str());
    }
    combo(ids::Speed)->ResetContent();
    // The order of kSpeedTexts gives speedIndex its meaning; StationForm::record() looks the index
    // up in the same array.
    for (const char* s : kSpeedTexts) combo(ids::Speed)->AddString(s);
    combo(ComboPort)->ResetContent();
    // As with the speeds, the position is the stored index, here portIndex.
    for (const char* p : kPortTexts) combo(ComboPort)->AddString(p);

    // Must follow the filling of the lists: setListValue tests the index against the item count,
    // so with a list still empty it would pass 0 for whatever value the form holds.
    showForm(prepared_);
    tabs_->SetCurSel(0);
    showPage(0);
    return TRUE;
}

void StationDialog::showPage(int page)
{
    // Also drops the -1 of a strip with no tab selected, leaving the present page in front.
    if (page < 0 || page > 2) return;
    page_ = page;
    // Hidden controls keep their contents, so readForm can read the three pages whichever is in
    // front.
    for (int p = 0; p < 3; ++p)
        for (int id : kPages[std::size_t(p)])
            if (CWnd* c = GetDlgItem(id)) c->ShowWindow(p == page ? SW_SHOW : SW_HIDE);
}

int StationDialog::listValue(int id, int offset) const
{
    const int sel = combo(id)->GetCurSel();
    // No selection counts as the first item: a list with offset 1 then gives 1, and one with
    // offset -1 gives -1.
    return (sel < 0 ? 0 : sel) + offset;
}

void StationDialog::setListValue(int id, int value, int offset)
{
    const int index = value - offset;
    // A value outside the list falls back to the first item. For List2 with offset 1, 128 selects
    // index 127, while 200 would be index 199 of 128 items and so selects index 0, which reads
    // back as 1.
    combo(id)->SetCurSel(index >= 0 && index < combo(id)->GetCount() ? index : 0);
}

StationForm StationDialog::readForm() const
{
    // Starting from prepared_ carries idLocked over, the one field that no control holds. Without
    // it an edit would be checked and stored as an added station.
    StationForm f = prepared_;
    f.stationId = GetDlgItemText(txtStation);
    // May be -1 with nothing selected; StationForm::record() then stores an empty port text.
    f.portIndex = combo(ComboPort)->GetCurSel();
    f.base = listValue(List2, 1);
    f.number = listValue(List3, 1);
    f.useModem = IsDlgButtonChecked(IsModem) != 0;
    f.hayes = GetDlgItemText(txtHayes);
    f.phoneNumber = GetDlgItemText(txtPhoneNumber);
    f.password = GetDlgItemText(txtPassword);
    f.speedIndex = combo(ids::Speed)->GetCurSel();
    // With neither button of a group checked, these tests fall to 8 bits, 1 stop bit and odd
    // parity, the same as the form's defaults.
    f.dataBits = IsDlgButtonChecked(bits7) ? 7 : 8;
    f.stopBits = IsDlgButtonChecked(stop2b) ? 2 : 1;
    f.parity = IsDlgButtonChecked(Pair)   ? StationForm::Even
               : IsDlgButtonChecked(Sans) ? StationForm::None
                                          : StationForm::Odd;
    f.useCts = IsDlgButtonChecked(usertscts) != 0;
    // Read even when the box is clear. The form keeps the number and record() stores 0 instead.
    f.ctsDelay = listValue(Rtsctsdelay, 1);
    f.useSelfAdapt = IsDlgButtonChecked(Automode) != 0;
    f.selfAdapt = listValue(List1, 1);
    f.linkPC = IsDlgButtonChecked(OptPC) != 0;
    f.numPlc = IsDlgButtonChecked(checknumplc) != 0;
    f.linkTimeout = listValue(ListLink, -1);
    f.rxTxDelay = listValue(ListRxTx, -1);
    return f;
}

void StationDialog::showForm(const StationForm& f)
{
    SetDlgItemText(txtStation, f.stationId.c_str());
    // Read-only rather than disabled, so the identifier of an edited station can still be seen but
    // not changed.
    edit(txtStation)->SetReadOnly(f.idLocked);
    combo(ComboPort)->SetCurSel(f.portIndex);
    setListValue(List2, f.base, 1);
    setListValue(List3, f.number, 1);
    CheckDlgButton(IsModem, f.useModem);
    SetDlgItemText(txtHayes, f.hayes.c_str());
    SetDlgItemText(txtPhoneNumber, f.phoneNumber.c_str());
    SetDlgItemText(txtPassword, f.password.c_str());
    combo(ids::Speed)->SetCurSel(f.speedIndex);
    // CheckRadioButton works on a range of ids, so the first argument must be the group's lowest
    // id and the second its highest.
    CheckRadioButton(bits8, bits7, f.dataBits == 7 ? bits7 : bits8);
    CheckRadioButton(stop2b, stop1b, f.stopBits == 2 ? stop2b : stop1b);
    CheckRadioButton(Sans, Impair,
                     f.parity == StationForm::None   ? Sans
                     : f.parity == StationForm::Even ? Pair
                                                     : Impair);
    CheckDlgButton(usertscts, f.useCts);
    setListValue(Rtsctsdelay, f.ctsDelay, 1);
    CheckDlgButton(Automode, f.useSelfAdapt);
    setListValue(List1, f.selfAdapt, 1);
    CheckRadioButton(Optferrolink, OptPC, f.linkPC ? OptPC : Optferrolink);
    CheckDlgButton(checknumplc, f.numPlc);
    setListValue(ListLink, f.linkTimeout, -1);
    setListValue(ListRxTx, f.rxTxDelay, -1);

    // Comes before the narrower rules below, which overrule it for List1 and Rtsctsdelay. With the
    // Ferrolink type and CTS off, this loop enables Rtsctsdelay and the last line disables it
    // again.
    for (int id : kOwnLinkControls)
        if (CWnd* c = GetDlgItem(id)) c->EnableWindow(f.ownLinkControlsEnabled());
    // These three boxes are not in kOwnLinkControls, so modemBoxesEnabled() tests the link type
    // itself.
    for (int id : {txtHayes, txtPhoneNumber, txtPassword}) GetDlgItem(id)->EnableWindow(f.modemBoxesEnabled());
    GetDlgItem(List1)->EnableWindow(f.selfAdaptListEnabled());
    GetDlgItem(Rtsctsdelay)->EnableWindow(f.ctsListEnabled());
}

// Reads the controls first, so that text typed since the last click survives the redisplay. The
// changed form is not kept: the controls hold the state between clicks, and prepared_ stays as it
// was given.
void StationDialog::update(const std::function<void(StationForm&)>& change)
{
    StationForm f = readForm();
    change(f);
    showForm(f);
}

void StationDialog::OnOK()
{
    const StationForm f = readForm();
    auto say = [this](const char* text) {
        ui::MessageBoxRequest r;
        r.text = text;
        r.caption = kProgramName;
        r.type = MB_OK | MB_ICONEXCLAMATION;
        ui::messageBox(r, this);
    };
    // Covers the check as well as the store, because checkOk also moves through the recordset.
    try {
        switch (checkOk(f, list_)) {
        // Returning without EndDialog leaves the dialog open with its entries, so the identifier
        // can be corrected.
        case OkCheck::EmptyId: say(kEnterStationId); return;
        case OkCheck::DuplicateId: say(kStationIdExists); return;
        case OkCheck::Accepted: break;
        }
        storeForm(f, list_);
    } catch (const rs::Error& e) {
        // listError is converted first so that the joined message is in one encoding. The error
        // number follows it, then an empty line and the description.
        say((cp936(texts_.listError) + " " + std::to_string(e.number()) + "\r\n\r\n" + e.description()).c_str());
        return;
    }
    EndDialog(IDOK);
}

}  // namespace station
