// The HTTP client against a small server on 127.0.0.1 that the test runs on
// a thread of its own.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "http/http.h"
#include "platform/platform.h"

namespace {

using namespace std::chrono_literals;

// Answers by path: /ok/<x> 200 with "body <x>", /status/<n> that status,
// /redirect-http a redirect to http, /stall never answers (until stopped),
// /bytes/<n> a body of n bytes, /declared/<n> a header claiming n bytes and
// a short body, /endless a body without a length that never ends (until
// the client stops reading or the server stops).
struct Test_Server {
    int listener = -1;
    int port = 0;
    // Atomic because wait_readable and the /endless loop read it without the mutex. It is still
    // set under the mutex, for the sake of the /stall worker that waits on `changed`.
    std::atomic<bool> stop{false};
    std::thread thread;
    // Touched by run() alone, which both fills and joins it on the accepting thread, so it needs
    // no lock.
    std::vector<std::thread> workers;
    // Guards `requests`, and pairs with `changed` so that neither a new request nor a stop can
    // slip past a waiter.
    std::mutex mutex;
    std::condition_variable changed;    // a request arrived, or the server stops
    std::vector<std::string> requests; // each request's head and body, in arrival order

    // The address leaves the port at 0, so the kernel picks a free one and getsockname reads it
    // back into `port`. The socket is already listening before the thread starts, so a client may
    // connect as soon as the constructor returns, even if run() has not yet reached accept.
    Test_Server() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(listen(listener, 16), 0);
        socklen_t len = sizeof addr;
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        thread = std::thread([this] { run(); });
    }
    // Shutdown goes in order: set `stop`, wake the waiters, join the accepting thread, close the
    // listener. run() joins its workers before it returns, so after the join no thread uses the
    // listener, the mutex or `requests`.
    ~Test_Server() {
        {
            // A /stall worker tests `stop` under this mutex. Setting it without the lock could
            // fall between that test and the wait, and the notification would be lost.
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        thread.join();
        close(listener);
    }
    std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port) + std::string(path); }
    // Returns a copy, so the caller can inspect it while workers go on appending.
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex);
        return requests;
    }
    // Waits until `count` requests have arrived, at most `bound`.
    bool wait_seen(size_t count, std::chrono::milliseconds bound) {
        // The count covers the server's whole life, since nothing is removed from `requests`. The
        // result is that of the condition, so false means the bound passed first.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, [&] { return requests.size() >= count; });
    }

    // Waits in slices of 20 ms so that a thread blocked on a quiet socket notices `stop` soon.
    // False means the server is stopping. A peer that hung up also counts as readable, and the
    // read that follows then returns 0.
    bool wait_readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!stop)
            if (poll(&p, 1, 20) > 0) return true;
        return false;
    }
    void run() {
        while (wait_readable(listener)) {
            int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // One thread a connection, so a stalled answer blocks no other.
            workers.emplace_back([this, client] {
                serve(client);
                close(client);
            });
        }
        // Reached once `stop` is set. The workers see the same flag, in wait_readable, in the
        // /endless loop or through `changed`, so these joins come to an end.
        for (std::thread& w : workers) w.join();
    }
    // Handles one request per connection: reads the head up to the blank line, then as much body
    // as Content-Length names, records the whole, and answers by path. A peer that closes early,
    // or a server that stops, ends it with nothing recorded.
    void serve(int client) {
        std::string in;
        char buf[4096];
        size_t head_end;
        // The head may arrive in several pieces, so the search runs again over all bytes received
        // so far. One read may also bring in part of the body, which stays in `in`.
        while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
            if (!wait_readable(client)) return;
            ssize_t n = read(client, buf, sizeof buf);
            if (n <= 0) return;
            in.append(buf, size_t(n));
        }
        size_t length = 0;
        // 16 is the length of "Content-Length: ", so the number starts right behind it. A request
        // without the header, such as a GET, keeps length 0 and needs no further read.
        if (size_t at = in.find("Content-Length: "); at != std::string::npos) length = std::stoul(in.substr(at + 16));
        // The 4 counts the blank line's "\r\n\r\n". With a head_end of 100 and a 3-byte body,
        // reading goes on until 107 bytes are there.
        while (in.size() < head_end + 4 + length) {
            if (!wait_readable(client)) return;
            ssize_t n = read(client, buf, sizeof buf);
            if (n <= 0) return;
            in.append(buf, size_t(n));
        }
        {
            // Recorded before the answer goes out, so a test that holds a response can rely on
            // seen() containing its request.
            std::lock_guard lock(mutex);
            requests.push_back(in);
        }
        changed.notify_all();
        // Takes what stands between the first two spaces: "GET /ok/1 HTTP/1.1" gives "/ok/1". A
        // query string stays part of the path, which is how /ok/ echoes it in the body.
        std::string path = in.substr(in.find(' ') + 1);
        path = path.substr(0, path.find(' '));
        std::string response;
        if (path.starts_with("/ok/")) {
            std::string body = "body " + path.substr(4);
            response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nSet-Cookie: session=abc; Path=/\r\n"
                       "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        } else if (path.starts_with("/status/")) {
            response = "HTTP/1.1 " + path.substr(8) + " Whatever\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else if (path == "/meta/mirevale/tutorial_videos.json") {
            std::string body = R"([{"name":"Fire","desc":"Basics","url":"https://v/1"}])";
            response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        } else if (path == "/redirect-http") {
            response = "HTTP/1.1 302 Found\r\nLocation: " + url("/ok/redirected") +
                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else if (path.starts_with("/bytes/")) {
            const std::string body(std::stoul(path.substr(7)), 'x');
            response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body;
        } else if (path.starts_with("/declared/")) {
            // Sends four bytes whatever length it claims, then the connection closes. A client
            // must therefore refuse the response by its header, as a huge body never comes.
            response = "HTTP/1.1 200 OK\r\nContent-Length: " + path.substr(10) + "\r\nConnection: close\r\n\r\nxxxx";
        } else if (path == "/endless") {
            // With no Content-Length and "Connection: close", the body lasts until the connection
            // ends, so the client can learn its size only by counting.
            const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
            const std::string piece(65536, 'x');
            // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it
            // SIGPIPE would end the whole test process when the client hangs up.
            bool open = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            while (open && !stop) open = ::send(client, piece.data(), piece.size(), MSG_NOSIGNAL) > 0;
            return;
        } else if (path == "/stall") {
            // The wait releases the mutex, so other workers can still record requests. Their
            // notifications wake this one too, and the condition sends it back to waiting until
            // the server stops.
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stop.load(); });
            return;
        }
        // The result is dropped because the client may already have hung up. A path that matched
        // no branch has an empty response, so its connection closes without an answer.
        ssize_t written = ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
        (void)written;
    }
};

