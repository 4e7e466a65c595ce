// The line array connected to a controller: a scripted session through the PLC object, the
// network library, dfrrlkd on a pty and the simulated controller. Each edit reaches the
// controller (or is refused before it is sent), and the program on the PC and the one the
// controller holds stay alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/program/tests/line_array_fixture.h"
#include "plc/vqPlcExchange.h"
#include "plc/vqPlcImage.h"
#include "tests/support/SimController.h"
#include "tests/support/PlcRoadSuite.h"
#include "tests/support/SlaveRoad.h"

using namespace mztest;

namespace {

// The request code under which the simulated controller counts and disturbs line requests; the
// sub-codes below tell modify, insert and delete apart.
constexpr uint8_t kLineRequest = 0x90;
constexpr uint8_t kSubModify = 2, kSubInsert = 3, kSubDelete = 4;

// Blanks are dropped because the PC and the controller may lay out the same instruction
// differently.
std::string noBlanks(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p)
        if (*p != ' ') out += *p;
    return out;
}

// Line requests seen by the controller, by kind.
struct Calls {
    // The order matters for the brace lists in the tests: {1, 0, 0} is one insert and {0, 0, 1}
    // one delete.
    int insert, modify, remove;
    bool operator==(const Calls&) const = default;
};
// Lets gtest print the three counts when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Calls& c)
{
    return o << "{insert " << c.insert << " modify " << c.modify << " delete " << c.remove << "}";
}

// A line array wired by hand to its tables, object list and clipboard, with no application around
// it. connectWith brings PC and controller to the same program, after which insertAt, replaceAt
// and direct calls on la edit it. The members are public because the edit tables use lambdas that
// take the fixture as a parameter, and a derived test class can't reach protected members through
// a base reference.
class OnlineLineArray : public mztest::PlcRoadSuite {
public:
    void SetUp() override
    {
        PlcRoadSuite::SetUp();
        if (HasFatalFailure()) return;
        // The local image outlives a single test, so it is kept here and put back in TearDown.
        saved_ = plcimage::localImage();
        plc_->SetLocalApp();
        tables = std::make_unique<vqTableList>(context, 6);
        objects = std::make_unique<vqPLCObjectList>(0, nullptr, tables.get(), plc_, nullptr);
        clipboard = std::make_unique<vqClipBoard>(tables.get(), "clip.dbf");
        la = std::make_unique<vqLineArray>(nullptr, plc_, tables.get(), clipboard.get(), objects.get());
    }
    void TearDown() override
    {
        // Taken down in the reverse order of making, because each object was given raw pointers to
        // ones made before it.
        la.reset();
        clipboard.reset();
        objects.reset();
        tables.reset();
        plc_->SetLocalApp();
        plcimage::localImage() = saved_;
        sim_.reset();
    }

    void load(const std::vector<std::string>& lines)
    {
        for (size_t k = 0; k < lines.size(); ++k) {
            vqString t(lines[k].c_str());
            // The new line array already has one line, so the first text replaces it and the rest
            // are appended. An ASSERT here leaves just this helper, not the calling test.
            if (k == 0) ASSERT_TRUE(la->replaceLine(t, 1, vqLineArray::alwaysFALSE)) << lines[k];
            else ASSERT_TRUE(la->insert(t, la->NumLines() + 1)) << lines[k];
        }
    }
    // The program built offline into the local image, sent to the controller, and connected.
    void connectWith(const std::vector<std::string>& lines)
    {
        load(lines);
        vqLineArrayProbe::setValidated(*la);
        // The PLC object still works on the local image at this point, so the clearing and the
        // download fill that image. WriteLocalAppToPlc then carries it to the controller.
        ASSERT_TRUE(plc_->ClearAllLine());
        ASSERT_TRUE(la->download());
        ASSERT_TRUE(plc_->WriteLocalAppToPlc());
        // Compared byte for byte, since the later checks take identical images as their starting
        // point.
        ASSERT_EQ(sim_->image(), Bytes(plcimage::localImage().begin(), plcimage::localImage().end()));
        // The PLC object has to point at the controller before the line array connects through it.
        plc_->SetPlcApp();
        la->connect();
        ASSERT_EQ(la->connected(), 1);
        ASSERT_EQ(la->binaryUpToDate(), 1);
    }

