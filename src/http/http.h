#pragma once
// A small asynchronous HTTP client over libcurl. A context owns one easy
// handle and one worker thread: the caller queues requests, the worker
// performs them one after another and queues one result event per request,
// and the caller polls the events once per frame.
//
// Every transfer has time limits (connecting, and the whole transfer) and a
// size limit on the response body, TLS peers are verified, and redirects
// are followed only to https addresses. Destroying the context stops a
// transfer in progress.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <condition_variable>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace http {

enum class Method { Get = 0, Post = 1 };

struct Request {
    void* udata = nullptr; // the caller's, handed back with the event
    Method method = Method::Get;
    std::string url;
    std::string data;    // the request body; not empty means POST
    std::string cookies; // the Cookie header's text, empty for none
    std::map<std::string, std::string> headers;
    std::map<std::string, std::string> query; // appended to the URL, encoded
};

// Too_Large: the body would have passed the context's `max_response_bytes`
// (the transfer is stopped there and nothing of the body is kept).
enum class Error { None = 0, Unknown = 1, Timeout = 2, Too_Large = 3 };

struct Event_Response {
    int64_t code = 0; // the HTTP status
    std::string content_type; // empty when the server sent none
    std::string data;         // the body bytes
    std::string cookies;      // the handle's cookie list, one entry a line
};

struct Event_Error {
    Error error = Error::None;
};

enum class Event_Kind : uint8_t { Response = 1, Error = 2 };

struct Event {
    Event_Kind kind = Event_Kind::Error;
    void* udata = nullptr;
    Event_Response response; // kind Response
    Event_Error error;       // kind Error
};

// The tutorial list is a few KB; a body past this is refused.
inline constexpr int64_t MAX_RESPONSE_BYTES = int64_t(1) << 20;

struct Context_Options {
    int64_t connect_timeout_ms = 10'000;
    int64_t transfer_timeout_ms = 60'000;
    int64_t max_response_bytes = MAX_RESPONSE_BYTES;
};

struct Context {
    void* curl = nullptr; // the easy handle; the worker's alone
    std::deque<Request> requests;
    std::deque<Event> events; // oldest first
    std::string buffer;       // body of the transfer in progress; the worker's alone
    bool too_large = false;   // the transfer in progress passed the size limit; the worker's alone
    std::mutex mutex;         // guards requests, events and stop
    std::condition_variable wake;
    std::atomic<bool> stop{false}; // set under the mutex; read by the transfer callback too
    std::thread thread;
    Context_Options options;
};

// Creates the easy handle and starts the worker. libcurl is loaded at the
// first call; when it cannot be (or the handle not made), the reason is
// logged and every request of the context ends in an Error event.
Context* new_context(std::string_view user_agent, const Context_Options& options = {});
// Queues a copy of `request` with the query appended to its URL.
void push_request(Context* context, const Request& request);
// Takes the oldest event; false when there is none (never waits).
bool poll_event(Context* context, Event& out);
// Frees an event's texts.
void delete_event(Event& event);
// Stops the worker (a transfer in progress is aborted), joins it and frees
// everything still queued.
void destroy_context(Context* context);

// RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~) are kept; every other
// byte becomes "%" and two lower-case hex digits.
std::string uri_encode(std::string_view text);
// `url` with "?k=v&k=v" of the encoded query pairs.
std::string build_url(std::string_view url, const std::map<std::string, std::string>& query);

// [SECTION] Tutorial list
// The home screen's one request: a JSON array of objects with "name",
// "desc" and "url".

inline constexpr const char* TUTORIAL_LIST_PATH = "/meta/mirevale/tutorial_videos.json";

// The endpoint comes from the environment variable MIREVALE_TUTORIAL_ENDPOINT
// (for example "https://example.org"); empty when it is not set, and then no
// request is made. Only an https endpoint is taken: another one is refused
// (logged once) and gives empty too.
std::string tutorial_list_url();

// Queues the GET of the tutorial list at `url` (the configured endpoint's
// is tutorial_list_url()); false, and no request, for an empty one.
bool push_tutorial_list_request(Context* context, void* udata, std::string_view url);

struct Tutorial {
    std::string name;
    std::string desc;
    std::string url;
};

// Parses the list; false (out untouched) for text that is not a JSON array.
// Entries that are not objects, or lack a text "name" or "url", are skipped.
bool parse_tutorial_list(std::string_view text, std::vector<Tutorial>& out);

} // namespace http
