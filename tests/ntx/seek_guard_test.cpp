// Seeks that have nothing to seek with: no text, or a placeholder slot in control; the table stays where it was.
#include "ntx_fixture.h"

namespace ntxtest {
namespace {

class SeekGuard : public NtxTest {};

// Where the table stands, and where the next step forward takes it.
struct Position {
    int32_t recno;
    int eof, bof;
    int32_t next;
    bool operator==(const Position &other) const {
        return recno == other.recno && eof == other.eof && bof == other.bof && next == other.next;
    }
};

Position position_then_step() {
    Position here{Dbfrecno(), Dbfeof(), Dbfbof(), 0};
    Ntxskip(1);
    here.next = Dbfrecno();
    Ntxskip(-1);
    return here;
}

TEST_F(SeekGuard, NoTextChangesNothing) {
    write_keys("T", {"DELTA", "ALPHA", "CHARLIE", "BRAVO", "ECHO"}, 8);
    Dbfuse("T", "IDX", "KEY", 0);
    ASSERT_EQ(Ntxfind("CH", 1), 1);
    const Position before = position_then_step();
    ASSERT_EQ(before.recno, 3);
    const char *cursor = Cur_obl->controlling->item;

    EXPECT_EQ(Ntxfind(nullptr, 1), 0);
    EXPECT_EQ(Ntxfind(nullptr, 0), 0);
    EXPECT_EQ(Ntxgorec(nullptr, 5), Cur_obl->controlling);
    EXPECT_EQ(Cur_obl->controlling->item, cursor);
    EXPECT_EQ(position_then_step(), before);
}

TEST_F(SeekGuard, APlaceholderSlotInControlChangesNothing) {
    write_keys("T", {"DELTA", "ALPHA", "CHARLIE"}, 8);
    Dbfuse("T", nullptr, nullptr, 0);
    Dbfgoto(2);
    Ntxfikt();
    Ntobl *placeholder = Cur_obl->controlling;
    ASSERT_NE(placeholder, nullptr);
    ASSERT_EQ(placeholder->handle, -1);

    EXPECT_EQ(Ntxfind("CHARLIE", 1), 0);
    EXPECT_EQ(Found_flag, 0);
    EXPECT_EQ(Ntxgorec("CHARLIE", 3), placeholder);
    EXPECT_EQ(placeholder->node, nullptr);
    EXPECT_EQ(Dbfrecno(), 2);
    EXPECT_EQ(Dbfeof(), 0);
    EXPECT_EQ(Dbfbof(), 0);
}

}  // namespace
}  // namespace ntxtest
