// The printer as the CUPS print service: each job is one raw Print-Job to the user's
// default destination, its bytes streamed unchanged over a connection of the job's own,
// so that a missing, refusing or silent service ends the job within a few seconds.
#include <cups/cups.h>
#include <dlfcn.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/printer/cups_printer.h"

namespace platform {
namespace {

// libcups is loaded when the first print is confirmed, not at start: with the thirty-odd
// libraries it brings, it took most of the start-up time and memory of a reader who may
// never print. Each function is reached through a pointer of the same name, which hides
// the library's own declaration in this file.
#define QUORVANE_CUPS_FUNCTIONS(X) \
    X(cupsDoRequest)               \
    X(cupsEncryption)              \
    X(cupsGetResponse)             \
    X(cupsLastError)               \
    X(cupsSendRequest)             \
    X(cupsServer)                  \
    X(cupsSetPasswordCB2)          \
    X(cupsSetServer)               \
    X(cupsUser)                    \
    X(cupsWriteRequestData)        \
    X(httpAssembleURIf)            \
    X(httpClose)                   \
    X(httpConnect2)                \
    X(httpGetStatus)               \
    X(httpSetTimeout)              \
    X(ippAddString)                \
    X(ippAddStrings)               \
    X(ippDelete)                   \
    X(ippFindAttribute)            \
    X(ippGetBoolean)               \
    X(ippGetInteger)               \
    X(ippGetStatusCode)            \
    X(ippGetString)                \
    X(ippNewRequest)               \
    X(ippPort)
#define QUORVANE_DECLARE(f) decltype(&::f) f = nullptr;
QUORVANE_CUPS_FUNCTIONS(QUORVANE_DECLARE)
#undef QUORVANE_DECLARE

// Whether libcups and every function used here could be loaded; tried once.
bool load_cups() {
    static const bool loaded = [] {
        void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        bool all = true;
#define QUORVANE_LOAD(f) all = all && (f = reinterpret_cast<decltype(f)>(dlsym(lib, #f))) != nullptr;
        QUORVANE_CUPS_FUNCTIONS(QUORVANE_LOAD)
#undef QUORVANE_LOAD
        return all;
    }();
    return loaded;
}

// A local socket connects at once; a print server on the network gets a second.
constexpr int kConnectTimeoutMs = 1000;
// How long the service may stay silent. libcups adds up to a second of its own (the wait
// for "100 Continue"), so the slowest failure, a slow connect followed by a silent
// service, still ends in about 3.5 s.
constexpr double kSilenceTimeoutS = 1.5;
// Bytes are handed to libcups in pieces of this size; the job itself is never held whole.
constexpr size_t kPiece = 64 * 1024;

const char* const kJobName = "Quorvane chapter";
const char* const kRawFormat = "application/vnd.cups-raw";

// What the reader is told: one prefix and a reason of at most 49 characters, so the
// whole fits the status line even behind a caller's own words.
const char* const kPrefix = "Printing failed: ";
const char* const kMsgNotRunning = "the print service is not running.";
const char* const kMsgNoDefault = "no printer is set up as the default.";
const char* const kMsgNotAccepting = "the printer is not accepting jobs.";
const char* const kMsgSilent = "the print service did not answer.";
const char* const kMsgLost = "the print service stopped during the job.";
const char* const kMsgNotAllowed = "this user may not print on that printer.";
const char* const kMsgTooLarge = "the chapter is too large for the print service.";
const char* const kMsgNotRaw = "the printer does not take plain bytes.";
const char* const kMsgBusy = "the print service is busy; try again later.";
const char* const kMsgRefused = "the print service refused the job.";
const char* const kMsgNoJob = "no print job was started.";
const char* const kMsgNoLibrary = "the printing library libcups2 is missing; install it.";
constexpr size_t kReasonRoom = 49;

std::string told(const std::string& reason) { return reason.empty() ? reason : kPrefix + reason; }

// The reason names the printer, so it must stay printable and short.
std::string no_such_printer(const std::string& name) {
    const std::string head = "there is no printer named \"";
    const std::string tail = "\".";
    const size_t room = kReasonRoom - head.size() - tail.size();
    std::string shown;
    for (unsigned char c : name) shown += (c >= 32 && c < 127) ? char(c) : '?';
    if (shown.size() > room) shown = shown.substr(0, room - 3) + "...";
    return head + shown + tail;
}

// Names a queue may have; anything else cannot be put into a printer URI as it is.
bool usable_queue_name(const std::string& name) {
    if (name.empty() || name.size() > 127) return false;
    for (unsigned char c : name)
        if (c <= 32 || c >= 127 || c == '/' || c == '#' || c == '\\' || c == '?' || c == '%') return false;
    return true;
}

// "name/instance" names an instance, which only carries options; the queue is the name.
std::string queue_of(const std::string& dest) { return dest.substr(0, dest.find('/')); }

// The last "Default name[/instance]" line of an lpoptions file, or "".
std::string lpoptions_default(const std::string& path) {
    std::ifstream in(path);
    std::string line, found;
    while (std::getline(in, line)) {
        size_t a = line.find_first_not_of(" \t");
        if (a == std::string::npos) continue;
        size_t b = line.find_first_of(" \t", a);
        if (b == std::string::npos || b - a != 7) continue;
        if (strncasecmp(line.c_str() + a, "default", 7) != 0) continue;
        size_t c = line.find_first_not_of(" \t", b);
        if (c == std::string::npos) continue;
        size_t d = line.find_first_of(" \t", c);
        found = line.substr(c, d == std::string::npos ? std::string::npos : d - c);
    }
    return found;
}

// The destination the reader chose for themselves, in the order `lp` honours it: LPDEST,
// PRINTER (where "lp" means "no choice"), their own lpoptions, the system's lpoptions.
// "" leaves the choice to the server's default.
std::string chosen_destination() {
    if (const char* v = std::getenv("LPDEST"); v && *v) return v;
    if (const char* v = std::getenv("PRINTER"); v && *v && std::strcmp(v, "lp") != 0) return v;
    if (const char* home = std::getenv("HOME"); home && *home) {
        std::string own = lpoptions_default(std::string(home) + "/.cups/lpoptions");
        if (!own.empty()) return own;
    }
    const char* root = std::getenv("CUPS_SERVERROOT");
    return lpoptions_default(std::string(root && *root ? root : "/etc/cups") + "/lpoptions");
}

// The server's own default destination, asked on the given connection ("" if none or on
// failure, with cupsLastError telling which). Not cupsGetDefault2, which answers with
// LPDEST or PRINTER even when they are set but empty.
std::string ask_server_default(http_t* http) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    const char* wanted = "printer-name";
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, &wanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    std::string name;
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME)) {
        if (const char* v = ippGetString(a, 0, nullptr)) name = v;
    }
    ippDelete(response);
    return name;
}