    vqStatus insertAt(int i, const char* text)
    {
        // The line array takes a vqString, so the literal is put in a local first. The new line
        // gets number i and the old line i moves down.
        vqString t(text);
        return la->insert(t, i);
    }
    vqStatus replaceAt(int i, const char* text)
    {
        vqString t(text);
        return la->replaceLine(t, i, vqLineArray::alwaysFALSE);
    }
    std::vector<std::string> program()
    {
        std::vector<std::string> out;
        for (int i = 1; i <= la->NumLines(); ++i) {
            vqString t;
            (*la)[i].text(t, 0, 1, 0);
            out.push_back(squeezed(t));
        }
        return out;
    }
    // The PC's controller lines, and what the controller holds.
    std::vector<std::string> pcControllerLines()
    {
        std::vector<std::string> out;
        for (int i = 1; i <= la->NumLines(); ++i) {
            // Info bit 0x00100000 marks lines that the controller does not hold. They are skipped,
            // so positions in this list match the controller's numbering.
            if (uint32_t(la->Info(i)) & 0x00100000u) continue;
            vqString t;
            (*la)[i].text(t, 0, 0, 0);
            out.push_back(noBlanks(t));
        }
        return out;
    }
    std::vector<std::string> controllerLines()
    {
        std::vector<std::string> out;
        unsigned n = 0;
        EXPECT_TRUE(plc_->NumberOfLine(n));
        for (unsigned k = 0; k < n; ++k) {
            char text[256];
            EXPECT_TRUE(plc_->ReadLine(text, k)) << k;
            out.push_back(noBlanks(text));
        }
        return out;
    }
    // Running totals since the simulator started, refused requests included, so tests compare
    // differences.
    Calls calls() const { return {sim_->seenSub(kSubInsert), sim_->seenSub(kSubModify), sim_->seenSub(kSubDelete)}; }

    plcimage::Image saved_{};
    CODE4St context;
    std::unique_ptr<vqTableList> tables;
    std::unique_ptr<vqPLCObjectList> objects;
    std::unique_ptr<vqClipBoard> clipboard;
    std::unique_ptr<vqLineArray> la;
};

// Thirteen lines, of which the controller holds twelve. The tests rely on the positions: 3 is an
// ST, 4 the label, 5 the LD right after it, 6 the MPS and 7 an AND.
const std::vector<std::string> kSession = {
    "(* motor *)", "LD %I0.0", "ST %Q0.0", "%L1:",     "LD %I0.1",  "MPS", "AND %M1",
    "ST %Q0.1",    "MPP",      "ST %Q0.2", "LD %I0.2", "JMPCN %L1", "END",
};

