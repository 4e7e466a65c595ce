/*
 * Checks a password change and stores it. ok() works on capitals and stops at the first check that
 * fails, showing a message and, for a bad entry, choosing the field to return to. store() then
 * writes the attribute inside a transaction, and the session and the remembered password follow
 * only after it succeeds.
 */
#include "workbench/config/CChangePassword.h"

#include <cctype>

#include "model/program/vqApplication.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "model/program/vqValue.h"

namespace {

enum : long {
    msgOldMismatch = 2350,
    msgNewMismatch = 2352,
    msgBadCharacter = 2353,
    msgNoApplication = 2013,
};

constexpr size_t passwordLength = 8;

// Cuts to 8 characters first, then drops trailing blanks: "AB  " becomes "AB", and a text of
// blanks becomes empty. Leading and inner blanks count.
std::string significant(const std::string& text)
{
    std::string s = text.substr(0, passwordLength);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string upper(std::string text)
{
    // toupper needs a value in unsigned char's range; a plain char may be negative.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void showAndFlush(vqStatus& st)
{
    st.show(vqStatus::last);
    st.flush();
}

}  // namespace

// A null current password counts as none, so an empty or blank old password then matches.
CChangePassword::CChangePassword(vqApplication* application, CPasswordSession* session, const char* currentPassword)
    : application_(application), session_(session), current_(currentPassword ? currentPassword : "")
{
    if (current_.size() > passwordLength) current_.resize(passwordLength);
}

bool CChangePassword::passwordsEqual(const std::string& a, const std::string& b)
{
    return significant(a) == significant(b);
}

bool CChangePassword::validCharacters(const std::string& text)
{
    // Characters after the eighth are checked too, although they are never stored.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ')) return false;
    return true;
}

void CChangePassword::storedBytes(const std::string& password, unsigned char (&bytes)[8])
{
    const std::string s = significant(password);
    // "AB" gives 'A', 'B' and six blanks.
    for (size_t i = 0; i < passwordLength; ++i)
        bytes[i] = s.empty() ? 0 : static_cast<unsigned char>(i < s.size() ? s[i] : ' ');
}

CChangePassword::Outcome CChangePassword::ok(const std::string& oldText, const std::string& newText,
                                             const std::string& confirmText)
{
    focus_ = Field::None;
    // The fields turn letters into capitals; so does this, for any other caller.
    const std::string oldPassword = upper(oldText), newPassword = upper(newText), confirm = upper(confirmText);
    // Checked against the application's own password: the session's is not touched before.
    if (!passwordsEqual(oldPassword, current_)) {
        vqStatus st(msgOldMismatch);
        showAndFlush(st);
        focus_ = Field::Old;
        return Outcome::Stay;
    }
    if (!passwordsEqual(newPassword, confirm)) {
        vqStatus st(msgNewMismatch);
        showAndFlush(st);
        focus_ = Field::New;
        return Outcome::Stay;
    }
    if (!validCharacters(newPassword)) {
        vqStatus st(msgBadCharacter);
        showAndFlush(st);
        focus_ = Field::New;
        return Outcome::Stay;
    }
    vqStatus st = store(newPassword);
    // A failed write leaves focus_ at None, since no field is to blame.
    if (!st) {
        showAndFlush(st);
        return Outcome::Stay;
    }
    const std::string kept = significant(newPassword);
    if (session_) {
        session_->setPassword(kept.c_str());
        session_->updateTitle();
    }
    // A later ok() on this object must be given the new password as the old one.
    current_ = kept;
    return Outcome::Close;
}

vqStatus CChangePassword::store(const std::string& password)
{
    vqPLCObjectList* objects = application_ ? application_->GetObjList() : nullptr;
    // Returned before a transaction is opened, so there is none to cancel.
    if (!objects) return vqStatus(msgNoApplication);
    vqStatus st = objects->startConfigTransaction();
    if (!st) return st;
    vqReference ref;
    st = objects->getReference(vqString("%APP.PASW"), ref, 2, 0);
    if (st) {
        unsigned char bytes[8];
        storedBytes(password, bytes);
        st = ref.write(vqValue(bytes, 8));
    }
    if (st) st = objects->write(ref);
    // Reached by a failure of the lookup, the conversion or the write; each cancels the open
    // transaction and returns its own status.
    if (!st) {
        objects->cancelConfigTransaction();
        return st;
    }
    return objects->completeConfigTransaction();
}
