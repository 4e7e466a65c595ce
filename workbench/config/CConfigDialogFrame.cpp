/*
 * Edits one object instance at a time as numbers held in memory and stores them in a configuration
 * transaction. init finds the object list and loads the values; instanceChanged and valueChanged
 * check typed text and return what the field must show, with -1 marking an empty field. ok,
 * previous and next go through commit, which refuses empty fields, writes only when something
 * differs, and completes the transaction if the frame started it itself. cancel and the destructor
 * drop such a transaction. Derived kinds can replace loadValues, differs and writeValues, and
 * commit works through those.
 */
#include "workbench/config/CConfigDialogFrame.h"

#include <cerrno>
#include <cstdlib>

#include "model/program/vqApplication.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcIdentity.h"

namespace {

enum : long {
    msgOutOfRange = 1750,
    msgRunning = 3010,
    msgAdministrator = 2366,
    msgAdministratorNeeded = 2367,
};

// An unsigned decimal number between low and high, nothing else around it.
bool readNumber(const std::string& text, long low, long high, long& out)
{
    // Ten digits at most fit in 64 bits, so a large entry such as 9999999999 is compared with high
    // as it is and does not wrap into range. Leading zeros pass: 007 reads as 7.
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v < static_cast<unsigned long long>(low) || v > static_cast<unsigned long long>(high))
        return false;
    out = static_cast<long>(v);
    return true;
}

}  // namespace

bool CConfigAccess::configPlcNotRunning(vqApplication* application)
{
    if (!application || !application->isConnected()) return true;
    vqPlc* plc = application->GetObjList() ? application->GetObjList()->getCtlport() : nullptr;
    if (!plc) return false;
    // Communication opened here stays open.
    if (!plc->IsOpenCommunication() && !plc->OpenCommunication()) return false;
    vqPlcState state;
    if (!plc->PlcState(state)) return false;
    if (state.IsRun()) {
        vqStatus st(msgRunning);
        st.show(vqStatus::last);
        return false;
    }
    return true;
}

CConfigDialogFrame::CConfigDialogFrame(const char* prefix, int highest, std::vector<CConfigAttribute> attributes)
    : prefix_(prefix), highest_(highest), attributes_(std::move(attributes)), values_(attributes_.size(), 0)
{}

CConfigDialogFrame::~CConfigDialogFrame()
{
    if (ownsTransaction_ && objects_) objects_->cancelConfigTransaction();
}

void CConfigDialogFrame::show(vqStatus& st)
{
    st.show(vqStatus::last);
    st.flush();
}

vqString CConfigDialogFrame::objectName() const
{
    vqString name(prefix_);
    // An empty instance field still gives a name, that of instance 0.
    name.addNum(instance < 0 ? 0 : instance);
    return name;
}

vqString CConfigDialogFrame::attributeName(size_t attribute) const
{
    vqString name = objectName();
    name += attributes_[attribute].suffix;
    return name;
}

void CConfigDialogFrame::init()
{
    objects_ = application ? application->GetObjList() : nullptr;
    modified_ = false;
    loadValues();
}

void CConfigDialogFrame::loadSymbol()
{
    symbol_ = "";
    if (!objects_) return;
    vqReference whole;
    if (objects_->getReference(objectName(), whole, 1, 1)) whole.getSymbolic(symbol_);
}

void CConfigDialogFrame::loadValues()
{
    loadSymbol();
    if (!objects_) return;
    for (size_t i = 0; i < attributes_.size(); ++i) {
        vqReference ref;
        // An attribute whose reference fails keeps the value it had.
        if (objects_->getReference(attributeName(i), ref, 2, 0)) values_[i] = static_cast<long>(ref.getValueAsUInt());
    }
}

std::string CConfigDialogFrame::instanceChanged(const std::string& text)
{
    if (text.empty()) {
        instance = -1;
        return text;
    }
    long n = 0;
    if (readNumber(text, 0, highest_, n)) {
        if (n != instance) {
            // Edits of the instance on show that were not stored are dropped.
            instance = static_cast<int>(n);
            loadValues();
        }
        return text;
    }
    vqStatus st(msgOutOfRange);
    show(st);
    // No instance is left to go back to, so 0 is loaded. The single space comes from commit, for
    // an empty field. Otherwise the instance on show is returned: 5x typed over instance 5 gives
    // 5.
    if (text == " " || instance == -1) {
        instance = 0;
        loadValues();
    }
    return std::to_string(instance);
}

