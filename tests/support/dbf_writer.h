// Writes small DBF tables for the tests (the engine itself never writes records).
#pragma once

#include <string>
#include <vector>

#include "samples/cp866_text.h"

namespace testsupport {

struct DbfField {
    std::string name;   // up to 11 bytes (11 leave no NUL, as some writers do)
    char type = 'C';
    int length = 10;    // a C field may be longer than 255 (high byte in byte 17)
    int decimals = 0;   // for a C field written only with DbfOptions::char_decimals
    unsigned char flags = 0;  // byte 18 (0x01: a system field)
};

struct DbfRecord {
    std::vector<std::string> values;  // one per field; padded to the field's length
    bool deleted = false;
};

struct DbfOptions {
    unsigned char version = 0x03;
    unsigned char year = 99, month = 12, day = 31;  // bytes 1-3
    unsigned char minute = 0, second = 0;           // bytes 12-13 (and 14)
    bool eof_byte = true;        // 0x1A after the last record
    int extra_header_bytes = 0;  // after the terminator, counted in the header length
    int extra_record_bytes = 0;  // record length larger than the fields need
    int stated_count = -1;       // bytes 4-7; -1: the number of records
    bool char_decimals = false;  // byte 17 of a C field holds its decimals, not its length's high byte
    int empty_slots = 0;         // all-NUL descriptor slots after the descriptors
    bool terminator = true;      // 0x0D after the descriptors (and the empty slots)
    std::string tail;            // bytes after everything else
};

// Options of a table last changed on 20 December 2008, minute 5, second 9
// (header bytes 1-3 = 8, 12, 20 and 12-14 = 5, 9, 9).
DbfOptions dated_options();

using samples::cp866;

// Values are padded as dBASE does: C and others left-justified with blanks,
// N right-justified with blanks; longer values are cut.
std::string pad_value(const DbfField &field, const std::string &value);

// The whole file as bytes.
std::string build_dbf(const std::vector<DbfField> &fields, const std::vector<DbfRecord> &records,
                      const DbfOptions &options = {});

// The same table as dBASE 7 writes it (version byte 0x04): the language
// driver's name after the header, 48-byte descriptors with the whole names
// (up to 32 bytes); the records as build_dbf lays them out, their values as
// given (binary ones as their bytes).
std::string build_dbf7(const std::vector<DbfField> &fields, const std::vector<DbfRecord> &records,
                       const std::string &driver = "DB866RU0");

// Writes build_dbf(...) to `path`; returns the bytes written.
std::string write_dbf(const std::string &path, const std::vector<DbfField> &fields,
                      const std::vector<DbfRecord> &records, const DbfOptions &options = {});

// Reads or writes a whole file.
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

// A fresh empty directory under the system's temporary folder; the process
// may chdir into it (the engine works relative to the current directory).
std::string make_temp_dir(const std::string &prefix);

// A fresh temporary directory made the current one for the object's life;
// afterwards the previous current directory is back and the directory is gone.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string &prefix);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory &) = delete;
    WorkingDirectory &operator=(const WorkingDirectory &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string previous_;
    std::string path_;
};

}  // namespace testsupport
