// The line veskar-cli gives when a signal stops a load: what the table holds at that stage.
#include <gtest/gtest.h>

#include "app/cli/interrupt.h"

namespace {

TEST(InterruptMessage, SaysWhatTheTableHoldsAtEachStage) {
    app::interrupt_begin_load("KADR", false);
    EXPECT_EQ(app::interrupt_message(0), "KADR: interrupted before the load; the table is unchanged");
    app::interrupt_load_changing();
    EXPECT_EQ(app::interrupt_message(0), "KADR: interrupted before the load; the table is unchanged");
    app::interrupt_load_created();
    EXPECT_EQ(app::interrupt_message(0), "KADR: interrupted before the load; the table is empty");
    EXPECT_EQ(app::interrupt_message(153038), "KADR: interrupted after 153038 records; the table is incomplete");

    // An all-or-nothing load leaves the table as it was, however far it came.
    app::interrupt_begin_load("OTDEL", true);
    app::interrupt_load_changing();
    app::interrupt_load_created();
    EXPECT_EQ(app::interrupt_message(0), "OTDEL: interrupted before the load; the table is unchanged");
    EXPECT_EQ(app::interrupt_message(7), "OTDEL: interrupted after 7 records; the table is unchanged");
    app::interrupt_end_load();
}

// A run of several tables: the next table starts untouched, whatever the one before it came to.
TEST(InterruptMessage, TheNextTableOfARunStartsUnchanged) {
    app::interrupt_begin_load("FIRST", false);
    app::interrupt_load_changing();
    app::interrupt_load_created();
    app::interrupt_end_load();
    app::interrupt_begin_load("SECOND", false);
    EXPECT_EQ(app::interrupt_message(0), "SECOND: interrupted before the load; the table is unchanged");
    app::interrupt_end_load();
}

}  // namespace