// Polls until `count` events have come or the limit passes, sleeping 5 ms whenever there is none.
// It can return fewer than asked for, so callers assert the size before they index the result.
std::vector<http::Event> wait_events(http::Context* c, size_t count, std::chrono::milliseconds limit = 10s) {
    std::vector<http::Event> events;
    auto end = std::chrono::steady_clock::now() + limit;
    while (events.size() < count && std::chrono::steady_clock::now() < end) {
        http::Event e;
        if (http::poll_event(c, e)) events.push_back(std::move(e));
        else std::this_thread::sleep_for(5ms);
    }
    return events;
}

// Makes a recognisable udata value out of a number. The tests compare it with what the event
// carries back and never dereference it.
void* tag(intptr_t n) { return reinterpret_cast<void*>(n); }

TEST(Http, UriEncode) {
    const std::pair<const char*, const char*> cases[] = {
        {"a b", "a%20b"},
        {"\xC3\xA9", "%c3%a9"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"/?&=+#%", "%2f%3f%26%3d%2b%23%25"},
        {"", ""},
    };
    // Encoding works byte by byte with lower-case hex digits, so the two-byte "\xC3\xA9" becomes
    // two escapes. Letters, digits and "-._~" pass unchanged.
    for (auto [in, out] : cases) EXPECT_EQ(http::uri_encode(in), out) << in;
    EXPECT_EQ(http::build_url("http://h/p", {{"a b", "\xC3\xA9"}}), "http://h/p?a%20b=%c3%a9");
    // The "&" between pairs stays literal while the one inside a value becomes %26. Otherwise
    // "2&3" would end y's value at 2.
    EXPECT_EQ(http::build_url("http://h/p", {{"x", "1"}, {"y", "2&3"}}), "http://h/p?x=1&y=2%263");
    EXPECT_EQ(http::build_url("http://h/p", {}), "http://h/p");
}

