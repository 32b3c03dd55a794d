/*
 * Runs the xserve tool as a background process over a temporary root that holds two package files
 * and one setup-answer file, and checks what it serves. The fixture writes that tree and clears
 * the pauses between HTTP retries, so that expected failures report at once; TearDown puts the
 * default timings back. Payload and Body turn a setup request or a download into a string, or into
 * a "failed: ..." text that the tests compare by prefix. The last test runs the binary directly to
 * check its help text and exit codes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "XserveProcess.h"
#include "core/ErrorState.h"
#include "service/Http.h"
#include "service/NetworkServices.h"
#include "service/ServiceAnswer.h"
#include "service/SetupRequest.h"
#include "service/Sha256.h"
#include "support/RunTool.h"
#include "support/TempHome.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::RunTool;
using testing::XserveProcess;

class XserveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root lies one level below TMPDIR, so the range test can put secret.txt beside it,
    // outside the served tree.
    root_ = fs::path(std::getenv("TMPDIR")) / "root";
    testing::WriteFile(root_ / "pkg" / "base.pkg", "base package bytes");
    // The space in the name is written as main%20pkg.bin in the answer file. The 300000-byte body
    // checks that a large file is hashed and downloaded whole.
    testing::WriteFile(root_ / "pkg" / "main pkg.bin", std::string(300000, 'm'));
    // The answer has three ${BASE} entries, the last naming a file that does not exist, and a
    // message with en and hr variants.
    testing::WriteFile(root_ / "answers" / "vm-5.3.txt",
                       "<files>${BASE}/pkg/base.pkg;${BASE}/pkg/main%20pkg.bin;${BASE}/nope</files>"
                       "<msg><en>Welcome</en><hr>Dobrodošli</hr></msg>");
    // Empty retry pauses mean no test waits between retries.
    TNxHttpTimings timings;
    timings.RetryPauses = {};
    SetHttpTimingsForTesting(timings);
  }
  // Default timings are restored, so neither the empty pauses nor the CaFile set in the HTTPS test
  // carry over to later tests.
  void TearDown() override { SetHttpTimingsForTesting(TNxHttpTimings()); }

  std::string Root() const { return root_.string(); }

  // Sends the setup request for version 5.3 to the vmsetup.php path with a fresh service manager.
  // `result` is read right after the call, so this relies on OnCompleted having fired by then.
  static std::string Payload(const std::string& url, const std::string& app) {
    TXServiceManager services;
    RegisterNetworkServices(services);
    TNxFutureResult result;
    RequestSetup(url + "/cgi/vsetup/vmsetup.php", app, "5.3", {}, services)
        ->OnCompleted([&](const TNxFutureResult& r) { result = r; });
    // The error text is followed by LastErrorText, which is why callers compare only a prefix such
    // as "failed: HTTP: ".
    if (result.Error) return "failed: " + *result.Error + ": " + LastErrorText();
    return result.Value->Bytes();
  }

  // A null stream becomes "failed: ..."; otherwise the whole stream is read from position 0.
  static std::string Body(std::unique_ptr<TStream> stream) {
    if (!stream) return "failed: " + LastErrorText();
    std::string body(static_cast<size_t>(stream->Size()), '\0');
    stream->SetPosition(0);
    stream->ReadBuffer(body.data(), static_cast<int64_t>(body.size()));
    return body;
  }

  fs::path root_;
};

TEST_F(XserveTest, AnswersTheSetupRequestWithHashedFileUrls) {
  // Both formats must give the same answer, so every check below runs once for each.
  for (const char* format : {"0", "1"}) {
    SCOPED_TRACE(format);
    XserveProcess server({"--root", Root(), "--format", format});
    const std::string payload = Payload(server.Url(), "vm");
    // 26 selects the <hr> variant of the message.
    EXPECT_EQ(LocalizedTagValue(payload, "msg", 26), "Dobrodošli");
    // The missing file still keeps its entry, so the list has three items.
    const auto files = SplitFileList(TagValue(payload, "files"));
    ASSERT_EQ(files.size(), 3u) << payload;
    EXPECT_EQ(files[0], server.Url() + "/pkg/base.pkg#sha256=" + Sha256HexOf("base package bytes"));
    EXPECT_EQ(files[1],
              server.Url() + "/pkg/main%20pkg.bin#sha256=" + Sha256HexOf(std::string(300000, 'm')));
    EXPECT_EQ(files[2], server.Url() + "/nope");  // no such file: no digest
    EXPECT_EQ(Body(TNxHTTP::Download(files[0])), "base package bytes");
    EXPECT_EQ(Body(TNxHTTP::Download(files[1])), std::string(300000, 'm'));
    EXPECT_EQ(Body(TNxHTTP::Download(files[2])).substr(0, 7), "failed:");

    // An unknown app name and one that climbs out with ../ toward the answer file must both come
    // back as HTTP errors.
    EXPECT_EQ(Payload(server.Url(), "zz").substr(0, 14), "failed: HTTP: ");
    EXPECT_EQ(Payload(server.Url(), "../answers/vm").substr(0, 14), "failed: HTTP: ");
    // A server stopped through Stop is expected to exit with 0.
    EXPECT_EQ(server.Stop(), 0);
  }
}

TEST_F(XserveTest, ServesRangesAndNothingOutsideItsRoot) {
  // secret.txt sits outside the root, and a symlink inside the root points to it.
  testing::WriteFile(root_.parent_path() / "secret.txt", "secret");
  fs::create_symlink(root_.parent_path() / "secret.txt", root_ / "pkg" / "link.txt");
  // Port 0 lets the system choose the port; Url() carries the one the server reports.
  XserveProcess server({"--root", Root(), "--listen", "127.0.0.1:0"});
  TMemoryStream target;
  // The target already holds "pre", and the download is expected to append after it.
  target.WriteBuffer("pre", 3);
  ASSERT_TRUE(TNxHTTP::DownloadTo(server.Url() + "/pkg/base.pkg", target)) << LastErrorText();
  EXPECT_EQ(target.ToString(), "prebase package bytes");

  // A symlink leaving the root, a raw .., a percent-encoded .., a directory and a missing file:
  // each must give 404.
  for (const char* path :
       {"/pkg/link.txt", "/../secret.txt", "/pkg/%2e%2e/%2e%2e/secret.txt", "/pkg/", "/missing"}) {
    SCOPED_TRACE(path);
    const std::string body = Body(TNxHTTP::Download(server.Url() + path));
    EXPECT_NE(body.find("HTTP status 404"), std::string::npos) << body;
  }

  // An inclusive range of bytes 5 to 11: in "base package bytes", b is byte 0 and the space byte
  // 4, so 5..11 is "package".
  const auto ranged =
      RunTool("/usr/bin/curl", {"-s", "-r", "5-11", server.Url() + "/pkg/base.pkg"});
  EXPECT_EQ(ranged.Out, "package");
}

TEST_F(XserveTest, HttpsIsVerifiedAgainstTheTrustedAuthorities) {
  const fs::path dir = fs::path(std::getenv("TMPDIR")) / "tls";
  fs::create_directories(dir);
  // Runs openssl with the given arguments and requires exit code 0, with openssl's stderr in the
  // failure message.
  auto openssl = [&](std::vector<std::string> args) {
    const auto r = RunTool("/usr/bin/openssl", args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
  };
  const std::string ec = "ec:";
  testing::WriteFile(dir / "ext.cnf",
                     "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                     "extendedKeyUsage=serverAuth\n");
  openssl({"ecparam", "-name", "prime256v1", "-out", (dir / "p256.pem").string()});
  const std::string curve = (dir / "p256.pem").string();
  // A self-signed test CA, valid 2 days, allowed to sign certificates.
  openssl({"req", "-x509", "-newkey", ec + curve, "-nodes", "-keyout", (dir / "ca.key").string(),
           "-out", (dir / "ca.crt").string(), "-days", "2", "-subj", "/CN=Velmora Test CA",
           "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
           "keyUsage=critical,keyCertSign"});
  openssl({"req", "-newkey", ec + curve, "-nodes", "-keyout", (dir / "server.key").string(), "-out",
           (dir / "server.csr").string(), "-subj", "/CN=127.0.0.1"});
  // The CA signs the server request and adds the extensions from ext.cnf.
  openssl({"x509", "-req", "-in", (dir / "server.csr").string(), "-CA", (dir / "ca.crt").string(),
           "-CAkey", (dir / "ca.key").string(), "-CAcreateserial", "-out",
           (dir / "server.crt").string(), "-days", "2", "-extfile", (dir / "ext.cnf").string()});
  // A certificate for the same IP name but signed by itself, so it differs from the trusted one
  // only in who signed it.
  openssl({"req", "-x509", "-newkey", ec + curve, "-nodes", "-keyout", (dir / "self.key").string(),
           "-out", (dir / "self.crt").string(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
           "subjectAltName=IP:127.0.0.1"});

  XserveProcess trusted({"--root", Root(), "--cert", (dir / "server.crt").string(), "--key",
                         (dir / "server.key").string()});
  XserveProcess selfSigned({"--root", Root(), "--cert", (dir / "self.crt").string(), "--key",
                            (dir / "self.key").string()});
  // A certificate and key turn the server's URL into https.
  ASSERT_EQ(trusted.Url().substr(0, 8), "https://");
  const auto httpsOnly = TNxDownloadOptions::ForService(trusted.Url());

  // The system store does not know the test authority.
  std::string body = Body(TNxHTTP::Download(trusted.Url() + "/pkg/base.pkg", {}, httpsOnly));
  EXPECT_EQ(body.substr(0, 7), "failed:");
  EXPECT_NE(body.find(trusted.Url() + "/pkg/base.pkg"), std::string::npos) << body;

  // Starts from the current timings so the empty retry pauses stay, and adds the test CA as a
  // trusted authority.
  TNxHttpTimings timings = HttpTimings();
  timings.CaFile = (dir / "ca.crt").string();
  SetHttpTimingsForTesting(timings);
  const std::string payload = Payload(trusted.Url(), "vm");
  const auto files = SplitFileList(TagValue(payload, "files"));
  ASSERT_EQ(files.size(), 3u) << payload;
  EXPECT_EQ(files[0].substr(0, 8), "https://");
  EXPECT_EQ(Body(TNxHTTP::Download(files[0], {}, httpsOnly)), "base package bytes");

  // Even with the test CA trusted, the self-signed server is refused, both for a download and for
  // the setup request.
  body = Body(TNxHTTP::Download(selfSigned.Url() + "/pkg/base.pkg"));
  EXPECT_EQ(body.substr(0, 7), "failed:");
  EXPECT_EQ(Payload(selfSigned.Url(), "vm").substr(0, 12), "failed: HTTP");
}

// Usage errors exit with 2 and an "xserve: " message: no arguments, --root without a value, format
// 2, an unusable listen address, --cert without --key, or an unknown option. Failures at run time
// exit with 1 and name the bad path.
TEST(Xserve, CommandLineErrorsAndHelp) {
  const auto help = RunTool(XSERVE_BINARY, {"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("usage: xserve --root DIR"), std::string::npos);
  EXPECT_EQ(RunTool(XSERVE_BINARY, {"--version"}).ExitCode, 0);
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"--root"},
                                        {"--root", "/tmp", "--format", "2"},
                                        {"--root", "/tmp", "--listen", "nowhere"},
                                        {"--root", "/tmp", "--cert", "c.pem"},
                                        {"--bogus", "1"}}) {
    const auto r = RunTool(XSERVE_BINARY, args);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err.find("xserve: "), std::string::npos);
  }
  const auto missing = RunTool(XSERVE_BINARY, {"--root", "/nonexistent/root"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Err.find("/nonexistent/root"), std::string::npos) << missing.Err;
  const auto badCert =
      RunTool(XSERVE_BINARY, {"--root", "/tmp", "--cert", "/no/c.pem", "--key", "/no/k.pem"});
  EXPECT_EQ(badCert.ExitCode, 1);
  EXPECT_NE(badCert.Err.find("/no/c.pem"), std::string::npos) << badCert.Err;
}

}  // namespace
}  // namespace velmora
