/*
 * Runs the HTTP client against a local TestServer whose handlers script each answer: progress
 * reports, error statuses, redirects, timeouts, spilling to a temporary file, resumed transfers,
 * SHA-256 fragments and form posts. The fixture shortens the inactivity timeout and retry pauses
 * so that failures arrive quickly. It also clears the shared error state so that LastErrorText()
 * reports only the current test. Fetch wraps TNxHTTP::Download, rewinds the stream it returns and
 * reads it whole. The server records every request, so tests can check how many were made and what
 * Range header each carried.
 */
#include "service/Http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "TestServer.h"
#include "core/ErrorState.h"
#include "service/Sha256.h"
#include "service/SpillStream.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::ServeFile;
using testing::TestConnection;
using testing::TestRequest;
using testing::TestServer;

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short timings keep the failing cases fast: "stall in the middle" pauses 3s and the silent
    // server 5s, both far past 600ms, so the client gives up long before the server would go on.
    TNxHttpTimings timings;
    timings.InactivityTimeout = 600ms;
    timings.RetryPauses = {10ms, 20ms, 40ms};
    SetHttpTimingsForTesting(timings);
    // Errors live in shared state; clearing it keeps a failure text from an earlier test from
    // satisfying the find() checks here.
    ClearError();
  }
  // The timings are process-wide, so a default-constructed value is put back for the tests that
  // follow.
  void TearDown() override { SetHttpTimingsForTesting(TNxHttpTimings()); }

  // The body of a download, or "" with the failure in `error`.
  static std::string Fetch(const std::string& url, std::string* error = nullptr,
                           std::vector<int32_t>* progress = nullptr,
                           TNxDownloadOptions options = {}) {
    auto stream = TNxHTTP::Download(
        url, progress ? [progress](int32_t v) { progress->push_back(v); } : TNxProgressCallback(),
        options);
    // A null stream is the only failure signal; the text then comes from the shared error state.
    if (!stream) {
      if (error) *error = LastErrorText();
      return {};
    }
    // Download leaves the stream at its end, which is checked here before rewinding to read the
    // body.
    EXPECT_EQ(stream->Position(), stream->Size());
    std::string body(static_cast<size_t>(stream->Size()), '\0');
    stream->SetPosition(0);
    stream->ReadBuffer(body.data(), static_cast<int64_t>(body.size()));
    return body;
  }
};

TEST_F(HttpTest, ProgressRisesInThousandthsAndNeverGoesBack) {
  TestServer server([](const TestRequest&, TestConnection& c) {
    c.Head(200, {"Content-Length: 1000"});
    // The cumulative byte counts are 3, 503 and 1000; the pauses make each chunk arrive on its own
    // so it can produce its own report.
    for (size_t chunk : {3, 500, 497}) {
      c.Send(std::string(chunk, 'x'));
      c.Pause(60ms);
    }
  });
  std::vector<int32_t> progress;
  EXPECT_EQ(Fetch(server.Url("/f"), nullptr, &progress), std::string(1000, 'x'));
  // Reports are in thousandths of the Content-Length: 503 bytes of 1000 give 503, and the whole
  // body gives 1000.
  EXPECT_EQ(progress, (std::vector<int32_t>{10, 503, 1000}));

  TNxHTTP http;
  http.Receive(0, 500);  // no length: nothing
  EXPECT_EQ(http.Progress(), 10);
  http.Receive(2000, 1001);  // 500.5 rounds to the even 500
  EXPECT_EQ(http.Progress(), 500);
  http.Receive(2000, 1003);  // 501.5 rounds to 502
  EXPECT_EQ(http.Progress(), 502);
  // 10 of 2000 would be 5 thousandths; a lower count never lowers a value already reported.
  http.Receive(2000, 10);
  EXPECT_EQ(http.Progress(), 502);
}

TEST_F(HttpTest, BodyWithoutLengthCompletesWithoutProgress) {
  TestServer server([](const TestRequest&, TestConnection& c) {
    // Without a Content-Length the end of the body is known only when the connection closes, so no
    // fraction can be reported.
    c.Head(200);
    c.Send("first ");
    c.Pause(30ms);
    c.Send("second");
  });
  std::vector<int32_t> progress;
  EXPECT_EQ(Fetch(server.Url("/f"), nullptr, &progress), "first second");
  EXPECT_TRUE(progress.empty());
}