// Pushes three requests to one context and gives only the second a query, a header and a cookie.
// The first and third thus show the plain form around it, and the tags tie each event to its
// request.
TEST(Http, RequestsRunInPushOrderWithTheirQueryHeadersAndCookies) {
    Test_Server server;
    http::Context* c = http::new_context("Mozilla/5.0");
    http::Event none;
    EXPECT_FALSE(http::poll_event(c, none)); // nothing yet, and no waiting
    for (int i = 1; i <= 3; i++) {
        http::Request r;
        r.udata = tag(i);
        r.url = server.url("/ok/" + std::to_string(i));
        if (i == 2) {
            r.query = {{"a b", "\xC3\xA9"}};
            r.headers = {{"X-Test", "two"}};
            r.cookies = "k=v";
        }
        http::push_request(c, r);
    }
    std::vector<http::Event> events = wait_events(c, 3);
    ASSERT_EQ(events.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(events[i].udata, tag(i + 1));
        ASSERT_EQ(events[i].kind, http::Event_Kind::Response);
        EXPECT_EQ(events[i].response.code, 200);
        // i == 1 is the second request. The server echoes the path it received, so the body also
        // proves how the query was encoded on the wire.
        EXPECT_EQ(events[i].response.data, "body " + std::to_string(i + 1) + (i == 1 ? "?a%20b=%c3%a9" : ""));
        EXPECT_EQ(events[i].response.content_type, "application/json");
        // libcurl lists cookies as tab-separated lines in the Netscape format, hence the tab
        // between name and value.
        EXPECT_NE(events[i].response.cookies.find("session\tabc"), std::string::npos);
    }
    // All three responses are in, and the server records before it answers, so no further waiting
    // is needed here.
    std::vector<std::string> seen = server.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].starts_with("GET /ok/1 HTTP/1.1\r\n"));
    EXPECT_TRUE(seen[1].starts_with("GET /ok/2?a%20b=%c3%a9 HTTP/1.1\r\n"));
    EXPECT_NE(seen[1].find("X-Test: two\r\n"), std::string::npos);
    EXPECT_NE(seen[1].find("Cookie: session=abc; k=v\r\n"), std::string::npos) << seen[1]; // with the engine's cookie
    EXPECT_NE(seen[0].find("User-Agent: Mozilla/5.0\r\n"), std::string::npos);
    http::destroy_context(c);
}