// No one is there to answer a password prompt: the terminal belongs to the viewer.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

class CupsPrinter : public Printer {
public:
    ~CupsPrinter() override { disconnect(); }

    std::string begin_job() override {
        // A job begun again before it was finished is dropped: closing the connection
        // mid-request makes the service discard what it had received.
        disconnect();
        failure_.clear();
        pending_.clear();
        pending_.reserve(kPiece);
        open_ = true;
        if (!load_cups()) {
            failure_ = kMsgNoLibrary;
            return told(failure_);
        }
        if (!start()) disconnect();
        return told(failure_);
    }

    void write(const char* bytes, size_t n) override {
        if (!http_) return;  // not begun, or already failed: the rest is not sent
        if (pending_.size() + n < kPiece) {
            pending_.insert(pending_.end(), bytes, bytes + n);
            return;
        }
        if (!send_pending()) return;
        // A large block goes as it is rather than through a copy.
        if (n >= kPiece)
            send(bytes, n);
        else
            pending_.insert(pending_.end(), bytes, bytes + n);
    }

    std::string finish_job() override {
        if (!open_) return told(kMsgNoJob);
        open_ = false;
        if (http_ && send_pending()) receive_answer();
        disconnect();
        return told(failure_);
    }

private:
    http_t* http_ = nullptr;
    std::string resource_;  // "/printers/NAME", where the job is posted
    std::string uri_;       // the printer's URI as the service knows it
    std::string failure_;   // the reason of this job's first failure; "" while all goes well
    std::vector<char> pending_;
    bool open_ = false;
    bool timed_out_ = false;  // the service stayed silent for kSilenceTimeoutS

    // Called by libcups when the service has been silent for the timeout: one silence
    // is enough to give up, so no step waits twice.
    static int on_silence(http_t*, void* self) {
        static_cast<CupsPrinter*>(self)->timed_out_ = true;
        return 0;
    }

    void disconnect() {
        if (http_) httpClose(http_);
        http_ = nullptr;
    }

    void fail(const std::string& message) {
        if (failure_.empty()) failure_ = message;
        disconnect();
    }

    // Words for a request that got no IPP answer, from what the connection saw.
    std::string transport_failure(http_status_t status) const {
        if (timed_out_) return kMsgSilent;
        switch (status) {
            case HTTP_STATUS_UNAUTHORIZED:
            case HTTP_STATUS_FORBIDDEN:
            case HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED: return kMsgNotAllowed;
            case HTTP_STATUS_NOT_FOUND: return no_such_printer(resource_.substr(resource_.rfind('/') + 1));
            case HTTP_STATUS_REQUEST_TOO_LARGE: return kMsgTooLarge;
            case HTTP_STATUS_SERVICE_UNAVAILABLE:  // libcups could not connect again
                return kMsgNotRunning;
            case HTTP_STATUS_OK:
            case HTTP_STATUS_CONTINUE:
            case HTTP_STATUS_ERROR: return kMsgLost;
            default: return kMsgRefused;
        }
    }