std::string CConfigDialogFrame::valueChanged(size_t attribute, const std::string& text)
{
    long& member = values_[attribute];
    if (text.empty()) {
        member = -1;
        return text;
    }
    long n = 0;
    if (readNumber(text, attributes_[attribute].low, attributes_[attribute].high, n)) {
        member = n;
        return text;
    }
    vqStatus st(msgOutOfRange);
    show(st);
    // An entry refused while the field was empty gives 0; otherwise the last accepted number comes
    // back.
    if (text == " " || member == -1) member = 0;
    return std::to_string(member);
}

bool CConfigDialogFrame::differs()
{
    bool found = false;
    for (size_t i = 0; i < attributes_.size(); ++i) {
        vqReference ref;
        objects_->getReference(attributeName(i), ref, 2, 0);
        if (static_cast<long>(ref.getValueAsUInt()) != values_[i]) found = true;
    }
    return found;
}

bool CConfigDialogFrame::writeValues()
{
    // All references are found and given their values before the first goes to the list, so a
    // refused value stops the store before any write to the list.
    std::vector<vqReference> refs(attributes_.size());
    for (size_t i = 0; i < attributes_.size(); ++i) {
        vqStatus st = objects_->getReference(attributeName(i), refs[i], 2, 0);
        if (st) st = refs[i].write(vqValue(static_cast<unsigned>(values_[i]), 0));
        if (!st) {
            show(st);
            return false;
        }
    }
    for (vqReference& ref : refs) {
        vqStatus st = objects_->write(ref);
        if (!st) {
            show(st);
            return false;
        }
    }
    return true;
}

CConfigDialogFrame::Step CConfigDialogFrame::commit()
{
    if (instance == -1) {
        instanceChanged(" ");
        return Step::Refused;
    }
    // One empty field is dealt with at each attempt: it becomes 0, the range message is shown and
    // the dialog stays.
    for (size_t i = 0; i < values_.size(); ++i)
        if (values_[i] == -1) {
            valueChanged(i, " ");
            return Step::Refused;
        }
    if (!objects_) return Step::Refused;
    if (differs()) {
        // The level is checked before anything is written: a refusal drops this dialog's edits
        // of the instance on show and leaves every other pending change where it is.
        vqStatus st = access ? access->checkPassword(msgAdministrator) : vqStatus();
        if (!st) {
            st.log(msgAdministratorNeeded);
            show(st);
            loadValues();
            return Step::Refused;
        }
        if (access) access->updateTitle(application);
        // Started once and only standalone; after a later refusal it stays open and the next
        // attempt goes on in it.
        if (!inWindow && !ownsTransaction_) {
            vqStatus started = objects_->startConfigTransaction();
            if (!started) {
                show(started);
                return Step::Refused;
            }
            ownsTransaction_ = true;
        }
        // Set before the writes, so a store that fails part-way still counts as a change.
        modified_ = true;
        if (!writeValues()) return Step::Refused;
    }
    if (inWindow || !ownsTransaction_) return Step::Stored;
    // Even with nothing new to write, a retry reaches this check while ownsTransaction_ is set, so
    // OK after stopping the controller can complete the earlier writes.
    if (!(access ? access->checkPlcNotRunning(application) : CConfigAccess::configPlcNotRunning(application)))
        return Step::Refused;
    vqStatus done = objects_->completeConfigTransaction();
    if (!done) {
        show(done);
        return Step::Refused;
    }
    // Cleared only on success; after a failure, cancel or the destructor still drops the
    // transaction.
    ownsTransaction_ = false;
    return Step::Stored;
}

CConfigDialogFrame::Outcome CConfigDialogFrame::ok()
{
    return commit() == Step::Stored ? Outcome::Close : Outcome::Stay;
}

void CConfigDialogFrame::move(int step)
{
    if (commit() != Step::Stored) return;
    // The numbers wrap around: with a highest of 127, next goes from 127 to 0 and previous from 0
    // to 127.
    int n = instance + step;
    if (n < 0) n = highest_;
    if (n > highest_) n = 0;
    instance = n;
    loadValues();
}

void CConfigDialogFrame::previous() { move(-1); }
void CConfigDialogFrame::next() { move(1); }

CConfigDialogFrame::Outcome CConfigDialogFrame::cancel()
{
    if (ownsTransaction_ && objects_) objects_->cancelConfigTransaction();
    ownsTransaction_ = false;
    return Outcome::Close;
}
