// Message boxes: before-wait hooks, the recorder and the terminal side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "boxes/winuser.h"

namespace {

using testing::ExitedWithCode;
using winuser::ConsoleBackend;
using winuser::RecorderBackend;

// Installs a recorder for one test and puts the previous side back afterwards.
class Recorded : public testing::Test {
protected:
    void SetUp() override
    {
        auto fresh = std::make_unique<RecorderBackend>();
        recorder = fresh.get();
        previous_ = winuser::install(std::move(fresh));
    }
    void TearDown() override
    {
        for (int id : hooks)
            winuser::remove_before_wait(id);
        winuser::install(std::move(previous_));
    }

    RecorderBackend *recorder = nullptr;
    std::vector<int> hooks;

private:
    std::unique_ptr<winuser::Backend> previous_;
};

TEST_F(Recorded, KeepsBoxesAndBeepsAndAnswersFromItsScript)
{
    recorder->answer({IDYES, IDNO, IDYES});
    MessageBeep(MB_ICONERROR);
    EXPECT_EQ(MessageBox("Таблица существует. Заменить?", "VESKAR", MB_YESNO | MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(MessageBox("Готово", "VESKAR", MB_OK), IDOK);
    EXPECT_EQ(MessageBox("second", "q", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox("third", "q", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox("fourth", "q", MB_YESNO), IDNO);  // the script has run out
    EXPECT_EQ(MessageBox("error", "System", MB_ICONERROR), IDOK);

    ASSERT_EQ(recorder->boxes.size(), 6u);
    EXPECT_EQ(recorder->boxes[0].text, "Таблица существует. Заменить?");
    EXPECT_EQ(recorder->boxes[0].caption, "VESKAR");
    EXPECT_EQ(recorder->boxes[0].flags, MB_YESNO | MB_DEFBUTTON2);
    EXPECT_EQ(recorder->boxes[5].caption, "System");
    EXPECT_EQ(recorder->beeps, std::vector<unsigned>{MB_ICONERROR});
}

TEST_F(Recorded, InstallHandsBackThePreviousSide)
{
    auto mine = winuser::install(std::make_unique<RecorderBackend>());
    EXPECT_EQ(mine.get(), recorder);
    auto other = winuser::install(std::move(mine));
    ASSERT_NE(other, nullptr);
    MessageBox("to the fixture's recorder", "c", MB_OK);
    EXPECT_EQ(recorder->boxes.size(), 1u);
}

TEST_F(Recorded, HooksRunBeforeEveryBoxButNotBeforeABeep)
{
    std::vector<std::size_t> boxes_seen;
    hooks.push_back(winuser::add_before_wait([&] { boxes_seen.push_back(recorder->boxes.size()); }));
    int removed = winuser::add_before_wait([&] { boxes_seen.push_back(999); });
    winuser::remove_before_wait(removed);

    MessageBeep(MB_ICONERROR);
    MessageBox("one", "c", MB_OK);
    MessageBox("two", "c", MB_YESNO);
    EXPECT_EQ(boxes_seen, (std::vector<std::size_t>{0, 1}));
    winuser::run_before_wait();
    EXPECT_EQ(boxes_seen.size(), 3u);
}

TEST_F(Recorded, AHookShowingABoxDoesNotStartTheHooksAgain)
{
    int runs = 0;
    hooks.push_back(winuser::add_before_wait([&] {
        runs++;
        MessageBox("from a hook", "c", MB_OK);
    }));
    MessageBox("outer", "c", MB_OK);
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(recorder->boxes.size(), 2u);
    EXPECT_EQ(recorder->boxes[0].text, "from a hook");
}

TEST_F(Recorded, AFailingHookLetsTheOthersRunAndIsPassedOn)
{
    int later_runs = 0;
    hooks.push_back(winuser::add_before_wait([] { throw std::runtime_error("commit failed"); }));
    hooks.push_back(winuser::add_before_wait([&] { later_runs++; }));
    EXPECT_THROW(MessageBox("waits", "c", MB_OK), std::runtime_error);
    EXPECT_EQ(later_runs, 1);
    EXPECT_TRUE(recorder->boxes.empty());
    // The guard against nested runs is released after a failure.
    EXPECT_THROW(winuser::run_before_wait(), std::runtime_error);
    EXPECT_EQ(later_runs, 2);
}

TEST(ConsoleBox, PlainBoxesGoToStandardOutputAndErrorBoxesToStandardError)
{
    ConsoleBackend console;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(console.show("Загружено 12 записей", "VESKAR", MB_OK), IDOK);
    EXPECT_EQ(console.show("Out of memory", "System", MB_ICONERROR), IDOK);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "VESKAR: Загружено 12 записей\n");
    EXPECT_EQ(err, "System: Out of memory\n");
}

// The child of a death test gets a session of its own: no controlling terminal at all.
void detach_from_terminal()
{
    setsid();
    int null_input = open("/dev/null", O_RDONLY);
    dup2(null_input, STDIN_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);  // death tests read standard error
}

TEST(ConsoleBoxDeathTest, WithoutATerminalTheAnswerIsNoUnlessYesIsAssumed)
{
    EXPECT_EXIT(
        {
            detach_from_terminal();
            std::_Exit(ConsoleBackend(false).show("Заменить?", "VESKAR", MB_YESNO | MB_DEFBUTTON2));
        },
        ExitedWithCode(IDNO), "^VESKAR: Заменить\\? \\[No: no terminal to ask; --yes answers Yes\\]\n$");
    EXPECT_EXIT(
        {
            detach_from_terminal();
            std::_Exit(ConsoleBackend(true).show("Заменить?", "VESKAR", MB_YESNO | MB_DEFBUTTON2));
        },
        ExitedWithCode(IDYES), "^VESKAR: Заменить\\? \\[Yes: --yes\\]\n$");
}

TEST(ConsoleBoxDeathTest, TheBeepStaysOffAStandardErrorThatIsNoTerminal)
{
    EXPECT_EXIT(
        {
            ConsoleBackend().beep(MB_ICONERROR);
            std::fputs("end\n", stderr);
            std::_Exit(0);
        },
        ExitedWithCode(0), "^end\n$");
}

// Gives the child a pseudo-terminal as its controlling terminal with `typed` waiting
// to be read, and standard input either on that terminal or on /dev/null.
int answer_on_terminal(const char *typed, bool input_is_terminal, unsigned flags)
{
    setsid();
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ioctl(slave, TIOCSCTTY, 0) != 0)
        return 100;
    std::string keys = typed;
    if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        return 101;
    dup2(input_is_terminal ? slave : open("/dev/null", O_RDONLY), STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    return ConsoleBackend(false).show("Заменить?", "VESKAR", flags);
}

TEST(ConsoleBoxDeathTest, AQuestionIsAskedOnTheTerminal)
{
    const struct {
        const char *typed;
        unsigned flags;
        int answer;
    } cases[] = {
        {"y\n", MB_YESNO | MB_DEFBUTTON2, IDYES}, {"n\n", MB_YESNO, IDNO},
        {"\n", MB_YESNO | MB_DEFBUTTON2, IDNO},   {"\n", MB_YESNO, IDYES},
        {"maybe\nyes\n", MB_YESNO | MB_DEFBUTTON2, IDYES},
    };
    for (bool input_is_terminal : {true, false})
        for (const auto &c : cases)
            EXPECT_EXIT(std::_Exit(answer_on_terminal(c.typed, input_is_terminal, c.flags)),
                        ExitedWithCode(c.answer), "")
                << '"' << c.typed << "\" standard input on the terminal: " << input_is_terminal;
}

}  // namespace
