// A private, throw-away print service for the printer's tests: a cupsd of its own in a
// temporary folder (under TMPDIR when set), listening only on a local socket there, with
// one queue whose device is a plain file that receives each job's bytes as they were sent.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace cups_fixture {

// Sets and unsets environment variables for a scope; the old values come back after.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class CupsServer {
public:
    // Starts the service with its queue as the default. Null, with the reason, where it
    // cannot run here (cupsd not installed, not allowed to start, ...).
    static std::unique_ptr<CupsServer> start(std::string& reason);
    ~CupsServer();  // stops the service and removes its folder

    const std::string& queue() const { return queue_; }
    const std::string& dir() const { return dir_; }
    const std::string& socket_path() const { return socket_; }

    // Points this process's CUPS clients at the service: CUPS_SERVER is the socket,
    // LPDEST and PRINTER are unset, and HOME and CUPS_SERVERROOT are the service's folder
    // so the machine's own lpoptions choose nothing. Undone when env goes.
    void use_from_this_process(ScopedEnv& env) const;

    // Waits until the service has no unfinished job, then returns the bytes the queue's
    // device received in the last one. Null when the service did not finish in time.
    std::optional<std::string> wait_for_output() const;
    // Empties the device file, so an old job cannot pass for a new one.
    void clear_output() const;

    // SIGSTOP: connections are still accepted by the kernel, nothing is answered.
    void freeze();
    void resume();
    // Ends the service (as if it had died) and starts it again with the same queue.
    void kill_now();
    bool restart(std::string& reason);

    bool reject_jobs() const;
    bool accept_jobs() const;
    // Leaves the service with no default destination / makes the queue the default again.
    bool remove_default() const;
    bool restore_default() const;

    // Runs a CUPS command-line tool against this service; output gets its stdout and stderr.
    bool run_tool(const std::vector<std::string>& argv, std::string* output = nullptr) const;

private:
    CupsServer() = default;
    bool launch(std::string& reason);
    bool wait_until_answering(std::string& reason);
    bool add_queue(std::string& reason) const;
    void stop();

    std::unique_ptr<test_support::TempDir> folder_;  // removed after the service has stopped
    std::string dir_, socket_, output_, queue_ = "quorvane_test";
    pid_t pid_ = -1;
    bool frozen_ = false;
};

}  // namespace cups_fixture
