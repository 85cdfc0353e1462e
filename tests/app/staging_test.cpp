// The names of the tables a replace builds beside the user's: never a loaded table's, never over Oracle's 30 bytes.
#include <gtest/gtest.h>

#include "app/load/identifier.h"
#include "app/load/staging.h"

namespace {

TEST(StagingTables, NamesNoLoadedTableCanHaveWithinThirtyBytes) {
    EXPECT_EQ(app::staging_tables("kadr").staging, "KADR NEW");
    EXPECT_EQ(app::staging_tables("kadr").retired, "KADR OLD");
    EXPECT_EQ(app::quoted_name("KADR NEW"), "\"KADR NEW\"");
    EXPECT_EQ(app::staging_tables("ABCDEFGHIJKLMNOPQRSTUVWXYZ").staging, "ABCDEFGHIJKLMNOPQRSTUVWXYZ NEW");

    // Long names keep their start and a digest of the whole: two that share their start stay apart.
    const app::StagingTables first = app::staging_tables("PERSONNEL_RECORDS_OF_1998_A");
    const app::StagingTables second = app::staging_tables("PERSONNEL_RECORDS_OF_1998_B");
    EXPECT_NE(first.staging, second.staging);
    for (const app::StagingTables &tables : {first, second}) {
        EXPECT_EQ(tables.staging.size(), 30u) << tables.staging;
        EXPECT_EQ(tables.staging.substr(0, 18), "PERSONNEL_RECORDS ");
        EXPECT_FALSE(app::is_plain_identifier(tables.staging));
        EXPECT_FALSE(app::is_plain_identifier(tables.retired));
    }
}

}  // namespace