// Where libcurl cannot be loaded (here a library of its name without its
// entry points comes first on the library path of a child run of this
// case) the client still starts, and every request ends in an error event
// without reaching the server.
TEST(Http, WithoutLibcurlEveryRequestEndsInAnError) {
    // The dynamic loader takes LD_LIBRARY_PATH from the environment a process starts with, so the
    // case runs this same test program again. The variable tells the child to do the checks; the
    // parent only launches it and judges the outcome.
    if (std::getenv("MV_HTTP_WITHOUT_CURL_CHILD")) {
        Test_Server server;
        http::Context* c = http::new_context("Mozilla/5.0");
        for (int i = 1; i <= 2; i++) {
            http::Request r;
            r.udata = tag(i);
            r.url = server.url("/ok/" + std::to_string(i));
            http::push_request(c, r);
        }
        std::vector<http::Event> events = wait_events(c, 2);
        ASSERT_EQ(events.size(), 2u);
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(events[i].udata, tag(i + 1));
            EXPECT_EQ(events[i].kind, http::Event_Kind::Error);
            EXPECT_EQ(events[i].error.error, http::Error::Unknown);
        }
        EXPECT_TRUE(server.seen().empty());
        http::destroy_context(c);
        // Without this return the child would go on to start a child of its own.
        return;
    }
    // env sets the two variables and then executes the test program. The link is resolved here, in
    // the parent, because "/proc/self/exe" opened by env would name env itself. The filter must
    // match this test's suite and name, so renaming the test means changing it as well.
    const std::vector<std::string> argv{"/usr/bin/env", "LD_LIBRARY_PATH=" MV_STAND_IN_CURL_DIR,
                                        "MV_HTTP_WITHOUT_CURL_CHILD=1", std::filesystem::read_symlink("/proc/self/exe"),
                                        "--gtest_filter=Http.WithoutLibcurlEveryRequestEndsInAnError"};
    int code = -1;
    std::string out;
    ASSERT_EQ(platform::run_process(argv, 30'000, &code, &out), platform::Wait_Result::Exited) << out;
    EXPECT_EQ(code, 0) << out;
    // A filter that matches nothing can also exit with 0, so the summary line is what proves that
    // the case really ran.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// The three requests share a context and follow one another, so a method or body left over from
// one would show up in the next.
TEST(Http, PostAndStatus) {
    Test_Server server;
    http::Context* c = http::new_context("Mozilla/5.0");
    http::Request post;
    post.method = http::Method::Post;
    post.url = server.url("/ok/post");
    http::push_request(c, post);
    http::Request body;
    body.url = server.url("/ok/body");
    // The explicit length keeps the bytes after the NUL; built from the bare literal, the string
    // would end at "a".
    body.data = std::string("a\0b", 3);
    http::push_request(c, body);
    http::Request missing;
    missing.url = server.url("/status/404");
    http::push_request(c, missing);
    std::vector<http::Event> events = wait_events(c, 3);
    ASSERT_EQ(events.size(), 3u);
    std::vector<std::string> seen = server.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].starts_with("POST /ok/post "));   // an empty body still posts
    EXPECT_TRUE(seen[1].starts_with("POST /ok/body "));   // a body means POST
    // 7 bytes: the 4 of the blank line and the 3 of the body. This shows that the NUL reached the
    // server and that nothing followed the body.
    EXPECT_TRUE(seen[1].ends_with(std::string("\r\n\r\na\0b", 7)));
    EXPECT_TRUE(seen[2].starts_with("GET /status/404 ")); // the handle went back to GET
    ASSERT_EQ(events[2].kind, http::Event_Kind::Response);
    // An HTTP error status is still an answer, so it arrives as a Response with its code and not
    // as an Error event.
    EXPECT_EQ(events[2].response.code, 404);
    http::destroy_context(c);
}

// Two different failures come before a good request on the same context, to show that a failed
// transfer neither blocks the queue nor spoils the next transfer.
TEST(Http, FailedTransferThenASuccessfulOne) {
    Test_Server server;
    // A port nobody listens on: bind one, then close it.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 again lets the kernel choose. After the close, a connection to that port on the
    // loopback address is refused at once, so the first request needs no time-out to fail.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    int closed_port = ntohs(addr.sin_port);
    close(s);

    http::Context* c = http::new_context("Mozilla/5.0");
    http::Request refused;
    refused.udata = tag(1);
    refused.url = "http://127.0.0.1:" + std::to_string(closed_port) + "/x";
    http::push_request(c, refused);
    http::Request redirect;
    redirect.udata = tag(2);
    redirect.url = server.url("/redirect-http"); // redirects stay on https
    http::push_request(c, redirect);
    http::Request ok;
    ok.udata = tag(3);
    ok.url = server.url("/ok/second");
    http::push_request(c, ok);
    std::vector<http::Event> events = wait_events(c, 3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, http::Event_Kind::Error);
    EXPECT_EQ(events[0].error.error, http::Error::Unknown);
    EXPECT_EQ(events[1].kind, http::Event_Kind::Error);
    // The two are /redirect-http and /ok/second. The refused request went to another port, and a
    // followed redirect would have added a third, /ok/redirected.
    EXPECT_EQ(server.seen().size(), 2u); // the redirect was not followed
    ASSERT_EQ(events[2].kind, http::Event_Kind::Response);
    EXPECT_EQ(events[2].response.data, "body second");
    http::destroy_context(c);
}

