// The HTTP client: the worker thread and its transfers over one easy handle.

#include "http/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/context.h"

namespace http {

namespace {

// libcurl is loaded at the first context, not linked: its TLS, Kerberos and
// LDAP libraries (some 25) would otherwise be mapped and bound at every start
// of the program, and each symbol lookup of a library loaded later (the VDB
// writer's) would search them too.
struct Curl_Api {
    CURLcode (*global_init)(long flags) = nullptr;
    CURL* (*easy_init)() = nullptr;
    // Variadic as in libcurl, so nothing converts the arguments: callers must pass exactly the
    // long, curl_off_t or pointer that an option expects, hence the 1L constants and the casts.
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...) = nullptr;
    CURLcode (*easy_perform)(CURL* curl) = nullptr;
    CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode code) = nullptr;
    void (*easy_cleanup)(CURL* curl) = nullptr;
    curl_slist* (*slist_append)(curl_slist* list, const char* text) = nullptr;
    void (*slist_free_all)(curl_slist* list) = nullptr;
    bool ready = false; // every entry found and curl_global_init done
    std::string error;  // why not, when not
};

// The library's soname, the same for every libcurl since 7.16.
constexpr const char* CURL_LIBRARY = "libcurl.so.4";

// Fn is deduced from the member passed as `out`, so the cast follows the declared signature. Only
// the first missing name is kept in `error`.
template <typename Fn>
bool find_entry(void* library, const char* name, Fn*& out, std::string& error) {
    out = reinterpret_cast<Fn*>(dlsym(library, name));
    if (!out && error.empty()) error = std::string(CURL_LIBRARY) + " has no " + name;
    return out != nullptr;
}

// The static is initialised once, even with several threads calling. The library is never closed,
// so the pointers stay valid until the program ends; on failure `ready` stays false and `error`
// holds the reason.
const Curl_Api& curl_api() {
    static const Curl_Api api = [] {
        Curl_Api a;
        // RTLD_NOW makes unresolved symbols fail here and not in the middle of a transfer;
        // RTLD_LOCAL keeps the library's symbols out of later libraries' lookups.
        void* library = dlopen(CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // dlerror may return null, which must not reach the std::string.
            const char* why = dlerror();
            a.error = why ? why : std::string(CURL_LIBRARY) + " cannot be loaded";
            return a;
        }
        bool found = find_entry(library, "curl_global_init", a.global_init, a.error);
        // The call stands left of && so that it runs even after an earlier miss, and each pointer
        // is looked up.
        found = find_entry(library, "curl_easy_init", a.easy_init, a.error) && found;
        found = find_entry(library, "curl_easy_setopt", a.easy_setopt, a.error) && found;
        found = find_entry(library, "curl_easy_perform", a.easy_perform, a.error) && found;
        found = find_entry(library, "curl_easy_getinfo", a.easy_getinfo, a.error) && found;
        found = find_entry(library, "curl_easy_strerror", a.easy_strerror, a.error) && found;
        found = find_entry(library, "curl_easy_cleanup", a.easy_cleanup, a.error) && found;
        found = find_entry(library, "curl_slist_append", a.slist_append, a.error) && found;
        found = find_entry(library, "curl_slist_free_all", a.slist_free_all, a.error) && found;
        if (!found) return a;
        // Has to succeed before the first easy handle is made; new_context checks `ready` before
        // it calls easy_init.
        if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            a.error = "curl_global_init failed";
            return a;
        }
        a.ready = true;
        return a;
    }();
    return api;
}

// Appends the body's bytes; a body that would pass the size limit stops
// the transfer (an answer other than the byte count aborts it).
size_t data_callback(char* bytes, size_t size, size_t count, void* user) {
    auto* context = static_cast<Context*>(user);
    const size_t n = size * count;
    // A negative limit counts as 0, which would otherwise become a huge size_t.
    const size_t limit = size_t(std::max<int64_t>(0, context->options.max_response_bytes));
    // Compares with the room left, so the sum cannot overflow. With a limit of 100 and 90 bytes
    // held, a chunk of 20 exceeds the 10 left and is refused whole.
    if (context->buffer.size() > limit || n > limit - context->buffer.size()) {
        // libcurl reports the abort only as a write error; this flag lets perform tell it from
        // other failures.
        context->too_large = true;
        return 0;
    }
    context->buffer.append(bytes, n);
    return n;
}

// Called by libcurl during a transfer; a non-zero answer aborts it, so
// destroying the context never waits for a slow server.
int progress_callback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Context*>(user)->stop.load() ? 1 : 0;
}

// Takes the mutex itself, so the caller must not hold it; handle_request unlocks before it calls
// perform.
void push_event(Context* context, Event event) {
    std::lock_guard lock(context->mutex);
    context->events.push_back(std::move(event));
}

