// A temporary working folder per test, small tables written into it, and the engine left closed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/dbf.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/engine_test.h"
#include "tests/support/literally.h"

namespace dbftest {

using testsupport::DbfField;
using testsupport::DbfOptions;
using testsupport::DbfRecord;

class DbfTest : public testsupport::EngineTest {
protected:
    DbfTest() : EngineTest("veskar-dbf") {}
};

// Records whose only field holds the record number, as text; `deleted` lists record numbers.
inline std::vector<DbfRecord> numbered(int count, std::vector<int> deleted = {}) {
    std::vector<DbfRecord> records;
    for (int i = 1; i <= count; ++i) {
        DbfRecord record;
        record.values = {std::to_string(i)};
        for (int d : deleted) record.deleted = record.deleted || d == i;
        records.push_back(record);
    }
    return records;
}

// A one-field table NUM C(`width`) of `count` records.
inline void write_numbered(const std::string &name, int count, std::vector<int> deleted = {}, int width = 9,
                           const DbfOptions &options = {}) {
    testsupport::write_dbf(name + ".dbf", {{"NUM", 'C', width, 0}}, numbered(count, std::move(deleted)), options);
}

// The record numbers met by a forward walk from Ntxtop.
inline std::vector<int> walk(void) {
    std::vector<int> seen;
    for (Ntxtop(); !Dbfeof(); Ntxskip(1)) seen.push_back(Dbfrecno());
    return seen;
}

using testsupport::literally;

}  // namespace dbftest