TEST(Http, StalledServerTimesOutAndDestroyDoesNotWait) {
    Test_Server server;
    http::Context_Options options;
    // 300 ms lies well inside the 10 s that wait_events allows, so the context's own limit is what
    // ends the transfer.
    options.transfer_timeout_ms = 300;
    http::Context* c = http::new_context("Mozilla/5.0", options);
    http::Request stall;
    stall.url = server.url("/stall");
    http::push_request(c, stall);
    std::vector<http::Event> events = wait_events(c, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, http::Event_Kind::Error);
    EXPECT_EQ(events[0].error.error, http::Error::Timeout);

    // A context whose transfer limit lies far beyond this test, destroyed
    // mid-transfer: destroying ends the transfer instead of waiting for it.
    http::Context_Options patient;
    // One hour in milliseconds, against the 20 s this test is ready to wait. If the destroy
    // returns in time, the transfer limit cannot be the reason.
    patient.transfer_timeout_ms = 3'600'000;
    http::Context* slow = http::new_context("Mozilla/5.0", patient);
    http::push_request(slow, stall);
    // The count includes the first context's request, so 2 means the new one has arrived.
    // Destroying earlier might catch the context before its transfer had begun and prove nothing.
    ASSERT_TRUE(server.wait_seen(2, 20s)) << "the second request never reached the server";
    // Runs on another thread so that the wait can be bounded. Called directly, a destroy that
    // hangs would hang the test instead of failing it.
    std::future<void> destroyed = std::async(std::launch::async, [slow] { http::destroy_context(slow); });
    const bool returned = destroyed.wait_for(20s) == std::future_status::ready;
    EXPECT_TRUE(returned) << "destroy_context waits for a stalled transfer";
    if (!returned) {
        // Let the stalled answers end so the destroy (and the test) can finish.
        {
            std::lock_guard lock(server.mutex);
            server.stop = true;
        }
        server.changed.notify_all();
    }
    destroyed.wait();
    http::destroy_context(c);
}

// A body is kept up to the context's limit; one past it, declared or not
// (a server that never stops sending), is refused with Too_Large without
// keeping it, and the context goes on with the next request.
TEST(Http, ResponsesPastTheSizeLimitAreRefused) {
    // Sends five requests through one context, from exactly the limit to a body without end, and
    // closes with a small one that must still succeed.
    Test_Server server;
    const int64_t limit = http::MAX_RESPONSE_BYTES;
    EXPECT_EQ(limit, 1 << 20);
    struct Case {
        std::string path;
        http::Error error; // None: a response with the whole body
        // Read only where `error` is None. For /ok/after it is 10, the length of "body after".
        size_t body_bytes;
    } const cases[] = {
        {"/bytes/" + std::to_string(limit), http::Error::None, size_t(limit)},
        {"/bytes/" + std::to_string(limit + 1), http::Error::Too_Large, 0},
        {"/declared/100000000000", http::Error::Too_Large, 0},
        {"/endless", http::Error::Too_Large, 0},
        {"/ok/after", http::Error::None, 10},
    };
    http::Context* c = http::new_context("Mozilla/5.0");
    for (size_t i = 0; i < std::size(cases); i++) {
        http::Request r;
        // Tags run from 0 here, so the first one is a null pointer; the comparison below works all
        // the same.
        r.udata = tag(intptr_t(i));
        r.url = server.url(cases[i].path);
        http::push_request(c, r);
    }
    std::vector<http::Event> events = wait_events(c, std::size(cases), 30s);
    ASSERT_EQ(events.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(events[i].udata, tag(intptr_t(i)));
        if (cases[i].error == http::Error::None) {
            ASSERT_EQ(events[i].kind, http::Event_Kind::Response);
            EXPECT_EQ(events[i].response.data.size(), cases[i].body_bytes);
        } else {
            ASSERT_EQ(events[i].kind, http::Event_Kind::Error);
            EXPECT_EQ(events[i].error.error, cases[i].error);
        }
    }
    http::destroy_context(c);
}