// Joins the cookies known to the handle, one per line. The engine keeps them between transfers, so
// cookies from earlier responses can appear too. libcurl hands over ownership of the list, so it
// is freed here; freeing a null list does nothing.
std::string cookie_text(CURL* curl) {
    const Curl_Api& api = curl_api();
    curl_slist* list = nullptr;
    std::string text;
    if (api.easy_getinfo(curl, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist* e = list; e; e = e->next) {
            if (!text.empty()) text += '\n';
            text += e->data;
        }
    }
    api.slist_free_all(list);
    return text;
}

// Runs one transfer on the worker thread and blocks until it ends, then pushes exactly one event
// carrying the request's udata. The handle is reused and remembers its options, so whatever varies
// by request must be set or cleared on each call.
void perform(Context* context, const Request& request) {
    const Curl_Api& api = curl_api();
    CURL* curl = context->curl;
    if (!curl) {
        Event event;
        event.udata = request.udata;
        event.kind = Event_Kind::Error;
        event.error.error = Error::Unknown;
        push_event(context, std::move(event));
        return;
    }
    api.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Null removes the cookie header left by the previous request.
    api.easy_setopt(curl, CURLOPT_COOKIE, request.cookies.empty() ? nullptr : request.cookies.c_str());
    // A request with a body is sent as POST whatever its method says.
    if (request.method == Method::Post || !request.data.empty()) {
        api.easy_setopt(curl, CURLOPT_POST, 1L);
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes; otherwise
        // libcurl would measure the body with strlen and stop at a zero byte.
        api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.data.size()));
        api.easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.data.c_str());
    } else {
        // Switches the handle back after an earlier POST.
        api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_slist* headers = nullptr;
    // slist_append copies the text, so the temporary string may die at once.
    for (const auto& [key, value] : request.headers)
        headers = api.slist_append(headers, (key + ": " + value).c_str());
    api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    context->too_large = false;
    CURLcode result = api.easy_perform(curl);
    Event event;
    event.udata = request.udata;
    // A declared length past the limit is refused before the body comes
    // (CURLE_FILESIZE_EXCEEDED); an undeclared one once the body reaches it.
    const bool too_large = context->too_large || result == CURLE_FILESIZE_EXCEEDED;
    if (result != CURLE_OK) {
        event.kind = Event_Kind::Error;
        // Size is tested first, since a body stopped by data_callback ends in a write error that
        // would otherwise map to Unknown.
        event.error.error = too_large                               ? Error::Too_Large
                            : result == CURLE_OPERATION_TIMEDOUT ? Error::Timeout
                                                                  : Error::Unknown;
        if (too_large)
            LOG_WARN("HTTP response from %s refused: it is larger than %lld bytes", request.url.c_str(),
                     (long long)context->options.max_response_bytes);
        else LOG_DEBUG("HTTP request to %s failed: %s", request.url.c_str(), api.easy_strerror(result));
    } else {
        // Any completed exchange is a response, an HTTP status such as 404 included; callers have
        // to look at the code.
        event.kind = Event_Kind::Response;
        long code = 0;
        api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        event.response.code = code;
        // The pointer belongs to the handle and is null when the server sent no type, so the text
        // is copied while it is valid.
        const char* content_type = nullptr;
        api.easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);
        if (content_type) event.response.content_type = content_type;
        event.response.data = context->buffer;
        event.response.cookies = cookie_text(curl);
    }
    // Swapping frees the memory, which clear() need not do. It runs after failures too, so a
    // partial body never leads the next response.
    std::string().swap(context->buffer);
    // libcurl keeps the list's address, not a copy, so the handle must let go of it before it is
    // freed.
    api.easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    api.slist_free_all(headers);
    push_event(context, std::move(event));
}

// The worker's loop: waits for requests, takes them as a batch and performs them in order. The
// mutex is held for the stop and queue checks but not during transfers, so push_request and
// poll_event do not wait for the network.
void handle_request(Context* context) {
    std::unique_lock lock(context->mutex);
    while (!context->stop) {
        if (context->requests.empty()) {
            // The loop tests its conditions again after each wake, so a timeout or a spurious wake
            // does no harm.
            context->wake.wait_for(lock, std::chrono::milliseconds(30));
            continue;
        }
        std::deque<Request> batch;
        batch.swap(context->requests);
        lock.unlock();
        for (const Request& request : batch) {
            // Requests left in the batch at a stop are dropped without an event.
            if (context->stop) break;
            perform(context, request);
        }
        lock.lock();
    }
}

} // namespace

