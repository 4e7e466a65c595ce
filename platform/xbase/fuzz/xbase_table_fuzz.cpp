// A table, its memo file and its tag file from arbitrary bytes: two little-endian 32-bit
// lengths (table, memo), the table, the memo file, and the rest the tag file. The table is
// opened, every field of every record read, every tag walked and sought, and a record written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/ByteOrder.h"
#include "platform/xbase/xbase.h"
#include "tests/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) return 0;
    size_t dbfLen = le::getU32(data), dbtLen = le::getU32(data + 4);
    size_t rest = size - 8;
    if (dbfLen > rest) dbfLen = rest;
    if (dbtLen > rest - dbfLen) dbtLen = rest - dbfLen;
    const uint8_t* p = data + 8;
    const std::string dbf = fuzzInputFile("xbase_table_fuzz", "T.DBF", p, dbfLen);
    fuzzInputFile("xbase_table_fuzz", "T.DBT", p + dbfLen, dbtLen);
    fuzzInputFile("xbase_table_fuzz", "T.MDX", p + dbfLen + dbtLen, rest - dbfLen - dbtLen);
    const std::string base = dbf.substr(0, dbf.size() - 4);

    CODE4St ctx;
    xbInit(ctx, nullptr, 0);
    ctx.reportOpenErrors = 0;
    ctx.reportTagErrors = 0;
    auto table = xbOpen(ctx, base.c_str());
    if (!table) return 0;
    DATA4St* t = table.get();
    long count = xbRecCount(t);
    for (long r = 1; r <= count && r <= 256; ++r) {
        if (xbGo(t, r) != XB_OK) break;
        xbDeleted(t);
        for (int i = 0; i < 256; ++i) {  // a table has at most 255 fields
            FIELD4St f{table->impl, i};
            xbStr(f);
            xbLong(f);
            xbMemoStr(f);
        }
    }
    for (int tag = 1; xbTagSelect(t, TAG4St{tag}) == XB_OK && tag <= 8; ++tag) {
        int steps = 0;
        for (int rc = xbTop(t); rc == XB_OK && !xbEof(t) && steps < 256; rc = xbSkip(t, 1), ++steps)
            xbStr(xbField(t, "RESOLVED"));
        xbSkip(t, -3);
        xbSeek(t, "%MW1");
        xbSeek(t, "");
    }
    xbTagSelect(t, TAG4St{});
    // A write through the table: a memo text on the first record, then a pack.
    if (count > 0 && xbGo(t, 1) == XB_OK) {
        xbMemoAssign(xbField(t, "COMMENT"), "written by the fuzz target");
        xbDelete(t);
        xbFlush(t);
        xbPack(t);
    }
    xbClose(t);
    return 0;
}
