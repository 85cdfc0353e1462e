// The claim of a target table: taken with a committed row, renewed by a heartbeat, taken over when stale, released.
#include "app/load/load_claim.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <random>

#include "app/load/journal_text.h"
#include "app/load/prepare.h"
#include "platform/dialect.h"

namespace app {

namespace {

std::string random_token() {
    std::random_device source;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", source());
        token += part;
    }
    return token.substr(0, 32);
}

std::int64_t seconds_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string create_claims(const ado::Dialect &dialect) {
    return std::string("CREATE TABLE ") + kClaimTable + " (TARGET_TABLE" + dialect.character_type("128") +
           " NOT NULL PRIMARY KEY,CLAIM_TOKEN" + dialect.character_type("32") + ",HOLDER_HOST" +
           dialect.character_type("255") + ",HOLDER_PROCESS" + dialect.number_type("19") + ",STARTED_AT" +
           dialect.character_type("20") + ",HEARTBEAT_AT" + dialect.number_type("19") + ")";
}

// Whether a process that kill() still finds has ended and waits only to be reaped: a killed
// run's loads linger so until their new parent collects them.
bool zombie(std::int64_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t name_end = line.rfind(')');  // the name may hold blanks and brackets
    return name_end != std::string::npos && line.compare(name_end, 3, ") Z") == 0;
}

// A process of this machine that has ended holds nothing.
bool ended_here(const ClaimHolder &other, const std::string &host, const std::string &token) {
    if (other.host != host || other.process <= 0) return false;
    if (other.process == getpid()) return other.token != token;
    if (kill(static_cast<pid_t>(other.process), 0) != 0) return errno == ESRCH;
    return zombie(other.process);
}

}  // namespace

std::string ClaimHolder::text() const {
    return host + ", process " + std::to_string(process) + ", since " + started;
}

TableClaim::TableClaim(const std::string &connection_string, const std::string &table, int stale_seconds)
    : table_(upper_ascii(table)), stale_seconds_(stale_seconds) {
    connection_.ConnectionString = connection_string;
    connection_.Open();
    connection_.LeaveOutOfCommittedCount();
    mine_.token = random_token();
    mine_.host = host_name();
    mine_.process = getpid();
    create_when_missing();
}

TableClaim::~TableClaim() {
    try {
        release();
    } catch (...) {
        // Not released: the claim goes stale, and the next loader takes it over.
    }
}

// Two loaders may both find it missing: the one whose create fails finds the other's.
void TableClaim::create_when_missing() {
    if (Ora_exist(kClaimTable, query_) == 1) return;
    try {
        Run_statement(query_, create_claims(query_.dialect()));
    } catch (const ado::EDatabaseError &) {
        if (Ora_exist(kClaimTable, query_) != 1) throw;
    }
}

bool TableClaim::committed(const std::string &statement) {
    try {
        Run_statement(query_, statement);
        connection_.Commit();
        return true;
    } catch (const ado::EDatabaseError &) {
        return false;
    }
}

std::optional<ClaimHolder> TableClaim::current() {
    const std::string where = std::string(" FROM ") + kClaimTable + " WHERE TARGET_TABLE=" + sql_literal(table_);
    const auto value = [&](const char *column) {
        query_.Close();
        query_.SQL.Clear();
        query_.SQL.Add(std::string("SELECT ") + column + where);
        std::optional<std::string> text = query_.FirstValue();
        query_.Close();
        return text;
    };
    const auto number = [](const std::optional<std::string> &text) {
        try {
            return text ? std::stoll(*text) : 0LL;
        } catch (const std::exception &) {
            return 0LL;
        }
    };
    // The columns are read one at a time: the token read again after them says they belong together.
    // A read the database refuses (a commit of the timer that failed first) is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            const std::optional<std::string> token = value("CLAIM_TOKEN");
            if (!token) return std::nullopt;
            ClaimHolder holder;
            holder.token = *token;
            holder.host = value("HOLDER_HOST").value_or("");
            holder.process = number(value("HOLDER_PROCESS"));
            holder.started = value("STARTED_AT").value_or("");
            holder.heartbeat = number(value("HEARTBEAT_AT"));
            if (value("CLAIM_TOKEN") == token) return holder;
        } catch (const ado::EDatabaseError &) {
            if (attempt == 2) throw;
        }
    }
    return std::nullopt;
}

