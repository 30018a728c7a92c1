// The private print service of the printer's tests: folder, configuration, pass-through
// filter, the cupsd child and the command-line tools that steer it.
#include "tests/devices/cups_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace cups_fixture {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// CUPS's administration tools live in sbin, which a plain user's PATH may lack.
std::string find_program(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_file(const std::string& path, const std::string& text, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    return chmod(path.c_str(), mode) == 0;
}

// The last line of a log, for a reason that must fit one line.
std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Waits for a child, killing it when it takes longer than limit. Returns its exit status,
// or -1 when it did not exit normally.
int wait_child(pid_t pid, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// Starts argv[0] with stdin from /dev/null and stdout and stderr into log.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int err = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -1;
}

// Job bytes in, job bytes out: cupsd opens the queue's file device as the filter's stdout.
// Its arguments are job-id user title copies options [file]; without a file the job
// comes on stdin.
const char* const kPassThroughFilter =
    "#!/bin/sh\n"
    "[ $# -ge 6 ] && exec cat -- \"$6\"\n"
    "exec cat\n";

// The smallest description cupsd takes for a queue whose only filter is the one above.
// Without a filter a raw job on a file device is marked done and nothing is written.
std::string pass_through_ppd(const std::string& filter) {
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"QVTEST.PPD\"\n"
           "*Manufacturer: \"Quorvane\"\n"
           "*Product: \"(Byte sink)\"\n"
           "*ModelName: \"Quorvane byte sink\"\n"
           "*ShortNickName: \"Byte sink\"\n"
           "*NickName: \"Quorvane byte sink\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*LanguageLevel: \"3\"\n"
           "*ColorDevice: False\n"
           "*DefaultColorSpace: Gray\n"
           "*FileSystem: False\n"
           "*Throughput: \"1\"\n"
           "*cupsVersion: 2.4\n"
           "*cupsFilter: \"application/vnd.cups-raw 0 " +
           filter +
           "\"\n"
           "*OpenUI *PageSize: PickOne\n"
           "*DefaultPageSize: A4\n"
           "*PageSize A4: \"\"\n"
           "*CloseUI: *PageSize\n"
           "*DefaultImageableArea: A4\n"
           "*ImageableArea A4: \"0 0 595 842\"\n"
           "*DefaultPaperDimension: A4\n"
           "*PaperDimension A4: \"595 842\"\n";
}

}  // namespace

ScopedEnv::~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

void ScopedEnv::remember(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
}

std::unique_ptr<CupsServer> CupsServer::start(std::string& reason) {
    if (find_program("cupsd").empty() || find_program("lpadmin").empty() || find_program("lpstat").empty()) {
        reason = "cupsd, lpadmin or lpstat is not installed (packages cups-daemon, cups-client)";
        return nullptr;
    }
    std::unique_ptr<CupsServer> s(new CupsServer);
    try {
        s->folder_ = std::make_unique<test_support::TempDir>("quorvane-cups");
    } catch (const std::exception& e) {
        reason = e.what();
        return nullptr;
    }
    s->dir_ = s->folder_->path();
    // Filters run as user lp when cupsd is root: the folder must be open to others.
    chmod(s->dir_.c_str(), 0755);
    for (const char* sub : {"etc", "spool", "spool/tmp", "cache", "state", "log"})
        std::filesystem::create_directories(s->dir_ + "/" + sub);
    s->socket_ = s->dir_ + "/cups.sock";
    s->output_ = s->dir_ + "/out.prn";
    const std::string& d = s->dir_;

    std::string files_conf = "ServerRoot " + d + "/etc\n" + "RequestRoot " + d + "/spool\n" + "TempDir " + d +
                             "/spool/tmp\n" + "CacheDir " + d + "/cache\n" + "StateDir " + d + "/state\n" +
                             "AccessLog " + d + "/log/access_log\n" + "ErrorLog " + d + "/log/error_log\n" +
                             "PageLog " + d + "/log/page_log\n" + "Printcap " + d + "/printcap\n" + "FileDevice Yes\n";
    // Anyone may do anything on this service: it serves one test run on a private socket.
    std::string cupsd_conf =
        "LogLevel warn\n"
        "Listen " +
        s->socket_ + "\n" +
        "Browsing No\n"
        "WebInterface No\n"
        "DefaultAuthType None\n"
        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        "<Policy default>\n"
        "  JobPrivateAccess all\n  JobPrivateValues none\n"
        "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
        "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
        "</Policy>\n";
    // cupsd refuses a filter that others may write to.
    std::string filter = d + "/passthrough";
    if (!write_file(d + "/etc/cups-files.conf", files_conf, 0644) ||
        !write_file(d + "/etc/cupsd.conf", cupsd_conf, 0644) || !write_file(filter, kPassThroughFilter, 0755) ||
        !write_file(d + "/passthrough.ppd", pass_through_ppd(filter), 0644) ||
        // cupsd re-creates the device file for each job; made first, it stays readable.
        !write_file(s->output_, "", 0644)) {
        reason = "cannot write the test service's files in " + d;
        return nullptr;
    }
    if (!s->launch(reason) || !s->add_queue(reason) || !s->run_tool({"lpadmin", "-d", s->queue_})) {
        if (reason.empty()) reason = "lpadmin -d failed";
        return nullptr;
    }
    return s;
}

