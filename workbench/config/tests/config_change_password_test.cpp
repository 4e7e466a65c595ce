// The change-password OK on a real object list, with a recorded session; and the instance-number
// field of the step counter and shift register dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vqMessageBoxRecorder.h"
#include "model/program/tests/application_fixture.h"
#include "model/program/vqValue.h"
#include "workbench/config/CChangePassword.h"
#include "workbench/config/CInstanceNumber.h"

namespace {

using Outcome = CChangePassword::Outcome;
using Field = CChangePassword::Field;

// Stands in for the session and keeps each password and the number of title updates, so a test can
// show that a failed change never reached it.
class RecordedSession : public CPasswordSession {
public:
    void setPassword(const char* text) override { passwords.push_back(text); }
    void updateTitle() override { ++titles; }
    std::vector<std::string> passwords;
    int titles = 0;
};

class ChangePasswordTest : public ApplicationFixture {
protected:
    void TearDown() override
    {
        // Drops a transaction that a test left open before the fixture is taken down; app is
        // tested because it may be null.
        if (app) app->GetObjList()->cancelConfigTransaction();
        ApplicationFixture::TearDown();
    }
    vqPLCObjectList& objects() { return *app->GetObjList(); }
    // Returns all eight stored bytes, padding included. The length is given explicitly so that
    // zero bytes do not cut the string short.
    std::string stored()
    {
        vqReference ref;
        EXPECT_TRUE(objects().getReference(vqString("%APP.PASW"), ref, 2, 0));
        unsigned char bytes[8] = {};
        ref.getValueAsBytes(bytes, 8);
        return std::string(reinterpret_cast<const char*>(bytes), 8);
    }
    // Puts a password on the application without the dialog, in a transaction that is completed
    // here so that the dialog can start its own. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    void setStored(const char* text)
    {
        unsigned char bytes[8];
        CChangePassword::storedBytes(text, bytes);
        ASSERT_TRUE(objects().startConfigTransaction());
        vqReference ref;
        ASSERT_TRUE(objects().getReference(vqString("%APP.PASW"), ref, 2, 0));
        ASSERT_TRUE(ref.write(vqValue(bytes, 8)));
        ASSERT_TRUE(objects().write(ref));
        ASSERT_TRUE(objects().completeConfigTransaction());
    }
    // Collects the message numbers of the boxes since the last call and then clears them, so each
    // check sees only its own step.
    std::vector<long> shownIds()
    {
        std::vector<long> ids;
        for (const vqMessageBoxRequest& r : boxes.asked()) ids.insert(ids.end(), r.ids.begin(), r.ids.end());
        boxes.clear();
        return ids;
    }

