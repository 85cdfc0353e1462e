// The fatal error reporter: the box it shows, the exit status, and the ways into it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "boxes/winuser.h"
#include "heap_probe.h"
#include "toolkit/decimal.h"
#include "toolkit/hstr.h"
#include "toolkit/text.h"

namespace {

using testing::ExitedWithCode;

// The terminal side prints error boxes on standard error, where death tests look.
void use_console()
{
    winuser::install(std::make_unique<winuser::ConsoleBackend>(false));
}

TEST(SyserrDeathTest, ShowsTheTextCaptionedSystemAndEndsWithStatus3)
{
    EXPECT_EXIT(
        {
            use_console();
            SYSERR("Dbfread - Ошибка чтения файла...", 5);
        },
        ExitedWithCode(3), "^System: Dbfread - Ошибка чтения файла...\n$");
}

TEST(SyserrDeathTest, Code8ShowsOutOfMemoryWhateverTheText)
{
    EXPECT_EXIT(
        {
            use_console();
            SYSERR("STRCPY:", 8);
        },
        ExitedWithCode(3), "^System: Out of memory\n$");
}

TEST(SyserrDeathTest, NothingOfTheCallerRunsAfterIt)
{
    EXPECT_EXIT(
        {
            use_console();
            SYSERR("first", 2);
            std::fputs("after\n", stderr);
            std::_Exit(0);
        },
        ExitedWithCode(3), "^System: first\n$");
}

TEST(SyserrDeathTest, PendingWorkIsFinishedBeforeTheBox)
{
    EXPECT_EXIT(
        {
            use_console();
            winuser::add_before_wait([] { std::fputs("committed\n", stderr); });
            SYSERR("late", 4);
        },
        ExitedWithCode(3), "^committed\nSystem: late\n$");
}

TEST(SyserrDeathTest, RecorderSeesTheBeepAndTheBox)
{
    EXPECT_EXIT(
        {
            auto recorder = std::make_unique<winuser::RecorderBackend>();
            winuser::RecorderBackend *seen = recorder.get();
            winuser::install(std::move(recorder));
            winuser::add_before_wait([seen] {
                // Runs inside MessageBox, after the beep and before the box.
                std::fprintf(stderr, "beeps=%zu error=%d boxes=%zu\n", seen->beeps.size(),
                             seen->beeps.size() == 1 && seen->beeps[0] == MB_ICONERROR, seen->boxes.size());
            });
            SYSERR("any", 8);
        },
        ExitedWithCode(3), "^beeps=1 error=1 boxes=0\n$");
}

// Allocation failures seen from each allocating operation, through the heap hook.
TEST(SyserrDeathTest, FailedAllocationsEndInOutOfMemory)
{
    const struct {
        const char *name;
        void (*run)();
    } operations[] = {
        {"STRCPY", [] { Hstr v = nullptr; STRCPY(&v, "x"); }},
        {"STRSIM", [] { Hstr v = nullptr; STRSIM(&v, 3, 'x'); }},
        {"PADL", [] { Hstr v = nullptr; PADL(&v, 3, '0'); }},
        {"PADR", [] { Hstr v = nullptr; PADR(&v, 3, ' '); }},
        {"STRCAT", [] { Hstr v = nullptr; STRCAT(&v, "x"); }},
        {"M_ASIZE", [] { Marray l = nullptr; M_ASIZE(&l, 2); }},
        {"M_ADD", [] { Marray l = nullptr; M_ADD(&l, "x"); }},
        {"I_ASIZE", [] { Iarray a = nullptr; I_ASIZE(&a, 2); }},
        {"L_ASIZE", [] { Larray a = nullptr; L_ASIZE(&a, 2); }},
        {"SUBSTR", [] { Hstr v = nullptr; SUBSTR("abc", &v, 1, 0); }},
        {"ULTOS", [] { Hstr v = nullptr; ULTOS(42, &v, 9, '0'); }},
        {"szsravn", [] { szsravn("1", "2"); }},
    };
    for (const auto &operation : operations) {
        EXPECT_EXIT(
            {
                use_console();
                heap_probe::install(0);
                operation.run();
                std::_Exit(0);
            },
            ExitedWithCode(3), "^System: Out of memory\n$")
            << operation.name;
    }
}

// The header block of a list is the second allocation of M_ASIZE; its failure counts too.
TEST(SyserrDeathTest, FailureOfALaterAllocationInsideAnOperation)
{
    EXPECT_EXIT(
        {
            use_console();
            heap_probe::install(1);
            Marray l = nullptr;
            M_ASIZE(&l, 2);
            std::_Exit(0);
        },
        ExitedWithCode(3), "^System: Out of memory\n$");
    EXPECT_EXIT(
        {
            use_console();
            heap_probe::install(3);  // szsravn's buffer, szminus's copy, then summi's first text
            szsravn("12.5", "3");
            std::_Exit(0);
        },
        ExitedWithCode(3), "^System: Out of memory\n$");
}

// Counts outside the ranges a block can be sized for are refused before anything is written.
TEST(SyserrDeathTest, CountsOutOfRangeAreRefusedAsOutOfMemory)
{
    const struct {
        const char *name;
        void (*run)();
    } operations[] = {
        {"STRSIM 32768", [] { Hstr v = nullptr; STRSIM(&v, 32768, 'x'); }},
        {"STRSIM -1", [] { Hstr v = nullptr; STRSIM(&v, -1, 'x'); }},
        {"STRNEW 100000", [] { STRNEW(100000); }},
        {"STRPLUS beyond 32767", [] {
             Hstr a = STRNEW(20000), b = STRNEW(20000), v = nullptr;
             STRSIM(&a, 20000, 'a');
             STRSIM(&b, 20000, 'b');
             STRPLUS(&v, a, b);
         }},
        {"M_ASIZE 100000", [] { Marray l = nullptr; M_ASIZE(&l, 100000); }},
        {"M_ASIZE -1", [] { Marray l = nullptr; M_ASIZE(&l, -1); }},
        {"M_ADD past 99999", [] {
             Marray l = nullptr;
             M_ASIZE(&l, 99999);
             M_ADD(&l, "one too many");
         }},
        {"PADR -1", [] { Hstr v = nullptr; PADR(&v, -1, ' '); }},
        {"I_ASIZE -1", [] { Iarray a = nullptr; I_ASIZE(&a, -1); }},
        {"SUBSTR -1", [] { Hstr v = nullptr; SUBSTR("abc", &v, 1, -1); }},
    };
    for (const auto &operation : operations) {
        EXPECT_EXIT(
            {
                use_console();
                operation.run();
                std::_Exit(0);
            },
            ExitedWithCode(3), "^System: Out of memory\n$")
            << operation.name;
    }
}

}  // namespace
