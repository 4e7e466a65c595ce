// CChangePassword: the change-password dialog's OK without a window. The old password must be
// the application's own, whole; the new one and its confirmation must agree and hold only
// digits, capitals and blanks. The new password goes into %APP.PASW in a configuration
// transaction of its own, and only once that is complete does the session take it: a refusal
// or a failed write leaves the session's password, and so its access level, as they were.
#pragma once

#include <string>

#include "common/vqStatus.h"

class vqApplication;

// What the dialog asks of the session; the shell gives the real one.
class CPasswordSession {
public:
    virtual ~CPasswordSession() = default;
    virtual void setPassword(const char* text) = 0;
    // The title shows the access level the new password gives.
    virtual void updateTitle() = 0;
};

class CChangePassword {
public:
    enum class Outcome { Stay, Close };
    // The field a refusal gives the focus to.
    enum class Field { None, Old, New };

    // currentPassword: the application's password as the opener read it (at most 8 characters).
    CChangePassword(vqApplication* application, CPasswordSession* session, const char* currentPassword);

    Outcome ok(const std::string& oldText, const std::string& newText, const std::string& confirmText);
    Field focus() const { return focus_; }

    // At most 8 characters count and the blanks that pad them do not.
    static bool passwordsEqual(const std::string& a, const std::string& b);
    // Digits, capitals and blanks only, over the whole text.
    static bool validCharacters(const std::string& text);
    // The attribute's 8 bytes: the password padded with blanks, or 8 zero bytes for none.
    static void storedBytes(const std::string& password, unsigned char (&bytes)[8]);

private:
    vqStatus store(const std::string& password);

    vqApplication* application_;
    CPasswordSession* session_;
    std::string current_;
    Field focus_ = Field::None;
};