TEST_F(HttpTest, ErrorStatusesFailAndNameTheUrl) {
  for (int status : {404, 500, 503}) {
    SCOPED_TRACE(status);
    TestServer server([status](const TestRequest&, TestConnection& c) {
      c.Head(status, {"Content-Length: 9", "Content-Type: text/html"});
      c.Send("<h1>x</h1>");
    });
    std::string error;
    EXPECT_EQ(Fetch(server.Url("/missing.pkg"), &error), "");
    EXPECT_NE(error.find(server.Url("/missing.pkg")), std::string::npos) << error;
    EXPECT_NE(error.find("HTTP status " + std::to_string(status)), std::string::npos) << error;
    EXPECT_EQ(server.Requests().size(), 1u);  // an error answer is not retried
  }
  std::string error;
  // No TestServer serves this address, so the failure comes before any status, and it must still
  // name the URL.
  EXPECT_EQ(Fetch("http://127.0.0.1:1/none", &error), "");
  EXPECT_NE(error.find("http://127.0.0.1:1/none"), std::string::npos) << error;
}

TEST_F(HttpTest, RedirectsAreFollowedFiveTimesWithCookies) {
  // /r/N redirects to /r/N-1 and sets a cookie; /r/0 is the file and wants it.
  TestServer server([](const TestRequest& r, TestConnection& c) {
    if (r.Target == "/local") {
      c.Head(302, {"Location: file:///etc/passwd", "Content-Length: 0"});
      return;
    }
    // substr(3) drops the "/r/" prefix, leaving the number of hops still to go.
    const int n = std::stoi(r.Target.substr(3));
    if (n > 0) {
      c.Head(302, {"Location: /r/" + std::to_string(n - 1), "Set-Cookie: hop=" + std::to_string(n),
                   "Content-Length: 5"});
      c.Send("moved");
    } else {
      // Each hop sets the cookie hop to a new value, so the final request should carry only the
      // value set last, by /r/1.
      const std::string body = r.Header("Cookie").empty() ? "no cookie" : r.Header("Cookie");
      c.Head(200, {"Content-Length: " + std::to_string(body.size())});
      c.Send(body);
    }
  });
  // Five hops from /r/5 reach /r/0, the most that are allowed.
  EXPECT_EQ(Fetch(server.Url("/r/5")), "hop=1");
  std::string error;
  // Six hops exceed the limit; the error names the starting URL, not the hop where it stopped.
  EXPECT_EQ(Fetch(server.Url("/r/6"), &error), "");
  EXPECT_NE(error.find("more than 5 redirects"), std::string::npos) << error;
  EXPECT_NE(error.find(server.Url("/r/6")), std::string::npos) << error;
  // A redirect never leaves http and https.
  EXPECT_EQ(Fetch(server.Url("/local"), &error), "");
  EXPECT_NE(error.find(server.Url("/local")), std::string::npos) << error;
}

TEST_F(HttpTest, AnAnswerThatNeverComesTimesOut) {
  TestServer server([](const TestRequest&, TestConnection& c) { c.Pause(5s); });
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_EQ(Fetch(server.Url("/slow"), &error), "");
  EXPECT_NE(error.find("no data arrived"), std::string::npos) << error;
  // The bound is well above the 600ms timeout but below the 5s pause, which shows that the client
  // did not wait for the server.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_EQ(server.Requests().size(), 1u);  // no length known: not resumable
}