TEST_F(OnlineLineArray, EditsReachTheController)
{
    connectWith(kSession);
    EXPECT_EQ(controllerLines(), pcControllerLines());
    const Calls none = calls();

    // One edit each, the controller call it makes, and the program it leaves.
    struct Edit {
        const char* what;
        vqStatus (*run)(OnlineLineArray&);
        long code;
        Calls delta;
        int lines;
    };
    const Edit edits[] = {
        {"insert an instruction", [](OnlineLineArray& t) { return t.insertAt(4, "ST %Q0.3"); }, 0, {1, 0, 0}, 14},
        {"insert a comment line", [](OnlineLineArray& t) { return t.insertAt(4, "(* lamp *)"); }, 0, {0, 0, 0}, 15},
        {"comment to instruction", [](OnlineLineArray& t) { return t.replaceAt(4, "ST %M7"); }, 0, {1, 0, 0}, 15},
        {"instruction to comment", [](OnlineLineArray& t) { return t.replaceAt(4, "(* gone *)"); }, 0, {0, 0, 1}, 15},
        {"instruction to instruction", [](OnlineLineArray& t) { return t.replaceAt(3, "ST %Q0.5"); }, 0, {0, 1, 0}, 15},
        {"delete a comment line", [](OnlineLineArray& t) { return t.la->deleteLine(4); }, 0, {0, 0, 0}, 14},
        {"delete an instruction", [](OnlineLineArray& t) { return t.la->deleteLine(4); }, 0, {0, 0, 1}, 13},
        {"insert what does not compile",
         [](OnlineLineArray& t) { return t.insertAt(2, "LD %I0.0 x"); },
         5012,
         {0, 0, 0},
         13},
        {"insert an unresolved symbol",
         [](OnlineLineArray& t) { return t.insertAt(2, "LD PUMP"); },
         5042,
         {0, 0, 0},
         13},
        {"replace by an unresolved symbol",
         [](OnlineLineArray& t) { return t.replaceAt(3, "ST PUMP"); },
         5043,
         {0, 0, 0},
         13},
        {"a label defined twice", [](OnlineLineArray& t) { return t.insertAt(13, "%L1:"); }, 3006, {1, 0, 0}, 13},
        {"a new label", [](OnlineLineArray& t) { return t.insertAt(13, "%L2:"); }, 0, {1, 0, 0}, 14},
    };
    Calls before = none;
    for (const Edit& e : edits) {
        const std::vector<std::string> was = program();
        vqStatus s = e.run(*this);
        EXPECT_EQ(s.code(), e.code) << e.what;
        const Calls now = calls();
        // The simulator only counts up, so the totals after the previous edit are subtracted to
        // get this edit's requests.
        EXPECT_EQ((Calls{now.insert - before.insert, now.modify - before.modify, now.remove - before.remove}), e.delta)
            << e.what;
        before = now;
        EXPECT_EQ(la->NumLines(), e.lines) << e.what;
        if (e.code != 0) {
            EXPECT_EQ(program(), was) << e.what << ": refused, nothing changed";
        }
        EXPECT_EQ(controllerLines(), pcControllerLines()) << e.what;
        EXPECT_EQ(la->binaryUpToDate(), 1) << e.what;
    }
    // The refused second "%L1:" must not stay in the label count.
    EXPECT_EQ(la->labelCount(1, vqLabelHead), 1);
    EXPECT_EQ(la->labelCount(2, vqLabelHead), 1);
    EXPECT_EQ(la->modified(), 1);
    // The local image followed every change.
    EXPECT_EQ(sim_->image(), Bytes(plcimage::localImage().begin(), plcimage::localImage().end()));
}

TEST_F(OnlineLineArray, RefusalsWhileTheControllerRuns)
{
    connectWith(kSession);
    sim_->setRunning(true);
    const std::vector<std::string> was = program();
    const Calls none = calls();
    // 0x4F requests are counted to show further down that the refusals came from asking the
    // controller's state.
    const int states = sim_->seen(0x4F);

    // Lines the controller may not take while it runs are refused before anything is sent.
    const struct {
        int line;
        const char* text;
        long id;
    } inserts[] = {
        {3, "MPS", 5111},       {3, "MRD", 5111},       {3, "AND( %I0.3", 5112}, {3, ")", 5112},
        {3, "OR( %I0.3", 5112}, {3, "JMPCN %L1", 5114}, {3, "%L3:", 5115},       {3, "SR4:", 5115},
        {3, "END", 5116},       {3, "ENDCN", 5116},     {3, "BLK %TM0", 5118},   {3, "OUT_BLK", 5118},
        {3, "END_BLK", 5118},   {5, "LD %I0.6", 5190},  {5, "LDN %I0.6", 5190},
    };
    // Each refusal goes to the error log under the controller number of its line.
    std::string expectedLog;
    // The expected log takes its words from the message texts, so the check holds whatever their
    // wording.
    const std::string errorWord = vqStatus(5086).error(0).charText();
    const std::string lineWord = vqStatus(5339).error(0).charText();
    // Adds the expected log line, writes the real one through LAlog, and hands the code back so
    // that the call fits inside EXPECT_EQ.
    auto logged = [&](int line, vqStatus s) {
        const long id = s.code();
        expectedLog += errorWord + " " + lineWord + " " + std::to_string(la->mapLine(line)) + " :  " +
                       vqStatus(id).error(0).charText() + "\r\n";
        la->LAlog(line, s, 1);
        return id;
    };
    for (const auto& c : inserts) EXPECT_EQ(logged(c.line, insertAt(c.line, c.text)), c.id) << c.text;
    // Replacing or removing such a line, or replacing a line by one.
    EXPECT_EQ(logged(6, replaceAt(6, "ST %M3")), 5111) << "the old line is MPS";
    EXPECT_EQ(logged(7, replaceAt(7, "MRD")), 5111) << "the new line is MRD";
    EXPECT_EQ(logged(5, replaceAt(5, "LD %I0.7")), 5190) << "an LD after a label";
    // Removing a block is refused as a whole with 5085, unlike the single deletion further down,
    // which does reach the controller.
    EXPECT_EQ(logged(5, la->removeLines(5, 7)), 5085);
    EXPECT_EQ(std::string(la->getLog()->charText()), expectedLog);
    // Fifteen inserts and the four calls after them make 19 entries.
    EXPECT_EQ(la->loggedErrors(), int(std::size(inserts)) + 4);
    EXPECT_EQ(calls(), none) << "nothing was sent";
    EXPECT_GT(sim_->seen(0x4F), states) << "the run state was asked";
    EXPECT_EQ(program(), was);

    // What passes the checks goes to the controller, which refuses it while it runs: the
    // program stays as the controller has it.
    EXPECT_EQ(insertAt(3, "ST %Q0.4").code(), 3010);
    EXPECT_EQ(replaceAt(3, "ST %Q0.6").code(), 3010);
    EXPECT_EQ(la->deleteLine(3).code(), 3010) << "a deletion is not checked, the controller refuses it";
    EXPECT_EQ(insertAt(5, "ST %Q0.4").code(), 3010) << "a line with no structure bit passes the checks";
    // Refused requests count too: two inserts, one modify and one delete were sent, and none of
    // them changed the program.
    EXPECT_EQ(calls(), (Calls{none.insert + 2, none.modify + 1, none.remove + 1}));
    EXPECT_EQ(program(), was);
    EXPECT_EQ(la->labelCount(1, vqLabelHead), 1);
    EXPECT_EQ(la->binaryUpToDate(), 1) << "the controller still holds this program";

    // A comment line is the PC's alone: it goes in while the controller runs.
    EXPECT_TRUE(insertAt(3, "(* while running *)"));
    EXPECT_EQ(calls(), (Calls{none.insert + 2, none.modify + 1, none.remove + 1}));

    sim_->setRunning(false);
    // The same instruction that was refused with 5111 above goes in once the controller has
    // stopped. It is deleted again at once, and both sides must still agree.
    EXPECT_TRUE(insertAt(4, "MPS"));
    EXPECT_TRUE(la->deleteLine(4));
    EXPECT_EQ(controllerLines(), pcControllerLines());
}

