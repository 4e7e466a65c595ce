/*
 * Holds the process-wide printer pointer and user-abort flag, and implements a printer for tests.
 * The recorder installs itself when constructed and logs calls as text lines through record(),
 * which also decides whether a call is to fail. Its pumpMessages() can set the abort flag, as the
 * Cancel button would.
 */
#include "common/vqPrinter.h"

#include "common/vqPrinterRecorder.h"

namespace {
vqPrinter* g_printer = nullptr;
bool g_userAbort = false;
}  // namespace

vqPrinter* vqPrinter::install(vqPrinter* printer)
{
    vqPrinter* previous = g_printer;
    g_printer = printer;
    return previous;
}

vqPrinter* vqPrinter::installed() { return g_printer; }

void vqPrinter::cancelJob() { g_userAbort = true; }
void vqPrinter::clearUserAbort() { g_userAbort = false; }
bool vqPrinter::userAborted() { return g_userAbort; }

vqPrinterRecorder::vqPrinterRecorder() : previous_(vqPrinter::install(this)) {}

// Puts back the printer found at construction, so nested recorders must be destroyed in reverse
// order.
vqPrinterRecorder::~vqPrinterRecorder() { vqPrinter::install(previous_); }

bool vqPrinterRecorder::record(const std::string& name, const std::string& line)
{
    calls.push_back(line);
    // A failing call is logged too. With failAfter 2 the first two calls of that name succeed, and
    // the third and later ones return false.
    if (!failCall.empty() && name == failCall) return failCount_++ < failAfter;
    return true;
}

bool vqPrinterRecorder::defaultSettings(vqPaperSettings& p)
{
    if (!record("defaultSettings", "defaultSettings") || !hasPrinter) return false;
    p = paper;
    return true;
}

bool vqPrinterRecorder::createContext(const vqPaperSettings& p)
{
    return record("createContext", "createContext " + std::to_string(p.length) + " " + std::to_string(p.width) + " " +
                                       std::to_string(p.landscape));
}

bool vqPrinterRecorder::createFont(const char* face, int height, int weight, bool fixedPitch)
{
    return record("createFont", std::string("createFont ") + face + " " + std::to_string(height) + " " +
                                    std::to_string(weight) + " " + (fixedPitch ? "fixed" : "variable"));
}

void vqPrinterRecorder::textMetrics(int& height, int& averageWidth)
{
    // Not logged. A charHeight of 0 makes openPrinter() give up the job.
    height = charHeight;
    averageWidth = charWidth;
}

bool vqPrinterRecorder::startDoc(const char* name) { return record("startDoc", std::string("startDoc ") + name); }
bool vqPrinterRecorder::startPage() { return record("startPage", "startPage"); }

bool vqPrinterRecorder::textOut(int x, int y, const char* text, int length)
{
    // The name for failCall is "textOut", though the line begins with "text". The text may run on
    // past length, so the copy is bounded.
    return record("textOut", "text " + std::to_string(x) + " " + std::to_string(y) + " " +
                                 std::string(text, static_cast<size_t>(length)));
}

bool vqPrinterRecorder::endPage() { return record("endPage", "endPage"); }
bool vqPrinterRecorder::endDoc() { return record("endDoc", "endDoc"); }
void vqPrinterRecorder::releaseContext() { record("releaseContext", "releaseContext"); }
void vqPrinterRecorder::enableMainWindow(bool enable)
{
    record("mainWindow", enable ? "mainWindow on" : "mainWindow off");
}
void vqPrinterRecorder::showProgress() { record("showProgress", "showProgress"); }
void vqPrinterRecorder::setProgressPage(int page) { record("progressPage", "progressPage " + std::to_string(page)); }
void vqPrinterRecorder::hideProgress() { record("hideProgress", "hideProgress"); }

void vqPrinterRecorder::pumpMessages()
{
    record("pump", "pump");
    // Counts from 0: cancelAtPump 2 cancels at the third pump, and later pumps set the flag again.
    // A negative value never cancels.
    if (cancelAtPump >= 0 && pumps_++ >= cancelAtPump) vqPrinter::cancelJob();
}

std::vector<std::string> vqPrinterRecorder::texts() const
{
    std::vector<std::string> out;
    for (const auto& c : calls) {
        if (c.rfind("text ", 0) != 0) continue;
        // In "text 12 40 A B" the blanks found are at 7 and 10, so the text from 11, "A B", keeps
        // its own blank.
        size_t a = c.find(' ', 5);
        size_t b = c.find(' ', a + 1);
        out.push_back(c.substr(b + 1));
    }
    return out;
}
