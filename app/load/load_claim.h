// The claim of a target table by one loader: a committed row of VESKAR_CLAIMS in the target database.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/ado.h"

namespace app {

// The claims' table: one row per table being loaded.
//   TARGET_TABLE    the table, upper-cased; its primary key, so a second claim
//                   of it fails on every server, and of two concurrent claims
//                   on a cluster's nodes certification lets one commit
//   CLAIM_TOKEN     what tells this claim from any other of the same holder
//   HOLDER_HOST     the claiming machine's name
//   HOLDER_PROCESS  its process id
//   STARTED_AT      when it claimed, UTC, YYYY-MM-DDTHH:MM:SSZ
//   HEARTBEAT_AT    seconds since 1970 (the holder's clock) when it last said it is loading
constexpr const char *kClaimTable = "VESKAR_CLAIMS";

// Who holds a claim.
struct ClaimHolder {
    std::string token, host, started;
    std::int64_t process = 0;
    std::int64_t heartbeat = 0;
    // "HOST, process N, since T"
    std::string text() const;
};

// The claim of one table, on a connection of its own to the database the
// load's connection string names; a thread renews its heartbeat while it is
// held. A claim whose heartbeat stopped more than `stale_seconds` ago, or
// whose holder is a process of this machine that no longer runs, is stale:
// try_take takes it over. Released when dropped (a killed holder's claim goes stale instead).
class TableClaim {
public:
    TableClaim(const std::string &connection_string, const std::string &table, int stale_seconds);
    ~TableClaim();
    TableClaim(const TableClaim &) = delete;
    TableClaim &operator=(const TableClaim &) = delete;

    // One attempt: true when this loader now holds the table; false, with
    // holder() saying who does, when another loader does.
    bool try_take();
    // After try_take: the holder (this loader when it took the claim).
    const ClaimHolder &holder() const { return holder_; }
    // Reads who holds the table now into holder() (nobody: an empty token).
    void look() { holder_ = current().value_or(ClaimHolder{}); }
    // After a try_take that took a stale claim over: whose it was.
    const std::optional<ClaimHolder> &taken_over() const { return taken_over_; }
    // Whether this loader's claim is still the table's (none took it over meanwhile).
    bool still_held();
    // Lets the table go; nothing when it is not held.
    void release();
    // The statement that lets the table go, for another connection's transaction
    // to run; the heartbeat stops.
    std::string hand_over_release();

private:
    void create_when_missing();
    std::optional<ClaimHolder> current();
    bool stale(const ClaimHolder &other) const;
    // Runs a statement and commits it; false when the database refused either.
    bool committed(const std::string &statement);
    void beat();
    void stop_heart();
    std::string release_statement() const;

    ado::TADOConnection connection_;
    ado::TADOQuery query_{connection_};
    std::string table_;  // upper-cased
    int stale_seconds_;
    ClaimHolder mine_;
    ClaimHolder holder_;
    std::optional<ClaimHolder> taken_over_;
    bool held_ = false;

    std::mutex beating_;
    std::condition_variable wake_;
    bool stop_beating_ = false;
    std::thread heart_;
};

}  // namespace app
