// The download page's work in one process, against a test server: how the
// package files share the progress bar, and a download that is abandoned.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/Startup.h"
#include "async/PlainMainLoop.h"
#include "service/TestServer.h"
#include "support/TempHome.h"
#include "wizard/DownloadWorkflow.h"

namespace velmora {
namespace {

using testing::TestConnection;
using testing::TestRequest;
using testing::TestServer;

class RecordingView : public IXWorkingView {
 public:
  void SetWorkingTitle(const std::string& text) override { Titles.push_back(text); }
  void SetSubtitle(const std::string&) override {}
  void SetProgressVisible(bool) override {}
  void SetProgressBusy(bool) override {}
  void SetProgressPosition(int32_t position) override { Positions.push_back(position); }
  void ShowMessage(const std::string& text, TXDialogIcon, TXMessageButton) override {
    Messages.push_back(text);
  }
  void WorkEnded(const TXWorkResult& result) override { Ended.push_back(result); }

  std::vector<std::string> Titles;
  std::vector<int32_t> Positions;
  std::vector<std::string> Messages;
  std::vector<TXWorkResult> Ended;
};

bool Contains(const std::vector<int32_t>& values, int32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Two files in "files" take half of the package files' share each: in
// Advanced mode (80 per cent) the bar stands at 10 % after the request, 50 %
// after the first file and 90 % after the second, and only moves forward.
TEST(WorkflowProgressTest, TwoFilesShareThePackageFilesStep) {
  const std::string package = testing::ReadFile(DEMO_PACKAGE);
  std::string base;
  TestServer server([&](const TestRequest& r, TestConnection& c) {
    const std::string body = r.Method == "POST"
                                 ? "<cgi_status><code>1</code><format>0</format></cgi_status>\r\n"
                                   "<cgi_data><files>" +
                                       base + "one.xpk;" + base + "two.xpk</files></cgi_data>"
                                 : package;
    c.Head(200, {"Content-Length: " + std::to_string(body.size())});
    c.Send(body);
  });
  base = server.Url("/");

  PlainMainLoop loop;
  TXSetupCommandLine line;
  line.Service = server.Url("/");
  line.Restart = TNxParams("velmora-setup -mode:a");
  TXSetupStartup startup(line);
  ASSERT_FALSE(startup.Engine().Typical);
  RecordingView view;
  {
    TXDownloadWorkflow workflow(startup.Engine(), view);
    workflow.RequestSetup();
    ASSERT_TRUE(loop.RunUntil([&] { return !view.Ended.empty(); }, std::chrono::seconds(30)));
  }
  ASSERT_EQ(view.Ended.size(), 1u);
  EXPECT_EQ(view.Ended[0].Outcome, TXWorkOutcome::Downloaded) << view.Ended[0].Text;
  EXPECT_TRUE(view.Messages.empty());
  EXPECT_TRUE(std::is_sorted(view.Positions.begin(), view.Positions.end()));
  for (int32_t mark : {100, 500, 900, 1000})
    EXPECT_TRUE(Contains(view.Positions, mark)) << mark;
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_GT(startup.Engine().Script().Items().Count(), 0);
}

// Leaving the download page (Cancel, or the window closing) while a package
// downloads: the transfer stops instead of running on to its end, and its
// partial file goes at once, since the process may end before the task does.
TEST(WorkflowProgressTest, AbandonedDownloadStopsAndLeavesNoFiles) {
  namespace fs = std::filesystem;
  std::string base;
  std::atomic<bool> bodyStarted{false};
  std::atomic<bool> peerGone{false};
  TestServer server([&](const TestRequest& r, TestConnection& c) {
    if (r.Method == "POST") {
      const std::string body =
          "<cgi_status><code>1</code><format>0</format></cgi_status>\r\n"
          "<cgi_data><files>" +
          base + "big.xpk</files></cgi_data>";
      c.Head(200, {"Content-Length: " + std::to_string(body.size())});
      c.Send(body);
      return;
    }
    // A large package that trickles: only a cancelled transfer ends it early.
    c.Head(200, {"Content-Length: " + std::to_string(int64_t{1} << 30)});
    const std::string piece(4096, 'x');
    while (c.Send(piece)) {
      bodyStarted = true;
      c.Pause(std::chrono::milliseconds(10));
    }
    peerGone = true;
  });
  base = server.Url("/");

  PlainMainLoop loop;
  TXSetupCommandLine line;
  line.Service = server.Url("/");
  TXSetupStartup startup(line);
  RecordingView view;
  const fs::path temp = fs::temp_directory_path();
  const auto downloadFolders = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(temp))
      count += entry.path().filename().string().starts_with("velmora-setup-");
    return count;
  };
  {
    TXDownloadWorkflow workflow(startup.Engine(), view);
    workflow.RequestSetup();
    ASSERT_TRUE(loop.RunUntil([&] { return bodyStarted.load(); }, std::chrono::seconds(30)));
    EXPECT_EQ(downloadFolders(), 1);
  }
  EXPECT_EQ(downloadFolders(), 0);
  const auto start = std::chrono::steady_clock::now();
  while (!peerGone && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(peerGone) << "the abandoned transfer kept receiving";
  EXPECT_TRUE(view.Ended.empty());
}

}  // namespace
}  // namespace velmora
