// A statement the database refused while one record of the table was being sent.
#pragma once

#include <cstdint>

#include "platform/ado.h"

namespace app {

// The database's own text stays the message, as the window shows it; the
// record number of the DBF file travels beside it for veskar-cli's error line,
// since the server counts rows of its one-row statement.
class ERecordRefused : public ado::EDatabaseError {
public:
    ERecordRefused(const ado::EDatabaseError &error, std::int32_t record)
        : ado::EDatabaseError(error), record_(record) {}
    std::int32_t record() const { return record_; }

private:
    std::int32_t record_;
};

}  // namespace app
