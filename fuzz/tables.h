// The small valid tables the index and filter harnesses work beside, shared with the seed writer.
#pragma once

#include <string>

namespace fuzz {

// T.dbf: NAME C(10), NUM N(6,1), DAT D(8); 40 records, a few marked deleted.
std::string index_table();
// Header bytes 1-3 and 12-14 of index_table(): the stamp its indexes carry.
std::string index_table_stamp();

// F.dbf for the filter harness: AMT N(5), NAME C(8), DAT D(8), PRICE N(7,2);
// record 1 is `first_record` (cut or padded with NUL bytes to the record
// length, deletion flag first), then three ordinary records.
std::string filter_table(const std::string &first_record);

}  // namespace fuzz