TEST_F(OnlineLineArray, ARefusedReplacementLeavesTheLineAsTheControllerHasIt)
{
    connectWith(kSession);
    // How many line requests a replacement makes, and so which one carries the change.
    const int before = sim_->seen(kLineRequest);
    ASSERT_TRUE(replaceAt(3, "ST %Q0.7"));
    // Measured instead of written as a number, so the test follows if a replacement comes to need
    // more checks before the change.
    const int perReplacement = sim_->seen(kLineRequest) - before;
    ASSERT_GE(perReplacement, 3) << "check, change, memo";

    // The controller refuses the change itself (memory full), not for running.
    SimController::Misbehaviour pass;
    // A short reply that keeps up to 100000 bytes is not shortened at all. It serves as a harmless
    // step that uses up requests before the refusal.
    pass.kind = SimController::Misbehaviour::Kind::Short;
    pass.keep = 100000;  // the whole reply
    pass.code = kLineRequest;
    // The change is the last request but one, with the memo after it. With three requests per
    // replacement, one passes and the second meets the refusal.
    pass.count = perReplacement - 2;
    sim_->misbehave(pass);
    SimController::Misbehaviour refuse;
    refuse.kind = SimController::Misbehaviour::Kind::Refuse;
    // This reason comes back to the caller as 3005, unlike the 3010 given while the controller
    // runs.
    refuse.reason = 2;
    refuse.code = kLineRequest;
    sim_->misbehave(refuse);
    const int modified = sim_->seenSub(kSubModify);
    vqStatus s = replaceAt(3, "ST %Q0.1");
    EXPECT_FALSE(s);
    EXPECT_EQ(s.code(), 3005);
    EXPECT_EQ(sim_->seenSub(kSubModify), modified + 1) << "the controller was asked and refused";
    EXPECT_EQ(program()[2], "ST %Q0.7");
    EXPECT_EQ(controllerLines(), pcControllerLines());
    EXPECT_EQ(la->binaryUpToDate(), 1);

    // A label replacement refused the same way leaves the label tables too.
    sim_->misbehave(pass);
    sim_->misbehave(refuse);
    EXPECT_FALSE(replaceAt(4, "%L5:"));
    // The old label must still count once and the new one not at all; otherwise a later jump or
    // label would be judged against a program the controller doesn't have.
    EXPECT_EQ(la->labelCount(1, vqLabelHead), 1);
    EXPECT_EQ(la->labelCount(5, vqLabelHead), 0);
    EXPECT_EQ(controllerLines(), pcControllerLines());
}

