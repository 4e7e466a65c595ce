// Arbitrary bytes as a data page opened in the data editor: read, every entry resolved into a
// row. A page that loads holds at most 64 rows of animatable objects, each once, and saves to
// a file that loads back to the same rows; one that does not load leaves the page as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/vqTableList.h"
#include "common/vqUserProfile.h"
#include "model/program/vqApplication.h"
#include "model/program/vqClipBoard.h"
#include "model/program/vqPLCObjectList.h"
#include "model/program/vqReference.h"
#include "plc/vqPlc.h"
#include "plc/vqPlcExchange.h"
#include "tests/support/FuzzInput.h"
#include "workbench/dataeditor/CDataPage.h"

namespace {

struct Model {
    Model()
    {
        plcx::SetTargetPlc(false);
        plc = std::make_unique<vqPlc>();
        profile = std::make_unique<vqUserProfile>("AppDefaults", (fuzzFolder() + "mz462.ini").c_str(), nullptr);
        clipboard = std::make_unique<vqClipBoard>(&tables, "clip.dbf");
        app = std::make_unique<vqApplication>(profile.get(), plc.get(), &tables, clipboard.get());
        if (!app->newApp()) std::abort();
    }
    CODE4St context;
    vqTableList tables{context, 6};
    std::unique_ptr<vqPlc> plc;
    std::unique_ptr<vqUserProfile> profile;
    std::unique_ptr<vqClipBoard> clipboard;
    std::unique_ptr<vqApplication> app;
};

Model& model()
{
    static Model m;
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzzInputFile("data_page_load_fuzz", "input.dat", data, size);
    Model& m = model();
    vqPLCObjectList& objects = *m.app->GetObjList();
    CDataPage page(&objects);
    if (!page.addObject("%MW7", "", true, 7, 1)) __builtin_trap();
    page.modified = true;
    if (!page.load(*m.plc, input.c_str())) {
        if (page.count() != 1 || std::strcmp(page.row(0).name, "%MW7") != 0 || !page.modified) __builtin_trap();
        return 0;
    }
    if (page.count() > CDataPage::kMaxRows || page.modified) __builtin_trap();
    for (int i = 0; i < page.count(); ++i) {
        vqReference ref;
        if (!objects.getReference(page.row(i).name, ref, 1, 1) || !ref.isAnimatable()) __builtin_trap();
        if (page.find(page.row(i).name) != i) __builtin_trap();
        (void)page.rowText(i);
    }
    const std::string again = fuzzInputFile("data_page_load_fuzz", "again.dat", nullptr, 0);
    if (!page.save(*m.plc, again.c_str())) return 0;
    CDataPage reread(&objects);
    if (!reread.load(*m.plc, again.c_str()) || reread.count() != page.count()) __builtin_trap();
    for (int i = 0; i < page.count(); ++i)
        if (std::strcmp(reread.row(i).name, page.row(i).name) != 0 || reread.row(i).retained != page.row(i).retained ||
            reread.row(i).format != page.row(i).format)
            __builtin_trap();
    return 0;
}
