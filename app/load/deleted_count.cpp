// Deletion flags of the current table, read in blocks.
#include "app/load/deleted_count.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "dbf/dbf.h"

namespace app {

std::int64_t count_deleted_records(std::int64_t count, std::int64_t skipped) {
    if (Cur_db == nullptr) return 0;
    const std::int64_t header = Cur_db->header.header_length;
    const std::int64_t length = Cur_db->header.record_length;
    if (length <= 0 || header < 0 || count <= 0) return 0;
    const std::int64_t per_block = std::max<std::int64_t>(1, 65536 / length);
    std::vector<char> block(static_cast<std::size_t>(per_block * length));
    std::int64_t deleted = 0;
    for (std::int64_t first = std::max<std::int64_t>(skipped, 0); first < count; first += per_block) {
        const std::int64_t records = std::min(per_block, count - first);
        const ssize_t got = pread(Cur_fd, block.data(), static_cast<std::size_t>(records * length),
                                  static_cast<off_t>(header + first * length));
        if (got <= 0) break;
        for (std::int64_t offset = 0; offset < got; offset += length) deleted += block[static_cast<std::size_t>(offset)] == '*';
    }
    return deleted;
}

}  // namespace app