TEST_F(OnlineLineArray, AChangeBehindTheClientIsNotPapered)
{
    connectWith(kSession);
    // Someone else changes the controller's application: the next edit is refused, and the
    // PC no longer claims to hold the controller's program.
    Bytes image = sim_->image();
    const size_t at = size_t(plcimage::offsetOf(0xC900));
    // XOR with a nonzero value changes the byte whatever it held.
    image[at] ^= 0x5A;
    plcimage::Image sealed;
    std::copy(image.begin(), image.end(), sealed.begin());
    // The checksum is computed again over the altered image, so the controller holds a consistent
    // application that merely differs from the PC's.
    plcimage::putBE16(sealed.data() + plcimage::kChecksumOffset, plcimage::appChecksum(sealed));
    sim_->setImage(Bytes(sealed.begin(), sealed.end()));
    const std::vector<std::string> was = program();
    const Calls none = calls();
    // 3020 comes before any line request is sent, as the unchanged counts show.
    EXPECT_EQ(insertAt(3, "ST %Q0.4").code(), 3020);
    EXPECT_EQ(calls(), none);
    EXPECT_EQ(program(), was);
    EXPECT_EQ(la->binaryUpToDate(), 0);
}

TEST_F(OnlineLineArray, ALinkFailureLeavesTheProgramAndMarksItUnsent)
{
    connectWith(kSession);
    const plcx::LinkTimes times = plcx::GetLinkTimes();
    // Shorter times keep the wait for three unanswered tries brief. The setting reaches beyond
    // this test, so the old times are put back right after the call, before any check.
    plcx::SetLinkTimes({300, 200});
    SimController::Misbehaviour silent;
    silent.kind = SimController::Misbehaviour::Kind::Silent;
    silent.code = kLineRequest;
    // With fewer silent replies than tries, a repeated request would be answered and the deletion
    // would go through.
    silent.count = 3;  // every try
    sim_->misbehave(silent);
    const std::vector<std::string> was = program();
    vqStatus s = la->deleteLine(3);
    plcx::SetLinkTimes(times);
    EXPECT_EQ(s.code(), 3016);
    EXPECT_EQ(program(), was);
    EXPECT_EQ(la->binaryUpToDate(), 0) << "whether the controller took it is not known";
    // The link answers again.
    EXPECT_EQ(controllerLines(), pcControllerLines());
}

TEST_F(OnlineLineArray, UploadFromTheController)
{
    connectWith(kSession);
    ASSERT_TRUE(insertAt(3, "ST %Q0.4"));
    la->disconnect();
    plc_->SetLocalApp();
    // The local image is blanked so that what the new line array reads can only have come from the
    // controller.
    plcimage::localImage() = plcimage::Image{};
    ASSERT_TRUE(plc_->WritePlcToLocalApp());
    // A second line array on the same tables and object list, so the uploaded program can be
    // compared with the first one, which is still loaded.
    vqLineArray copy(nullptr, plc_, tables.get(), clipboard.get(), objects.get());
    EXPECT_EQ(copy.Version(), int(plc_->ReadAppVers()));
    ASSERT_TRUE(copy.upload());
    EXPECT_EQ(copy.binaryUpToDate(), 1);
    std::vector<std::string> got;
    for (int i = 1; i <= copy.NumLines(); ++i) {
        if (uint32_t(copy.Info(i)) & 0x00100000u) continue;
        vqString t;
        copy[i].text(t, 0, 0, 0);
        got.push_back(noBlanks(t));
    }
    // Comment lines never reached the controller, so the upload is compared with the controller
    // lines of the original and not with its full text.
    EXPECT_EQ(got, pcControllerLines());
    EXPECT_EQ(copy.labelCount(1, vqLabelHead), 1);
    // The rungs are worked out from the uploaded lines and must divide the program as before, even
    // without the comment line.
    EXPECT_EQ(copy.getRA()->NumRungs(), la->getRA()->NumRungs());
}

}  // namespace