// Only an https endpoint is asked for the tutorial list; any other scheme
// is refused and no request leaves the program.
TEST(Http, TheTutorialEndpointMustBeHttps) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.org", "https://example.org/meta/mirevale/tutorial_videos.json"},
        {"https://example.org//", "https://example.org/meta/mirevale/tutorial_videos.json"},
        {"HTTPS://Example.org", "HTTPS://Example.org/meta/mirevale/tutorial_videos.json"},
        {"http://127.0.0.1:8080/", ""},
        {"ftp://example.org", ""},
        {"example.org", ""},
        {"https://", ""},
        {"", ""},
    };
    for (auto [endpoint, url] : cases) {
        // The variable changes on every round, so tutorial_list_url must read it on each call; a
        // value remembered from the first call would fail the second kind of row.
        setenv("MIREVALE_TUTORIAL_ENDPOINT", endpoint, 1);
        EXPECT_EQ(http::tutorial_list_url(), url) << endpoint;
    }
    Test_Server server;
    http::Context* c = http::new_context("Mozilla/5.0");
    setenv("MIREVALE_TUTORIAL_ENDPOINT", server.url("").c_str(), 1); // plain http
    // The https rule sits in tutorial_list_url, which returns an empty string for this endpoint,
    // and it is the empty string that the push refuses.
    EXPECT_FALSE(http::push_tutorial_list_request(c, tag(1), http::tutorial_list_url()));
    // Proves an absence without sleeping. Requests run in push order, so had the refused one been
    // queued, its event would come before the probe's and carry tag 1.
    http::Request probe;
    probe.udata = tag(2);
    probe.url = server.url("/ok/probe");
    http::push_request(c, probe);
    std::vector<http::Event> events = wait_events(c, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].udata, tag(2));
    EXPECT_EQ(server.seen().size(), 1u) << "the refused endpoint was asked";
    http::destroy_context(c);
    unsetenv("MIREVALE_TUTORIAL_ENDPOINT");
}

TEST(Http, TutorialList) {
    std::vector<http::Tutorial> list;
    // Of the four elements two are kept: an object without "url" and a bare number are skipped.
    // "Smoke" has no "desc" and gets an empty one.
    ASSERT_TRUE(http::parse_tutorial_list(
        R"([{"name":"Fire","desc":"Basics","url":"https://v/1"},{"name":"No url"},7,{"name":"Smoke","url":"u"}])",
        list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Fire");
    EXPECT_EQ(list[0].desc, "Basics");
    EXPECT_EQ(list[1].desc, "");
    // Text that is not a JSON array is refused, and the size check below shows that the two
    // earlier entries outlive the failed parses.
    for (const char* bad : {"", "{}", "[", "not json"}) EXPECT_FALSE(http::parse_tutorial_list(bad, list)) << bad;
    EXPECT_EQ(list.size(), 2u);

    unsetenv("MIREVALE_TUTORIAL_ENDPOINT");
    EXPECT_EQ(http::tutorial_list_url(), "");
    Test_Server server;
    http::Context* c = http::new_context("Mozilla/5.0");
    EXPECT_FALSE(http::push_tutorial_list_request(c, tag(1), http::tutorial_list_url())); // no endpoint: no request
    // The list as the server sends it (which speaks plain HTTP: an address a
    // configured endpoint cannot give).
    EXPECT_TRUE(http::push_tutorial_list_request(c, tag(2), server.url(http::TUTORIAL_LIST_PATH)));
    // Two pushes but one event: the refused push, tag 1, leaves no event behind.
    std::vector<http::Event> events = wait_events(c, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].udata, tag(2));
    ASSERT_EQ(events[0].kind, http::Event_Kind::Response);
    ASSERT_EQ(events[0].response.code, 200);
    // A successful parse replaces the list instead of adding to it, so the two entries from before
    // give way to the single one the server sent.
    ASSERT_TRUE(http::parse_tutorial_list(events[0].response.data, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].url, "https://v/1");
    EXPECT_EQ(server.seen().size(), 1u);
    http::destroy_context(c);
}

} // namespace