    RecordedSession session;
    vqMessageBoxRecorder boxes;
};

// The lower-case entries match and are stored in capitals, so case does not count. The old
// password matches although the one given to the dialog has trailing blanks. The object list gets
// "ABCD" filled to eight characters, while the session gets it without the blanks.
TEST_F(ChangePasswordTest, NewPasswordIsStoredPaddedAndOnlyThenTakenByTheSession)
{
    setStored("SECRET");
    CChangePassword dialog(app.get(), &session, "SECRET  ");
    EXPECT_EQ(dialog.ok("secret", "abcd", "ABCD"), Outcome::Close);
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(stored(), "ABCD    ");
    EXPECT_EQ(session.passwords, std::vector<std::string>{"ABCD"});
    EXPECT_EQ(session.titles, 1);

    // Ten characters whose first eight agree with the confirmation: the first eight are kept.
    CChangePassword longer(app.get(), &session, "ABCD");
    EXPECT_EQ(longer.ok("ABCD", "ABCDEFGHIJ", "ABCDEFGHXY"), Outcome::Close);
    EXPECT_EQ(stored(), "ABCDEFGH");

    // An empty new password removes the protection.
    CChangePassword none(app.get(), &session, "ABCDEFGH");
    EXPECT_EQ(none.ok("ABCDEFGH", "", ""), Outcome::Close);
    EXPECT_EQ(stored(), std::string(8, '\0'));
    EXPECT_EQ(session.passwords.back(), "");
}

TEST_F(ChangePasswordTest, WrongOldPasswordChangesNothing)
{
    setStored("ABCD");
    // Near misses of "ABCD": a part of it, nothing, one letter too many, a wrong last letter, and
    // the right four letters followed by others. They show that the old password is compared as a
    // whole.
    const char* wrong[] = {"AB", "", "ABCDE", "ABCX", "ABCD1234"};
    for (const char* old : wrong) {
        // A new dialog for each attempt, so no state carries over from the refusal before it.
        CChangePassword dialog(app.get(), &session, "ABCD");
        EXPECT_EQ(dialog.ok(old, "WXYZ", "WXYZ"), Outcome::Stay) << old;
        EXPECT_EQ(dialog.focus(), Field::Old);
        EXPECT_EQ(shownIds(), std::vector<long>{2350}) << old;
    }
    EXPECT_TRUE(session.passwords.empty());  // the session's level stays as it was
    EXPECT_EQ(session.titles, 0);
    EXPECT_EQ(stored(), "ABCD    ");
    // Without a password on the application only an empty old password matches.
    CChangePassword open(app.get(), &session, "");
    EXPECT_EQ(open.ok("ABCD", "WXYZ", "WXYZ"), Outcome::Stay);
    EXPECT_EQ(shownIds(), std::vector<long>{2350});
}

// Two checks with separate messages: 2352 when the confirmation differs, 2353 for a character that
// is not allowed. In both cases the focus goes to the new password and nothing is stored.
TEST_F(ChangePasswordTest, ConfirmationAndCharactersAreChecked)
{
    struct Case {
        const char* newText;
        const char* confirm;
        long message;
    } cases[] = {
        {"ABCD", "ABCE", 2352},
        {"ABCD", "", 2352},
        {"AB-D", "AB-D", 2353},
        {"ABCDEFGH-", "ABCDEFGH", 2353},  // checked over the whole text, not only eight
    };
    setStored("OLD");
    for (const Case& c : cases) {
        CChangePassword dialog(app.get(), &session, "OLD");
        EXPECT_EQ(dialog.ok("OLD", c.newText, c.confirm), Outcome::Stay) << c.newText;
        EXPECT_EQ(dialog.focus(), Field::New);
        EXPECT_EQ(shownIds(), std::vector<long>{c.message}) << c.newText;
    }
    EXPECT_TRUE(session.passwords.empty());
    EXPECT_EQ(stored(), "OLD     ");
}

// The session may take the new password only once it is stored. Here the write cannot start, so
// message 3013 appears, the dialog stays and the session hears nothing.
TEST_F(ChangePasswordTest, FailedWriteLeavesTheSessionsPassword)
{
    setStored("OLD");
    ASSERT_TRUE(objects().startConfigTransaction());  // someone else's: the dialog cannot open one
    CChangePassword dialog(app.get(), &session, "OLD");
    EXPECT_EQ(dialog.ok("OLD", "NEW", "NEW"), Outcome::Stay);
    EXPECT_EQ(shownIds(), std::vector<long>{3013});
    EXPECT_TRUE(session.passwords.empty());
    // The test's own transaction has to be cancelled here; the dialog did not end it, as it was
    // not the dialog's.
    ASSERT_TRUE(objects().cancelConfigTransaction());
    EXPECT_EQ(stored(), "OLD     ");
}

// Needs no application, so it is a plain TEST with a recorder of its own for the 1750 boxes.
TEST(InstanceNumber, FieldChanges)
{
    vqMessageBoxRecorder boxes;
    CInstanceNumber three(3);
    EXPECT_EQ(three.changed("3"), "3");
    // Entering the number already held is accepted but does not count as a change.
    EXPECT_FALSE(three.modified());
    EXPECT_EQ(three.changed("5"), "5");
    EXPECT_EQ(three.number(), 5);
    EXPECT_TRUE(three.modified());
    EXPECT_TRUE(boxes.asked().empty());

    // One text for each way to fail: out of range, empty, a letter, a sign, and more digits than
    // an int can hold. The last one also shows that it is refused without an exception from the
    // conversion.
    for (const char* bad : {"8", "", "x", "-1", "99999999999"}) {
        CInstanceNumber n(4);
        EXPECT_EQ(n.changed(bad), "0") << bad;
        EXPECT_EQ(n.number(), 0) << bad;
        // The element's number went from 4 to 0: that is a change for the opener.
        EXPECT_TRUE(n.modified()) << bad;
    }
    // One box for each of the five texts, and none from the accepted numbers before them.
    ASSERT_EQ(boxes.asked().size(), 5u);
    for (const vqMessageBoxRequest& r : boxes.asked()) EXPECT_EQ(r.ids, std::vector<long>{1750});
}

}  // namespace
