/*
 * Turns a station record into the dialog's editable state and back, and stores it in the list.
 * forAdd or forEdit builds the form, the setters apply what a click brings with it, and record()
 * produces the stored texts and numbers. checkOk should accept a form before storeForm is called.
 * Both look at idLocked, which forEdit sets, to tell an edit from an addition.
 */
#include "stationcfg/StationForm.h"

namespace station {

namespace {

// False for a null value. Comparing the start alone lets a stored "8 bits " match "8" despite its
// trailing blank.
bool startsWith(const rs::Value& v, const char* prefix)
{
    return v && v->compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

StationForm StationForm::forAdd()
{
    StationForm f;
    f.portIndex = 1;
    f.setUseModem(false);
    return f;
}

StationForm StationForm::forEdit(const StationRecord& r)
{
    StationForm f;
    f.stationId = r.StationID.value_or("");
    f.idLocked = true;
    f.portIndex = PortFromText(r.Port.value_or(""));
    f.base = r.Base;
    f.number = r.Number;
    // The modem counts as off when the three texts are all empty or all null. A mixture, such as
    // an empty password with the other two null, turns it on.
    const bool allEmpty =
        r.Password && r.Password->empty() && r.PhoneNumber && r.PhoneNumber->empty() && r.Hayes && r.Hayes->empty();
    const bool allNull = !r.Password && !r.PhoneNumber && !r.Hayes;
    f.setUseModem(!(allEmpty || allNull));
    if (f.useModem) {
        f.password = r.Password.value_or("");
        f.phoneNumber = r.PhoneNumber.value_or("");
        f.hayes = r.Hayes.value_or("");
    }
    // Here and in the tests below, a text that is not recognised leaves the form's default in
    // place.
    if (auto s = SpeedFromText(r.Speed.value_or(""))) f.speedIndex = s->index;
    if (startsWith(r.Parity, "Odd")) f.parity = Odd;
    else if (startsWith(r.Parity, "Even")) f.parity = Even;
    else if (startsWith(r.Parity, "None")) f.parity = None;
    if (startsWith(r.DataBits, "7")) f.dataBits = 7;
    else if (startsWith(r.DataBits, "8")) f.dataBits = 8;
    if (startsWith(r.StopBits, "1")) f.stopBits = 1;
    else if (startsWith(r.StopBits, "2")) f.stopBits = 2;
    f.useSelfAdapt = r.SelfAdapt != 0;
    // A stored 0 means off, and the list has no 0, so the number stays at its default of 1.
    if (f.useSelfAdapt) f.selfAdapt = r.SelfAdapt;
    f.useCts = r.ctsDelay != 0;
    if (f.useCts) f.ctsDelay = r.ctsDelay;
    f.linkPC = r.LinkType != 0;
    f.linkTimeout = r.LinkTimeout;
    f.rxTxDelay = r.RxTxDelay;
    f.numPlc = r.numplc != 0;
    return f;
}

void StationForm::setUseModem(bool on)
{
    useModem = on;
    if (!on) password.clear(), phoneNumber.clear(), hayes.clear();
}

void StationForm::setUseSelfAdapt(bool on)
{
    useSelfAdapt = on;
    // Switching on restarts at 1; switching off leaves the number alone, as record() then writes
    // 0.
    if (on) selfAdapt = 1;
}

void StationForm::setUseCts(bool on)
{
    useCts = on;
    if (on) ctsDelay = 1;
}

void StationForm::lineDefaults()
{
    speedIndex = 5;
    setUseSelfAdapt(true);
    useCts = false;
    dataBits = 8;
    parity = Odd;
    stopBits = 1;
}

StationRecord StationForm::record() const
{
    StationRecord r;
    r.StationID = padStationId(stationId);
    // Index 0 and an index of -1 both store an empty port text.
    r.Port = std::string(portIndex >= 1 && portIndex <= 4 ? kPortTexts[std::size_t(portIndex)] : "");
    // Without a modem the three fields stay null rather than empty.
    if (useModem) {
        r.Password = password;
        r.PhoneNumber = phoneNumber;
        r.Hayes = hayes;
    }
    r.Base = base;
    r.Number = number;
    // An index outside 0 to 9 stores the text at 5, the form's default speed.
    r.Speed = std::string(kSpeedTexts[std::size_t(speedIndex >= 0 && speedIndex < 10 ? speedIndex : 5)]);
    r.Parity = std::string(parity == Even ? "Even " : parity == Odd ? "Odd " : "None ");
    r.DataBits = std::string(dataBits == 7 ? "7 bits " : "8 bits ");
    r.StopBits = std::string(stopBits == 1 ? "1 bit " : "2 bits ");
    r.SelfAdapt = useSelfAdapt ? selfAdapt : 0;
    r.ctsDelay = useCts ? ctsDelay : 0;
    r.LinkTimeout = linkTimeout;
    r.RxTxDelay = rxTxDelay;
    r.LinkType = linkPC ? 1 : 0;
    r.numplc = numPlc ? 1 : 0;
    return r;
}

OkCheck checkOk(const StationForm& form, rs::Recordset& list)
{
    if (form.idLocked) return OkCheck::Accepted;
    if (isBlankStationId(form.stationId)) return OkCheck::EmptyId;
    // Searches for the padded form, because that is how record() stores identifiers.
    const rs::Value id = padStationId(form.stationId);
    const bool hadCurrent = !list.BOF() && !list.EOF_();
    // Find moves the current record, so the position is kept and put back below. An empty list, or
    // one standing at either end, has none to keep.
    const long mark = hadCurrent ? list.Bookmark() : 0;
    bool found = false;
    if (list.RecordCount() > 0) {
        list.MoveFirst();
        list.Find("StationID", id);
        found = !list.EOF_();
    }
    if (hadCurrent) list.setBookmark(mark);
    return found ? OkCheck::DuplicateId : OkCheck::Accepted;
}

void storeForm(const StationForm& form, rs::Recordset& list)
{
    const StationRecord r = form.record();
    if (form.idLocked) {
        // Writes to the current record, so the list must still stand on the one the form was made
        // from.
        r.assignTo(list, false);
    } else {
        list.AddNew();
        r.assignTo(list, true);
    }
    list.Update();
}

}  // namespace station
