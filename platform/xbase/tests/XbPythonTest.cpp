// Another dBASE reader (Debian's python3-dbf) must read back every field we write.
#include <sys/wait.h>
#include <unistd.h>

#include "platform/xbase/tests/XbFixture.h"

namespace {

// Adds nothing to the fixture but a suite name of its own.
class XbPython : public XbFolder {};

// Runs the reader without a shell, so no path is ever parsed as a command.
std::string runReader(const std::string& script, const std::string& table, int& status)
{
    std::string out;
    // The child writes to fds[1] and the parent reads from fds[0]; both output streams of the
    // child share the pipe, so a Python traceback ends up in the returned text.
    int fds[2];
    if (::pipe(fds) != 0) {
        // Any non-zero status makes the caller's check fail.
        status = -1;
        return out;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        // The list ends with a null pointer, as execv requires. execv returns only on failure, and
        // _exit then leaves with 127 without running the exit handlers or flushing the stream
        // buffers copied from the parent.
        const char* argv[] = {"/usr/bin/python3", script.c_str(), table.c_str(), nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buf[512];
    // The parent has closed its write end first, or read would never report the end. Draining the
    // pipe before waitpid matters too: a child blocked on a full pipe could not exit.
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, &status, 0);
    return out;
}

// Takes a table through append, delete, pack and further edits, then compares what the other
// reader prints with one exact text.
TEST_F(XbPython, AnotherReaderReadsEveryField)
{
    // Fails rather than skips, so a machine without the interpreter cannot pass by accident.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3")) << "python3-dbf is needed (scripts/setup.sh)";
    // The whole cycle runs for a lower-case and an upper-case file name.
    for (const char* name : {"syms.dbf", "VQ000001.DBF"}) {
        auto t = xbCreate(ctx_, path(name).c_str(), symbolFields(), symbolTags());
        ASSERT_TRUE(t) << ctx_.errorText;
        const Sym rows[] = {
            {"%MW12", "LEVEL", "tank level", 12, -1, 5},
            {"%I0.3", "\xB1\xC3", "\xD6\xD0\xCE\xC4 and a longer text", 0, 3, 1},  // Chinese in code page 936
            {"", "NOADDR", "", -1, -1, 100},
        };
        // Becomes record 1, the one deleted below. After the pack the three rows move up, so the
        // expected count is 3.
        ASSERT_EQ(appendSym(t.get(), {"%MW99", "GONE", "removed by the pack", 99, -1, 5}), XB_OK);
        for (const auto& r : rows) ASSERT_EQ(appendSym(t.get(), r), XB_OK);
        // The reader sees the files as the pack rewrote them.
        ASSERT_EQ(xbGo(t.get(), 1), XB_OK);
        ASSERT_EQ(xbDelete(t.get()), XB_OK);
        ASSERT_EQ(xbPack(t.get()), XB_OK);
        std::string longComment(700, 'z');  // spans two memo blocks
        // Record 1 is now the %MW12 row; its comment "tank level" is replaced, which is why the
        // expected text holds the long one.
        ASSERT_EQ(xbGo(t.get(), 1), XB_OK);
        ASSERT_EQ(xbMemoAssign(xbField(t.get(), "COMMENT"), longComment.c_str()), XB_OK);
        ASSERT_EQ(xbAssignLong(xbField(t.get(), "INFO"), 1234567890), XB_OK);
        // The reader starts only once closing has succeeded.
        ASSERT_EQ(xbClose(t.get()), XB_OK);

        // Each record printed as its fields, '|'-separated, texts trimmed; Unicode escaped.
        std::string script = path("read.py");
        // ascii() turns non-ASCII characters into escapes, so the output does not depend on the
        // encoding of the child's standard output.
        spit(script, "import sys, dbf\n"
                     "t = dbf.Table(sys.argv[1])\n"
                     "t.open(dbf.READ_ONLY)\n"
                     "print(len(t))\n"
                     "for r in t:\n"
                     "    vals = []\n"
                     "    for f in dbf.field_names(t):\n"
                     "        v = r[f]\n"
                     "        vals.append(ascii(v.rstrip() if isinstance(v, str) else v))\n"
                     "    print('|'.join(vals))\n"
                     "t.close()\n");
        int status = 0;
        std::string out = runReader(script, path(name), status);
        // This is the raw wait status: 0 means a normal exit with code 0. The output is shown on
        // failure because it holds the error text.
        ASSERT_EQ(status, 0) << out;
        // Columns follow the order of symbolFields(). Numbers that were never assigned read back
        // as None, while an assigned 0 stays 0, as in the second row's x.
        std::string want = "3\n"
                           "'%MW12'|'LEVEL'|'" +
                           longComment +
                           "'|None|None|12|-1|None|None|1234567890|5\n"
                           "'%I0.3'|'\\u6cf5'|'\\u4e2d\\u6587 and a longer text'|None|None|0|3|None|None|None|1\n"
                           "''|'NOADDR'|''|None|None|-1|-1|None|None|None|100\n";
        EXPECT_EQ(out, want) << name;
    }
}

}  // namespace