CupsServer::~CupsServer() { stop(); }  // folder_ goes after

bool CupsServer::launch(std::string& reason) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    pid_ = spawn({find_program("cupsd"), "-f", "-c", dir_ + "/etc/cupsd.conf", "-s", dir_ + "/etc/cups-files.conf"},
                 env, dir_ + "/log/cupsd.out");
    if (pid_ < 0) {
        reason = "cannot start cupsd";
        return false;
    }
    frozen_ = false;
    return wait_until_answering(reason);
}

bool CupsServer::wait_until_answering(std::string& reason) {
    auto deadline = Clock::now() + 10s;  // it takes about 0.15 s
    while (Clock::now() < deadline) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            std::string log = read_file(dir_ + "/log/error_log") + read_file(dir_ + "/log/cupsd.out");
            reason = "cupsd exited at start: " + last_line(log);
            pid_ = -1;
            return false;
        }
        std::string out;
        if (access(socket_.c_str(), F_OK) == 0 && run_tool({"lpstat", "-r"}, &out) &&
            out.find("scheduler is running") != std::string::npos)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    reason = "cupsd did not answer within 10 s";
    return false;
}

bool CupsServer::add_queue(std::string& reason) const {
    std::string out;
    // abort-job: a job that fails is dropped rather than stopping the queue for the rest.
    if (!run_tool({"lpadmin", "-p", queue_, "-E", "-v", "file://" + output_, "-P", dir_ + "/passthrough.ppd", "-o",
                   "printer-error-policy=abort-job"},
                  &out)) {
        reason = "lpadmin could not add the queue: " + last_line(out);
        return false;
    }
    return true;
}

bool CupsServer::run_tool(const std::vector<std::string>& argv, std::string* output) const {
    std::vector<std::string> args = argv;
    args[0] = find_program(argv[0]);
    if (args[0].empty()) return false;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("CUPS_SERVER=", 0) == 0 || v.rfind("LPDEST=", 0) == 0 || v.rfind("PRINTER=", 0) == 0 ||
            v.rfind("LC_ALL=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("CUPS_SERVER=" + socket_);
    env.push_back("LC_ALL=C");  // the readiness check reads lpstat's English words
    std::string log = dir_ + "/log/tool.out";
    pid_t pid = spawn(args, env, log);
    if (pid < 0) return false;
    int code = wait_child(pid, 20s);
    if (output) *output = read_file(log);
    return code == 0;
}

void CupsServer::use_from_this_process(ScopedEnv& env) const {
    env.set("CUPS_SERVER", socket_);
    env.unset("LPDEST");
    env.unset("PRINTER");
    env.set("HOME", dir_);
    env.set("CUPS_SERVERROOT", dir_ + "/etc");
}

std::optional<std::string> CupsServer::wait_for_output() const {
    auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
        std::string active;
        // lpstat -o lists the jobs not yet done; the filter has written them all once
        // it lists none.
        if (run_tool({"lpstat", "-o"}, &active) && active.empty()) return read_file(output_);
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

void CupsServer::clear_output() const { truncate(output_.c_str(), 0); }

void CupsServer::freeze() {
    if (pid_ > 0 && kill(pid_, SIGSTOP) == 0) frozen_ = true;
}

void CupsServer::resume() {
    if (pid_ > 0 && frozen_) {
        kill(pid_, SIGCONT);
        frozen_ = false;
        std::string ignored;
        wait_until_answering(ignored);
    }
}

void CupsServer::kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    frozen_ = false;
}

bool CupsServer::restart(std::string& reason) {
    stop();
    // A killed cupsd may not have saved its queues: they are added again.
    return launch(reason) && add_queue(reason) && run_tool({"lpadmin", "-d", queue_});
}

void CupsServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (frozen_) kill(pid_, SIGCONT);  // a stopped process acts on SIGTERM only once resumed
    if (wait_child(pid_, 5s) == -1) waitpid(pid_, nullptr, WNOHANG);
    pid_ = -1;
    frozen_ = false;
}

bool CupsServer::reject_jobs() const { return run_tool({"cupsreject", queue_}); }
bool CupsServer::accept_jobs() const { return run_tool({"cupsaccept", queue_}); }

bool CupsServer::remove_default() const {
    // The service forgets its default when the default queue goes; the queue comes back
    // as an ordinary one.
    std::string reason;
    return run_tool({"lpadmin", "-x", queue_}) && add_queue(reason);
}

bool CupsServer::restore_default() const { return run_tool({"lpadmin", "-d", queue_}); }

}  // namespace cups_fixture
