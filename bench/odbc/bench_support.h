// What the ODBC benchmarks share: running programs, reading files, the generated personnel table.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Runs a program without a shell; standard input from `input` and standard output to `output` when given.
// Returns its exit status.
int run_program(const std::vector<std::string> &args, const std::string &input = {},
                const std::string &output = {});

// Runs `first | second` without a shell, the second's output to `output` when given; returns the
// second's exit status, or 1 when the first failed.
int run_pipeline(const std::vector<std::string> &first, const std::vector<std::string> &second,
                 const std::string &output = {});

std::string read_text(const std::string &path);

// A throw-away server started by a sandbox script of scripts/ (`script start DIR --durable`) for
// the length of the run, its data sources and password made the process's (ODBCSYSINI, ODBCINI,
// VESKAR_UID); stopped whatever happens, exit() included. One per process.
class ServerSandbox {
public:
    ServerSandbox(const std::string &script, const std::string &dir, const std::string &server);
    ~ServerSandbox();
    ServerSandbox(const ServerSandbox &) = delete;
    ServerSandbox &operator=(const ServerSandbox &) = delete;

    static std::string password();

private:
    static void stop();
};

// A cp866 personnel table of `records` records at `path`: surnames, names, a long character field
// of `post_length` (over 255: its length's high byte in the descriptor's decimals byte), numbers,
// dates (some empty), about 5% marked deleted.
void write_personnel_table(const std::string &path, int records, int post_length = 300);

}  // namespace bench