bool TableClaim::stale(const ClaimHolder &other) const {
    return ended_here(other, mine_.host, mine_.token) || seconds_now() - other.heartbeat > stale_seconds_;
}

bool TableClaim::try_take() {
    if (held_) return true;
    taken_over_.reset();
    mine_.started = utc_now();
    mine_.heartbeat = seconds_now();
    const std::string values = sql_literal(table_) + "," + sql_literal(mine_.token) + "," + sql_literal(mine_.host) +
                               "," + std::to_string(mine_.process) + "," + sql_literal(mine_.started) + "," +
                               std::to_string(mine_.heartbeat);
    std::optional<ClaimHolder> other;
    for (int attempt = 0; attempt < 4 && !held_; ++attempt) {
        committed(std::string("INSERT INTO ") + kClaimTable +
                  "(TARGET_TABLE,CLAIM_TOKEN,HOLDER_HOST,HOLDER_PROCESS,STARTED_AT,HEARTBEAT_AT) VALUES (" + values +
                  ")");
        // Asked after the commit: of two claims only the one the database kept holds.
        other = current();
        if (!other) continue;  // released meanwhile
        if (other->token == mine_.token) {
            held_ = true;
        } else if (stale(*other)) {
            committed(std::string("UPDATE ") + kClaimTable + " SET CLAIM_TOKEN=" + sql_literal(mine_.token) +
                      ",HOLDER_HOST=" + sql_literal(mine_.host) + ",HOLDER_PROCESS=" + std::to_string(mine_.process) +
                      ",STARTED_AT=" + sql_literal(mine_.started) + ",HEARTBEAT_AT=" +
                      std::to_string(mine_.heartbeat) + " WHERE TARGET_TABLE=" + sql_literal(table_) +
                      " AND CLAIM_TOKEN=" + sql_literal(other->token));
            const std::optional<ClaimHolder> now = current();
            if (now && now->token == mine_.token) {
                held_ = true;
                taken_over_ = other;
            }
        } else {
            break;
        }
    }
    if (!held_) {
        holder_ = other.value_or(ClaimHolder{});
        return false;
    }
    holder_ = mine_;
    stop_beating_ = false;
    heart_ = std::thread([this] { beat(); });
    return true;
}

void TableClaim::beat() {
    const auto every = std::chrono::seconds(std::clamp(stale_seconds_ / 4, 1, 10));
    std::unique_lock<std::mutex> lock(beating_);
    while (!wake_.wait_for(lock, every, [this] { return stop_beating_; })) {
        committed(std::string("UPDATE ") + kClaimTable + " SET HEARTBEAT_AT=" + std::to_string(seconds_now()) +
                  " WHERE TARGET_TABLE=" + sql_literal(table_) + " AND CLAIM_TOKEN=" + sql_literal(mine_.token));
    }
}

bool TableClaim::still_held() {
    if (!held_) return false;
    std::lock_guard<std::mutex> lock(beating_);
    const std::optional<ClaimHolder> now = current();
    return now && now->token == mine_.token;
}

void TableClaim::stop_heart() {
    if (!heart_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(beating_);
        stop_beating_ = true;
    }
    wake_.notify_all();
    heart_.join();
}

std::string TableClaim::release_statement() const {
    return std::string("DELETE FROM ") + kClaimTable + " WHERE TARGET_TABLE=" + sql_literal(table_) +
           " AND CLAIM_TOKEN=" + sql_literal(mine_.token);
}

void TableClaim::release() {
    stop_heart();
    if (!held_) return;
    held_ = false;
    Run_statement(query_, release_statement());
    connection_.Commit();
}

// Released again when dropped, which finds no row once the other transaction committed.
std::string TableClaim::hand_over_release() {
    stop_heart();
    return release_statement();
}

}  // namespace app
