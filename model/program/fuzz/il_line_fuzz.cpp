// One instruction-list line of arbitrary text through the compiler; a line that compiles is
// rendered and compiled again, and must give the same code and info word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/vqTableList.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineBuilder.h"
#include "model/program/vqPLCObjectList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A fresh object list each time: an unresolved symbol adds itself to the table.
    CODE4St context;
    auto tables = std::make_unique<vqTableList>(context, 6);
    auto objects = std::make_unique<vqPLCObjectList>(0, nullptr, tables.get(), nullptr, nullptr);
    vqLineBuilder builder(objects.get());

    std::string typed(reinterpret_cast<const char*>(data), size);
    typed = typed.substr(0, typed.find('\0'));  // the editor's text ends at its terminator
    vqString text(typed.c_str());
    vqLine line;
    vqStatus st = builder.compileLine(&line, text);
    vqString shown;
    line.text(shown, 0, 1, 0);
    if (st) {
        vqLine again;
        vqStatus st2 = builder.compileLine(&again, shown);
        if (!st2 || again.lineOperator() != line.lineOperator() || again.getInfo() != line.getInfo()) std::abort();
    }
    return 0;
}
