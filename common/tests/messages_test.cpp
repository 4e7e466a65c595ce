/*
 * Keeps the message table and the code that logs from it in step. One group of tests loads the
 * table and checks its form, its texts and the errors for malformed input. The last test walks the
 * source tree, collects the message numbers from each line with loggedIds() or namedIds(), and
 * looks them up in the table. A number passes if it has a text or stands in kIdsWithoutText. The
 * two scanners are tested on sample lines first, because the walk is only as good as they are.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <cctype>

#include "common/vqCodePage.h"
#include "common/vqMessageTable.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSourceTree = fs::path(MZ_SOURCE_DATA_DIR).parent_path();

// Reads the table straight from the source tree and bypasses the shared instance. The checks are
// EXPECT and not ASSERT because ASSERT can only be used in a function that returns void; after a
// failure the caller gets whatever was parsed.
std::map<long, std::string> sourceTable()
{
    std::ifstream in(fs::path(MZ_SOURCE_DATA_DIR) / vqMessageTable::fileName(), std::ios::binary);
    std::map<long, std::string> texts;
    std::string error;
    EXPECT_TRUE(in.good());
    EXPECT_TRUE(vqMessageTable::parse(in, texts, &error)) << error;
    return texts;
}

TEST(MessageTable, EveryTextHasAPrefixAndExistsInTheCodePage)
{
    std::map<long, std::string> texts = sourceTable();
    EXPECT_GT(texts.size(), 600u);
    for (const auto& [id, text] : texts) {
        // The length is tested first, so the three index accesses stay inside a short text. "FE x"
        // passes: F from the first set, E from the second, then a blank.
        bool prefixed = text.size() >= 3 && std::string("FTt").find(text[0]) != std::string::npos &&
                        std::string("EWI").find(text[1]) != std::string::npos && text[2] == ' ';
        EXPECT_TRUE(prefixed) << id << ": " << text;
        // A character the code page lacks would come back as "?".
        EXPECT_EQ(vqCodePage::toUtf8(vqCodePage::fromUtf8(text)), text) << id;
    }
}

TEST(MessageTable, GenericTextsAndIdsWithoutText)
{
    const vqMessageTable& table = vqMessageTable::instance();
    struct Case {
        long id;
        const char* text;
    } cases[] = {
        {1, "TE %s "},
        {2, "FE 外部错误 %s "},
        {3, "TE Y Continue 'Y'es or 'N'o (No = default): "},
        {4, "TE ~Ok ~Cancel Error;Warning;Information "},
        {5, "TE 内部错误 #%ld. 请记录下此错误代码并与当地的柯凡达技术支持人员联系。 "},
        {6, "FW %s "},
        {1505, "FE 没有足够的磁盘或内存空间继续运行，MZ4-62 将关闭。应用程序将被保存在 __BACKUP.MZ4。"},
        {2804, "FW PC 中的程序尚未确认。\n 请确认并重试您的操作。"},
    };
    for (const Case& c : cases) {
        const std::string* text = table.text(c.id);
        ASSERT_NE(text, nullptr) << c.id;
        // The shared table hands out its texts in the code page, while parse() gives UTF-8, so the
        // expected text is converted before comparing.
        EXPECT_EQ(*text, vqCodePage::fromUtf8(c.text)) << c.id;
    }
    for (long id : {0L, 1000L, 1019L, 1020L, 6016L, 70000L}) EXPECT_EQ(table.text(id), nullptr) << id;
}

TEST(MessageTable, MalformedFilesAreRefused)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"# comment\n\n7\tFI a\\nb\\\\c\r\n", true}, {"7 FI no tab\n", false}, {"x7\tFI bad id\n", false},
        {"7\tFI a\n7\tFI again\n", false},           {"0\tFI zero\n", false},  {"7\tFI bad \\q escape\n", false},
        {"123456\tFI too long an id\n", false},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::map<long, std::string> out;
        std::string error;
        EXPECT_EQ(vqMessageTable::parse(in, out, &error), c.ok) << c.text;
        if (c.ok) {
            // The escapes are resolved by the parser: backslash and n become a line feed, two
            // backslashes become one, and the carriage return before the line end is dropped.
            EXPECT_EQ(out[7], "FI a\nb\\c");
        }
    }
    vqMessageTable t;
    std::string error;
    EXPECT_FALSE(t.load("/nonexistent/messages.txt", &error));
}

// Ids that the program logs on purpose although the table has no text for them: they
// show the default text with their number.
const std::set<long> kIdsWithoutText = {1000, 1019, 1020, 3030, 3031, 3032, 3033, 6016};

// The cast matters: isalnum is undefined for a negative char, which a byte of a non-ASCII comment
// can be.
bool isWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The ids logged on a line: st.log(1003, ...), p->log(1003), vqStatus(1003),
// vqStatus st(1003), vqStatus{1003}.
std::vector<long> loggedIds(const std::string& line)
{
    std::vector<long> ids;
    auto skipBlanks = [&](size_t& i) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    };
    // Takes its position by value, so a try that finds nothing leaves the caller's position where
    // it was. A call such as log(code) has no digits after the bracket and adds nothing.
    auto number = [&](size_t i) {
        skipBlanks(i);
        if (i >= line.size() || (line[i] != '(' && line[i] != '{')) return;
        ++i;
        skipBlanks(i);
        size_t start = i;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
        // Fewer than nine digits keep stol within range. The character after the digits must not
        // continue a word, so 0x10 is not taken for the number 0.
        if (i > start && i - start < 9 && (i == line.size() || !isWord(line[i])))
            ids.push_back(std::stol(line.substr(start, i - start)));
    };
    for (size_t at = line.find("log"); at != std::string::npos; at = line.find("log", at + 1)) {
        // Only a member call counts. In "catalog(12)" and "std::log(2.0)" the character before
        // "log" is neither a dot nor the end of an arrow.
        bool member = (at >= 1 && line[at - 1] == '.') || (at >= 2 && line.compare(at - 2, 2, "->") == 0);
        if (member && (at + 3 >= line.size() || !isWord(line[at + 3]))) number(at + 3);
    }
    for (size_t at = line.find("vqStatus"); at != std::string::npos; at = line.find("vqStatus", at + 1)) {
        size_t i = at + 8;
        if ((at > 0 && isWord(line[at - 1])) || (i < line.size() && isWord(line[i]))) continue;
        number(i);
        skipBlanks(i);
        size_t name = i;
        while (i < line.size() && isWord(line[i])) ++i;
        // Covers a named variable, as in vqStatus st(2351). Only the first name after the type is
        // looked at, so a second variable declared on the same line is not found.
        if (i > name) number(i);
    }
    return ids;
}

// The ids a messages header names: "constexpr int kName = 5003;".
std::vector<long> namedIds(const std::string& line)
{
    // Static, so the pattern is compiled once and not for each line. At most eight digits are
    // matched, which keeps stol in range, and a hexadecimal value or another type does not match.
    static const std::regex form(R"(^\s*constexpr\s+int\s+k\w+\s*=\s*(\d{1,8})\s*;)");
    std::smatch m;
    if (std::regex_search(line, m, form)) return {std::stol(m[1].str())};
    return {};
}

TEST(MessageTable, LoggedIdsAreFoundInTheForms)
{
    struct Case {
        const char* line;
        std::vector<long> ids;
    } cases[] = {
        {"status.log(5060);", {5060}},
        {"p->log (1003, name);", {1003}},
        {"return vqStatus(1019);", {1019}},
        {"vqStatus st(2351), other{7000};", {2351}},
        {"vqStatus st{7000};", {7000}},
        {"catalog(12); backlog(3); x.logger(4); vqStatusArg(5); std::log(2.0);", {}},
        {"st.log(code);", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(loggedIds(c.line), c.ids) << c.line;
    EXPECT_EQ(namedIds("constexpr int kCommentCut = 5060;   // cut"), std::vector<long>{5060});
    EXPECT_EQ(namedIds("constexpr uint32_t kLd = 0x0100;"), std::vector<long>{});
}

bool skipped(const fs::path& p)
{
    // Compares whole path components, except that a name merely starting with "build" is enough,
    // so build-debug is left out too.
    for (const auto& part : p) {
        std::string s = part.string();
        if (s == "tests" || s == ".git" || s.rfind("build", 0) == 0 || s == "data" || s == "scripts") return true;
    }
    return false;
}

TEST(MessageTable, EveryIdTheCodeLogsHasAText)
{
    std::map<long, std::string> texts = sourceTable();
    int files = 0, ids = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(kSourceTree, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The path is taken relative to the tree, so a folder named "data" or "build" above the
        // checkout does not exclude everything.
        fs::path rel = fs::relative(it->path(), kSourceTree, ec);
        if (it->is_directory() && skipped(rel)) {
            // Without this the walk would still go down into the folder, since continue only
            // passes over the entry itself.
            it.disable_recursion_pending();
            continue;
        }
        std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        ++files;
        std::ifstream in(it->path());
        std::string line;
        // Messages headers name the ids their code logs by name.
        bool namesMessages = it->path().filename().string().find("Messages.h") != std::string::npos;
        for (int number = 1; std::getline(in, line); ++number) {
            for (long id : namesMessages ? namedIds(line) : loggedIds(line)) {
                // Number 0 stands for no message: the table's parser refuses it as an id.
                if (id == 0) continue;
                ++ids;
                EXPECT_TRUE(texts.count(id) || kIdsWithoutText.count(id))
                    << rel.string() << ":" << number << " logs message " << id << ", which has no text";
            }
        }
    }
    // A wrong root or a scanner that finds nothing would let the loop pass without checking
    // anything; these two lower bounds catch that.
    EXPECT_GT(files, 10);
    EXPECT_GT(ids, 10);
}

}  // namespace
