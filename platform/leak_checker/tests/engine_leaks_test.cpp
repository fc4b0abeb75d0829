// The leak check's report at a program's end passes only when every block
// in it was allocated by the browser engine itself: a block that a frame of
// ours allocated, even inside a call from the engine, and anything else in
// the report fail it.
#include "EngineLeaks.h"

#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace {

// The text that FramePc reads back: "0x" and hex digits. The offset moves the address a few bytes
// into the function, as a return address would be, and dladdr still finds the same module for it.
std::string Pc(const void* address, int offset)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%zx", reinterpret_cast<size_t>(address) + offset);
    return text;
}

// The program counters come innermost first, numbered from 0. The blank line at the end closes the
// block: a second "Direct leak of " line met inside an open block fails the whole report.
std::string Block(const char* kind, std::initializer_list<std::string> pcs)
{
    std::string text = std::string(kind) + " leak of 64 byte(s) in 1 object(s) allocated from:\n";
    int frame = 0;
    for (const std::string& pc : pcs) {
        // Only the program counter is judged. The module text after it is not read, so one made-up
        // path serves every frame.
        text += "    #" + std::to_string(frame++) + " " + pc + "  (/somewhere+0x10)\n";
    }
    return text + "\n";
}

std::string Report(const std::string& blocks, const std::string& tail = std::string())
{
    // The row of '=' and the SUMMARY line are passed over by their form, so the totals need not
    // match the blocks. The tail lands after the last block has closed.
    return "\n=================================================================\n"
           "==4242==ERROR: LeakSanitizer: detected memory leaks\n\n" +
           blocks + tail + "SUMMARY: AddressSanitizer: 128 byte(s) leaked in 2 allocation(s).\n";
}

TEST(EngineLeaks, OnlyAReportOfTheEnginesOwnBlocksPasses)
{
    void* engineLibrary = ::dlopen("libQt5WebEngineCore.so.5", RTLD_LAZY);
    ASSERT_NE(engineLibrary, nullptr) << ::dlerror();
    const void* engineCode = ::dlsym(engineLibrary, "_ZN14WebEngineError15toQtErrorDomainEi");
    ASSERT_NE(engineCode, nullptr) << ::dlerror();
    // The same symbol by which the check finds the checker's runtime, so a frame made from it is
    // passed over as the allocator's.
    const void* allocatorCode = ::dlsym(RTLD_DEFAULT, "__sanitizer_set_death_callback");
    ASSERT_NE(allocatorCode, nullptr);
    const std::string allocator = Pc(allocatorCode, 8);
    const std::string engine = Pc(engineCode, 4);
    const std::string engineBelow = Pc(engineCode, 12);
    // Block is compiled into this program, so its address stands for a frame of ours.
    const std::string ours = Pc(reinterpret_cast<const void*>(&Block), 4);
    void* qtLibrary = ::dlopen("libQt5Core.so.5", RTLD_LAZY);
    ASSERT_NE(qtLibrary, nullptr) << ::dlerror();
    const void* qtCode = ::dlsym(qtLibrary, "_ZN7QObject11deleteLaterEv");
    ASSERT_NE(qtCode, nullptr) << ::dlerror();
    const std::string qt = Pc(qtCode, 4);
    const std::string enginesOwn =
        Block("Direct", {allocator, engine, engineBelow}) + Block("Indirect", {allocator, engine});
    // Dashes followed by the title open the list and the next row of dashes closes it; the rows
    // between would fail as unknown lines anywhere else.
    const std::string suppressions = "-----------------------------------------------------\n"
                                     "Suppressions used:\n"
                                     "  count      bytes template\n"
                                     "      1         16 libdbus-1.so\n"
                                     "-----------------------------------------------------\n\n";
    struct Case
    {
        const char* what;
        std::string text;
        bool passes;
    };
    // Two blocks, one of them direct, let enginesOwn pass. Indirect blocks alone leave the direct
    // count at 0; the allocator's frame alone reaches the blank line with no deciding frame;
    // "0x10" parses to 16, which no module holds; "engine" lacks "0x" and reads as 0.
    const Case cases[] = {
        {"the engine's own blocks, direct and indirect", Report(enginesOwn), true},
        {"the engine's own blocks, the suppressions used listed", Report(enginesOwn, suppressions), true},
        {"an indirect block Qt made for the engine's",
         Report(enginesOwn + Block("Indirect", {allocator, qt, engine})), true},
        {"an indirect block Qt made, its stack stopping there",
         Report(enginesOwn + Block("Indirect", {allocator, qt})), true},
        {"a direct block Qt made", Report(Block("Direct", {allocator, qt, engine})), false},
        {"indirect blocks alone", Report(Block("Indirect", {allocator, engine})), false},
        {"a frame of ours above the engine's", Report(Block("Direct", {allocator, ours, engine})), false},
        {"a block of ours among the engine's", Report(enginesOwn + Block("Indirect", {allocator, ours})),
         false},
        {"the allocator's frame alone", Report(Block("Direct", {allocator})), false},
        {"a frame in no module", Report(Block("Direct", {allocator, "0x10", engine})), false},
        {"a frame line of another form", Report(Block("Direct", {allocator, "engine"})), false},
        {"another checker's report before it",
         "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n" +
             Report(enginesOwn),
         false},
        {"a line of another form",
         Report(enginesOwn, "Too many leaks! Only the first 5000 leaks encountered will be reported.\n"),
         false},
        {"a report with no block", Report(std::string()), false},
        {"no report", std::string(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leak_checker::OnlyTheEnginesBlocks(c.text.data(), c.text.size()), c.passes)
            << c.what << ":\n"
            << c.text;
    }
}

} // namespace