    // Words for an IPP answer that refuses.
    std::string refusal(ipp_status_t status) const {
        switch (status) {
            case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS: return kMsgNotAccepting;
            case IPP_STATUS_ERROR_NOT_FOUND: return no_such_printer(resource_.substr(resource_.rfind('/') + 1));
            case IPP_STATUS_ERROR_FORBIDDEN:
            case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
            case IPP_STATUS_ERROR_NOT_AUTHORIZED:
            case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return kMsgNotAllowed;
            case IPP_STATUS_ERROR_REQUEST_ENTITY: return kMsgTooLarge;
            case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED: return kMsgNotRaw;
            case IPP_STATUS_ERROR_BUSY:
            case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
            case IPP_STATUS_ERROR_TOO_MANY_JOBS: return kMsgBusy;
            default: return kMsgRefused;
        }
    }

    // Connects, finds the destination, checks that it takes jobs and opens the Print-Job
    // request. False with failure_ set when the job cannot be sent.
    bool start() {
        // Forget the server libcups found for an earlier job, so CUPS_SERVER and the
        // client configuration are read again for this one.
        cupsSetServer(nullptr);
        cupsSetPasswordCB2(no_password, nullptr);
        timed_out_ = false;

        http_ =
            httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
        if (!http_) {
            failure_ = kMsgNotRunning;
            return false;
        }
        httpSetTimeout(http_, kSilenceTimeoutS, on_silence, this);

        std::string dest = chosen_destination();
        if (dest.empty()) {
            // Asked on this connection, so a silent service costs one timeout and libcups
            // never falls back to a connection of its own.
            const std::string server_default = ask_server_default(http_);
            if (server_default.empty()) {
                ipp_status_t why = cupsLastError();
                if (why == IPP_STATUS_ERROR_NOT_FOUND || why <= IPP_STATUS_OK_CONFLICTING)
                    failure_ = kMsgNoDefault;
                else
                    failure_ = transport_failure(httpGetStatus(http_));
                return false;
            }
            dest = server_default;
        }
        std::string queue = queue_of(dest);
        resource_ = "/printers/" + queue;
        if (!usable_queue_name(queue)) {
            failure_ = no_such_printer(queue);
            return false;
        }
        char uri[1024];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                         queue.c_str());
        uri_ = uri;

        if (!check_accepting()) return false;
        return open_print_job();
    }

    // Asks whether the queue takes jobs before any byte is sent: the service answers a
    // Print-Job only after the whole chapter has arrived.
    bool check_accepting() {
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "printer-is-accepting-jobs");
        ipp_t* response = cupsDoRequest(http_, request, resource_.c_str());  // frees request
        if (!response) {
            failure_ = transport_failure(httpGetStatus(http_));
            return false;
        }
        ipp_status_t status = ippGetStatusCode(response);
        ipp_attribute_t* accepting = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        bool refuses = accepting && !ippGetBoolean(accepting, 0);
        ippDelete(response);
        if (status > IPP_STATUS_OK_CONFLICTING) {
            failure_ = refusal(status);
            return false;
        }
        if (refuses) {
            failure_ = kMsgNotAccepting;
            return false;
        }
        return true;
    }

    bool open_print_job() {
        ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kJobName);
        // Raw: the queue's filters leave the bytes as they are, line ends included.
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, kRawFormat);
        // The length is unknown until the chapter has been read: the body goes chunked.
        http_status_t status =
            cupsSendRequest(http_, request, resource_.c_str(), static_cast<size_t>(CUPS_LENGTH_VARIABLE));
        ippDelete(request);
        if (status != HTTP_STATUS_CONTINUE) {
            failure_ = transport_failure(status);
            return false;
        }
        return true;
    }

    bool send_pending() {
        if (pending_.empty()) return true;
        bool sent = send(pending_.data(), pending_.size());
        pending_.clear();
        return sent;
    }

    // Hands bytes to the connection. False (and the job failed) when the service stopped
    // taking them.
    bool send(const char* bytes, size_t n) {
        http_status_t status = cupsWriteRequestData(http_, bytes, n);
        if (status == HTTP_STATUS_CONTINUE) return true;
        // An answer before the end of the body is a refusal; a 200 here carries the IPP
        // reason, which receive_answer reads.
        if (status == HTTP_STATUS_OK) {
            receive_answer();
            if (failure_.empty()) fail(kMsgRefused);
        } else {
            fail(transport_failure(status));
        }
        return false;
    }

    // The job counts as accepted only when the service said so and gave it a number.
    void receive_answer() {
        ipp_t* response = cupsGetResponse(http_, resource_.c_str());
        if (!response) {
            fail(transport_failure(httpGetStatus(http_)));
            return;
        }
        ipp_status_t status = ippGetStatusCode(response);
        ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
        int job_id = id ? ippGetInteger(id, 0) : 0;
        ippDelete(response);
        if (status > IPP_STATUS_OK_CONFLICTING)
            fail(refusal(status));
        else if (job_id <= 0)
            fail(kMsgRefused);
    }
};

}  // namespace

std::unique_ptr<Printer> make_cups_printer() { return std::make_unique<CupsPrinter>(); }

}  // namespace platform