// Sets up the handle fully before the worker starts. From then on the worker alone uses it, until
// destroy_context has joined the thread.
Context* new_context(std::string_view user_agent, const Context_Options& options) {
    const Curl_Api& api = curl_api();
    CURL* curl = api.ready ? api.easy_init() : nullptr;
    auto* context = new Context;
    context->curl = curl;
    context->options = options;
    if (!curl) {
        // Every request of this context fails; nothing else of the program needs HTTP.
        LOG_ERROR("HTTP requests are not available: %s", api.ready ? "curl_easy_init failed" : api.error.c_str());
        // The worker runs even without a handle, so perform can answer each request with an Error
        // event.
        context->thread = std::thread(handle_request, context);
        return context;
    }
    // A string_view need not end in a zero byte, which the C interface requires; libcurl keeps its
    // own copy.
    std::string agent(user_agent);
    api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, data_callback);
    api.easy_setopt(curl, CURLOPT_WRITEDATA, context);
    api.easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https"); // never downgraded by a redirect
    api.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.connect_timeout_ms));
    api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(options.transfer_timeout_ms));
    // Acts on a declared length; data_callback applies the same limit to the bytes that arrive.
    api.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.max_response_bytes));
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // time limits without signals: we are on a thread
    // Progress is off by default, and progress_callback would never be called without this.
    api.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress_callback);
    api.easy_setopt(curl, CURLOPT_XFERINFODATA, context);
    api.easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // the cookie engine, for the response's cookie list
    context->thread = std::thread(handle_request, context);
    return context;
}

// Returns without waiting for the transfer; the outcome comes later through poll_event. The query
// is folded into the copy's URL, as perform reads only the URL.
void push_request(Context* context, const Request& request) {
    Request copy = request;
    copy.url = build_url(request.url, request.query);
    copy.query.clear();
    {
        std::lock_guard lock(context->mutex);
        context->requests.push_back(std::move(copy));
    }
    // Notified after the lock is released, so the worker does not wake just to block on the mutex.
    context->wake.notify_one();
}

// Never waits for an event: gives out the oldest one, or returns false and leaves `out` untouched.
bool poll_event(Context* context, Event& out) {
    std::lock_guard lock(context->mutex);
    if (context->events.empty()) return false;
    out = std::move(context->events.front());
    context->events.pop_front();
    return true;
}

// Clears the response's texts only; udata, kind and status code stay readable.
void delete_event(Event& event) {
    event.response.content_type.clear();
    event.response.data.clear();
    event.response.cookies.clear();
}

// The order matters: set stop, wake and join the worker, and only then release the handle and
// context it was using. A running transfer ends through progress_callback. Events not yet polled
// are lost, and null is accepted.
void destroy_context(Context* context) {
    if (!context) return;
    {
        std::lock_guard lock(context->mutex);
        context->stop = true;
    }
    context->wake.notify_one();
    if (context->thread.joinable()) context->thread.join();
    if (context->curl) curl_api().easy_cleanup(context->curl);
    for (Event& e : context->events) delete_event(e);
    delete context;
}

std::string uri_encode(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (char ch : text) {
        // char may be signed, and a negative value would index outside the hex table. A space
        // becomes %20 and the two UTF-8 bytes C3 A9 become %c3%a9.
        uint8_t c = uint8_t(ch);
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Keys come out in the map's sorted order: a=1 and b="x y" append ?a=1&b=x%20y. An empty query
// leaves the URL as it is.
std::string build_url(std::string_view url, const std::map<std::string, std::string>& query) {
    std::string out(url);
    const char* separator = "?";
    for (const auto& [key, value] : query) {
        out += separator;
        out += uri_encode(key);
        out += '=';
        out += uri_encode(value);
        separator = "&";
    }
    return out;
}

// Returns an empty string when the environment variable is unset, empty or not an https address;
// push_tutorial_list_request then sends nothing.
std::string tutorial_list_url() {
    const char* endpoint = std::getenv("MIREVALE_TUTORIAL_ENDPOINT");
    if (!endpoint || !*endpoint) return {};
    std::string url = endpoint;
    // A URL's scheme has no case.
    std::string scheme = url.substr(0, 8);
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (scheme != "https://" || url.size() == scheme.size()) {
        // Warns once per run however often this is called; exchange lets only one thread see
        // false.
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            LOG_WARN("The tutorial list endpoint \"%s\" is not an https address; no tutorial list is asked for",
                     url.c_str());
        return {};
    }
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url + TUTORIAL_LIST_PATH;
}

// False means nothing was queued, so no event will come for this udata.
bool push_tutorial_list_request(Context* context, void* udata, std::string_view url) {
    if (url.empty()) return false;
    Request request;
    request.udata = udata;
    request.url = std::string(url);
    push_request(context, request);
    return true;
}

// Returns false and leaves `out` alone unless the text is a JSON array. Unusable items are
// skipped, so true can come with an empty list.
bool parse_tutorial_list(std::string_view text, std::vector<Tutorial>& out) {
    // The last argument turns exceptions off; bad input gives a discarded value instead.
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) return false;
    std::vector<Tutorial> list;
    for (const nlohmann::json& item : doc) {
        if (!item.is_object()) continue;
        // The pointer refers into `doc`, so the texts are copied into the list before `doc` goes
        // away.
        auto text_of = [&](const char* key) -> const std::string* {
            auto it = item.find(key);
            return it != item.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
        };
        const std::string* name = text_of("name");
        const std::string* url = text_of("url");
        // Name and URL are required; a missing description becomes an empty one.
        if (!name || !url) continue;
        const std::string* desc = text_of("desc");
        list.push_back({*name, desc ? *desc : std::string(), *url});
    }
    out = std::move(list);
    return true;
}

} // namespace http