TEST_F(HttpTest, LargeBodiesMoveToATemporaryFile) {
  const std::string body = testing::PatternBytes(300 * 1024);
  TestServer server([&](const TestRequest& r, TestConnection& c) { ServeFile(r, c, body); });
  TNxDownloadOptions options;
  // 300 KiB is well past this 64 KiB threshold, so the body must end up in a spill file rather
  // than in memory.
  options.SpillThreshold = 64 * 1024;
  auto stream = TNxHTTP::Download(server.Url("/big"), {}, options);
  ASSERT_TRUE(stream);
  auto* spill = dynamic_cast<TXSpillStream*>(stream.get());
  ASSERT_NE(spill, nullptr);
  ASSERT_TRUE(spill->Spilled());
  const std::string file = spill->FileName();
  EXPECT_TRUE(std::filesystem::exists(file));
  stream->SetPosition(0);
  EXPECT_EQ(Sha256HexOf(*stream), Sha256HexOf(body));
  // Destroying the stream must delete its temporary file.
  stream.reset();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(HttpTest, DownloadToWritesAfterTheTargetsPosition) {
  const std::string body = testing::PatternBytes(5000);
  TestServer server([&](const TestRequest& r, TestConnection& c) { ServeFile(r, c, body); });
  TMemoryStream target;
  // The target already holds 4 bytes; DownloadTo must write after its current position rather than
  // rewind.
  target.WriteBuffer("head", 4);
  ASSERT_TRUE(TNxHTTP::DownloadTo(server.Url("/f"), target));
  EXPECT_EQ(target.ToString(), "head" + body);
}

TEST_F(HttpTest, HttpsServicesHandOutOnlyHttpsUrls) {
  TestServer server([](const TestRequest& r, TestConnection& c) { ServeFile(r, c, "x"); });
  const auto options =
      TNxDownloadOptions::ForService("https://setup.example/cgi/vsetup/vmsetup.php");
  // An https service URL sets RequireHttps; a plain http download URL is then refused before any
  // connection, so the server sees no request.
  EXPECT_TRUE(options.RequireHttps);
  EXPECT_FALSE(TNxDownloadOptions::ForService("http://127.0.0.1/").RequireHttps);
  std::string error;
  EXPECT_EQ(Fetch(server.Url("/setup"), &error, nullptr, options), "");
  EXPECT_NE(error.find(server.Url("/setup")), std::string::npos) << error;
  EXPECT_NE(error.find("only https"), std::string::npos) << error;
  EXPECT_TRUE(server.Requests().empty());
}

// Broken transfers: each case either completes with the exact bytes or fails
// with a message that names the URL.
TEST_F(HttpTest, InterruptedDownloadsResumeOrFailNamingTheUrl) {
  // Two different contents for the same URL, 100000 and 120000 bytes long, let the changed-file
  // cases tell which one ended up in the body.
  const std::string v1 = testing::PatternBytes(100000, 1);
  const std::string v2 = testing::PatternBytes(120000, 2);
  struct Case {
    const char* name;
    // Answers the n-th request (0-based).
    std::function<void(int, const TestRequest&, TestConnection&)> serve;
    std::string expected;             // "" when the download must fail
    std::vector<std::string> ranges;  // the Range header of each request
  };
  // As the case names show, ServeFile's fourth argument turns Range support on or off and the
  // fifth says where the answer is cut, -1 for never. The three RetryPauses set in SetUp go with
  // "cut every time" expecting four requests before it fails.
  const Case cases[] = {
      {"cut after 0 bytes",
       [&](int n, const TestRequest& r, TestConnection& c) {
         // Nothing arrived, so there is no offset to resume from and the second request asks for
         // the whole file again.
         ServeFile(r, c, v1, true, n ? -1 : 0);
       },
       v1,
       {"", ""}},
      {"cut in the middle",
       [&](int n, const TestRequest& r, TestConnection& c) {
         ServeFile(r, c, v1, true, n ? -1 : 40000);
       },
       v1,
       {"", "bytes=40000-"}},
      {"one byte short",
       [&](int n, const TestRequest& r, TestConnection& c) {
         ServeFile(r, c, v1, true, n ? -1 : v1.size() - 1);
       },
       v1,
       {"", "bytes=99999-"}},
      {"cut twice, then complete",
       [&](int n, const TestRequest& r, TestConnection& c) {
         // Each of the first two answers is cut 30000 bytes into what it sends, so the resume
         // offset grows to 30000 and then 60000.
         ServeFile(r, c, v1, true, n < 2 ? 30000 : -1);
       },
       v1,
       {"", "bytes=30000-", "bytes=60000-"}},
      {"stall in the middle",
       [&](int n, const TestRequest& r, TestConnection& c) {
         if (n == 0) {
           c.Head(200, {"Content-Length: 100000", "Accept-Ranges: bytes"});
           c.Send(std::string_view(v1).substr(0, 50000));
           // 3s is far past the 600ms inactivity timeout, so the client abandons this answer and
           // resumes from the 50000 bytes it holds.
           c.Pause(3s);
         } else {
           ServeFile(r, c, v1);
         }
       },
       v1,
       {"", "bytes=50000-"}},
      {"server without range support starts over",
       [&](int n, const TestRequest& r, TestConnection& c) {
         // Without Accept-Ranges the client cannot ask for the rest and requests the whole file
         // again.
         ServeFile(r, c, v1, false, n ? -1 : 40000);
       },
       v1,
       {"", ""}},
      {"a 200 where 206 was asked",
       [&](int n, const TestRequest&, TestConnection& c) {
         // Every answer is a full 200, even to the range request, so the client must discard the
         // 40000 bytes it kept rather than append the whole body after them.
         c.Head(200, {"Content-Length: 100000", "Accept-Ranges: bytes"});
         c.Send(std::string_view(v1).substr(0, n ? v1.size() : 40000));
       },
       v1,
       {"", "bytes=40000-"}},
      {"file changed, server honours If-Range",
       [&](int n, const TestRequest& r, TestConnection& c) {
         // Honouring If-Range, the server answers the range request for the changed file with the
         // whole of v2, and the download ends with v2.
         if (n == 0)
           ServeFile(r, c, v1, true, 40000, "\"v1\"");
         else
           ServeFile(r, c, v2, true, -1, "\"v2\"");
       },
       v2,
       {"", "bytes=40000-"}},
      {"file changed, server ignores If-Range",
       [&](int n, const TestRequest& r, TestConnection& c) {
         // With If-Range removed, the server sends part of v2 as if it continued v1; the expected
         // ranges show that the client then starts over with a plain request.
         TestRequest plain = r;
         plain.Headers.erase("If-Range");
         ServeFile(plain, c, n ? v2 : v1, true, n ? -1 : 40000);
       },
       v2,
       {"", "bytes=40000-", ""}},
      {"file became shorter: 416, then the whole file",
       [&](int n, const TestRequest& r, TestConnection& c) {
         if (n == 0) return ServeFile(r, c, v1, true, 40000);
         if (n == 1) {
           c.Head(416, {"Content-Range: bytes */30000", "Content-Length: 0"});
           return;
         }
         ServeFile(r, c, v1.substr(0, 30000));
       },
       v1.substr(0, 30000),
       {"", "bytes=40000-", ""}},
      {"cut every time",
       [&](int, const TestRequest& r, TestConnection& c) { ServeFile(r, c, v1, true, 10000); },
       "",
       {"", "bytes=10000-", "bytes=20000-", "bytes=30000-"}},
      {"cut without a length",
       [&](int, const TestRequest&, TestConnection& c) {
         c.Head(200);
         c.Send(std::string_view(v1).substr(0, 100));
         // The connection breaks with no length known, so the client cannot tell how much is
         // missing and makes no second request.
         c.Reset();
       },
       "",
       {""}},
      {"206 with a wrong range",
       [&](int n, const TestRequest& r, TestConnection& c) {
         if (n == 0) return ServeFile(r, c, v1, true, 40000);
         // A 206 whose Content-Range starts at 0 does not match the asked bytes=40000-; the plain
         // request that follows gets the same wrong answer, and the download fails.
         c.Head(206, {"Content-Length: 10", "Content-Range: bytes 0-9/100000"});
         c.Send(std::string_view(v1).substr(0, 10));
       },
       "",
       {"", "bytes=40000-", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Numbers this case's requests from 0; a fresh server and counter for each case keep one
    // case's requests out of another's Range list.
    std::atomic<int> count{0};
    TestServer server(
        [&](const TestRequest& r, TestConnection& conn) { c.serve(count++, r, conn); });
    const std::string url = server.Url("/pkg/file.bin");
    std::string error;
    std::vector<int32_t> progress;
    const std::string body = Fetch(url, &error, &progress);
    if (c.expected.empty()) {
      EXPECT_EQ(body, "");
      EXPECT_NE(error.find(url), std::string::npos) << error;
    } else {
      EXPECT_TRUE(body == c.expected) << error;
      // A successful download must end on the full 1000 thousandths, and in every case progress
      // must never drop across resumes.
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.back(), 1000);
    }
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    std::vector<std::string> ranges;
    for (const TestRequest& r : server.Requests())
      ranges.push_back(r.Header("Range"));
    EXPECT_EQ(ranges, c.ranges);
  }
}

TEST_F(HttpTest, Sha256FragmentIsCheckedAndNeverSent) {
  const std::string body = testing::PatternBytes(70000);
  TestServer server([&](const TestRequest& r, TestConnection& c) {
    // Only the first request, which has no Range, is cut at 30000, so the digest is checked over
    // bytes from two answers.
    ServeFile(r, c, body, true, r.Header("Range").empty() ? 30000 : -1);
  });
  const std::string url = server.Url("/p.bin");
  const std::string good = Sha256HexOf(body);
  std::string bad = good;
  // Changing the first hex digit gives a wrong digest of the right length.
  bad[0] = bad[0] == 'a' ? 'b' : 'a';

  EXPECT_TRUE(Fetch(url + "#sha256=" + good) == body);  // across a resume
  std::string upper = good;
  // The digest is also accepted in upper-case hex.
  for (char& ch : upper)
    ch = static_cast<char>(std::toupper(ch));
  EXPECT_TRUE(Fetch(url + "#sha256=" + upper) == body);

  std::string error;
  EXPECT_EQ(Fetch(url + "#sha256=" + bad, &error), "");
  EXPECT_NE(error.find(url), std::string::npos) << error;
  EXPECT_NE(error.find("SHA-256"), std::string::npos) << error;
  // The error names the URL without its fragment.
  EXPECT_EQ(error.find("#sha256"), std::string::npos) << error;

  // A digest too short to be SHA-256 fails as well.
  EXPECT_EQ(Fetch(url + "#sha256=abc", &error), "");
  EXPECT_NE(error.find(url), std::string::npos) << error;
  // The fragment is never part of any request target.
  for (const TestRequest& r : server.Requests())
    EXPECT_EQ(r.Target, "/p.bin");
}

TEST_F(HttpTest, PostFormSendsTheFormAndSettlesWithThePayload) {
  std::string answer;
  TestServer server([&](const TestRequest&, TestConnection& c) {
    c.Head(200, {"Content-Length: " + std::to_string(answer.size())});
    c.Send(answer);
  });
  // out is read as soon as OnCompleted returns, so the test relies on the result being settled by
  // then.
  auto result = [&](const TXStrings& params) {
    TNxFutureResult out;
    TNxHTTP::PostForm(server.Url("/cgi/vsetup/vmsetup.php"), params)
        ->OnCompleted([&](const TNxFutureResult& r) { out = r; });
    return out;
  };
  // The format 1 payload "3E3F" decodes to "YZ", the same decoding that ServiceAnswerTest checks.
  answer = "<cgi_status><code>1</code><format>1</format></cgi_status><cgi_data>3E3F</cgi_data>";
  TNxFutureResult ok = result({"app=vm", "ver=5.3", "x=a b+%"});
  ASSERT_TRUE(ok.Value);
  EXPECT_EQ(ok.Value->Bytes(), "YZ");
  const TestRequest sent = server.Requests().back();
  EXPECT_EQ(sent.Method, "POST");
  // Pairs are joined by &, a space becomes +, and + and % are percent-encoded.
  EXPECT_EQ(sent.Body, "app=vm&ver=5.3&x=a+b%2B%25");
  EXPECT_EQ(sent.Header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");

  // Code 3 carries no payload; PostForm settles with the error "HTTP", and the code appears in the
  // shared error text.
  answer = "<cgi_status><code>3</code></cgi_status>";
  TNxFutureResult unknown = result({"app=zz", "ver=1"});
  ASSERT_TRUE(unknown.Error);
  EXPECT_EQ(*unknown.Error, "HTTP");
  EXPECT_NE(LastErrorText().find("code 3"), std::string::npos) << LastErrorText();
}

TEST_F(HttpTest, PostIsNeverRepeated) {
  TestServer server([](const TestRequest&, TestConnection& c) {
    // The answer claims 1000 bytes but sends only about 40 and ends: a cut body with range support
    // that a download would resume, while a POST must fail after its single request.
    c.Head(200, {"Content-Length: 1000", "Accept-Ranges: bytes"});
    c.Send("<cgi_status><code>1</code></cgi_status>");
  });
  TNxFutureResult out;
  TNxHTTP::PostForm(server.Url("/cgi"), {"app=vm"})->OnCompleted([&](const TNxFutureResult& r) {
    out = r;
  });
  ASSERT_TRUE(out.Error);
  EXPECT_EQ(*out.Error, "HTTP");
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(LastErrorText().find(server.Url("/cgi")), std::string::npos) << LastErrorText();
}

}  // namespace
}  // namespace velmora
