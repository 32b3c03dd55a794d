// xserve: the reference installer service. Answers the setup request from
// answer files and serves the files under its root over HTTP or HTTPS.
#include <httplib.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Answers.h"

using namespace velmora;

namespace {

constexpr const char* kUsage =
    "usage: xserve --root DIR [--listen HOST:PORT] [--cert FILE --key FILE] [--format 0|1]\n"
    "  --root DIR        serve the files under DIR; answers come from DIR/answers/APP-VER.txt\n"
    "  --listen H:P      address to listen on (default 127.0.0.1:0, port 0 picks a free one)\n"
    "  --cert, --key     PEM certificate chain and private key: serve HTTPS\n"
    "  --format 0|1      payload format of the answers (default 0)\n"
    "The first line on stdout is 'listening on URL'. POST /cgi/vsetup/vmsetup.php with\n"
    "app and ver answers code 1 with the answer file, ${BASE} replaced by the base URL\n"
    "and '#sha256=' and the digest after every URL of a file under DIR; code 3 when\n"
    "there is no answer file. GET serves files with Content-Length and Range support.\n";

constexpr const char* kServicePath = "/cgi/vsetup/vmsetup.php";
constexpr size_t kReadPiece = 1024 * 1024;

// The defaults give a plain HTTP server on the loopback address, with a port chosen by the system
// and answers sent as they are.
struct Options {
  std::string Root;
  std::string Host = "127.0.0.1";
  int Port = 0;
  std::string Cert, Key;
  int Format = 0;
};

int BadCommandLine(const std::string& why) {
  std::cerr << "xserve: " << why << " (see xserve --help)\n";
  return 2;
}

// 0 when parsed, else the exit code.
int Parse(int argc, char** argv, Options& o, bool& done) {
  // done tells main to exit with code 0 once --help or --version has printed its text.
  done = false;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      done = true;
      return 0;
    }
    if (a == "--version") {
      std::cout << "xserve " << VELMORA_VERSION << "\n";
      done = true;
      return 0;
    }
    // Every other option takes a value, so any option with nothing after it, known or not, ends
    // parsing here.
    if (i + 1 >= args.size()) return BadCommandLine("unknown option or missing value: " + a);
    const std::string& v = args[++i];
    if (a == "--root") {
      o.Root = v;
    } else if (a == "--listen") {
      // The last colon splits host from port so IPv6 hosts work: "[::1]:8080" gives host "::1" and
      // port 8080 once the brackets are dropped.
      const size_t colon = v.rfind(':');
      if (colon == std::string::npos) return BadCommandLine("--listen wants HOST:PORT, not " + v);
      o.Host = v.substr(0, colon);
      if (o.Host.size() > 1 && o.Host.front() == '[' && o.Host.back() == ']')
        o.Host = o.Host.substr(1, o.Host.size() - 2);
      try {
        size_t used = 0;
        o.Port = std::stoi(v.substr(colon + 1), &used);
        // used must cover the whole port text, so "80x" is refused; the out_of_range is thrown
        // only to reach the shared error message.
        if (used != v.size() - colon - 1 || o.Port < 0 || o.Port > 65535)
          throw std::out_of_range("");
      } catch (const std::exception&) {
        return BadCommandLine("bad port in --listen " + v);
      }
    } else if (a == "--cert") {
      o.Cert = v;
    } else if (a == "--key") {
      o.Key = v;
    } else if (a == "--format") {
      if (v != "0" && v != "1") return BadCommandLine("--format takes 0 or 1, not " + v);
      o.Format = v[0] - '0';
    } else {
      return BadCommandLine("unknown option " + a);
    }
  }
  if (o.Root.empty()) return BadCommandLine("--root DIR is required");
  // HTTPS needs the pair, so only both or neither are accepted.
  if (o.Cert.empty() != o.Key.empty()) return BadCommandLine("--cert and --key go together");
  return 0;
}

// Prefers the client's Host header, so answer URLs point back at the address the client used.
// Without that header, the listen host and bound port are used, with brackets around an IPv6 host.
std::string BaseUrl(const Options& o, const httplib::Request& request, int port) {
  const std::string scheme = o.Cert.empty() ? "http://" : "https://";
  const std::string host = request.get_header_value("Host");
  if (!host.empty()) return scheme + host;
  const bool v6 = o.Host.find(':') != std::string::npos;
  return scheme + (v6 ? "[" + o.Host + "]" : o.Host) + ":" + std::to_string(port);
}

void ServeFile(xserve::TRoot& root, const httplib::Request& request, httplib::Response& response) {
  // The server has decoded the path already.
  const auto file = root.Resolve(request.path);
  std::error_code ec;
  // A failed size lookup is answered with 404, like a missing file.
  const uintmax_t size = file ? std::filesystem::file_size(*file, ec) : 0;
  if (!file || ec) {
    response.status = 404;
    response.set_content("not found: " + request.path + "\n", "text/plain");
    return;
  }
  // The stream is shared with the provider lambda, which httplib may call after ServeFile returns,
  // so it is held by a shared_ptr.
  auto in = std::make_shared<std::ifstream>(*file, std::ios::binary);
  if (!*in) {
    std::cerr << "xserve: cannot read " << file->string() << "\n";
    response.status = 500;
    response.set_content("cannot read " + request.path + "\n", "text/plain");
    return;
  }
  response.set_header("Accept-Ranges", "bytes");
  // httplib asks the provider for byte ranges, which is how Range requests are served. Each call
  // clears earlier stream errors, seeks to its offset, and reads in pieces of at most kReadPiece
  // bytes.
  response.set_content_provider(
      static_cast<size_t>(size), "application/octet-stream",
      [in, name = file->string()](size_t offset, size_t length, httplib::DataSink& sink) {
        std::vector<char> buffer(std::min(length, kReadPiece));
        in->clear();
        in->seekg(static_cast<std::streamoff>(offset));
        while (length > 0) {
          const size_t want = std::min(length, buffer.size());
          in->read(buffer.data(), static_cast<std::streamsize>(want));
          const auto got = static_cast<size_t>(in->gcount());
          // A file that shrank since its size was read yields no bytes here, and returning false
          // ends the response.
          if (got == 0) {
            std::cerr << "xserve: " << name << " ended early\n";
            return false;
          }
          if (!sink.write(buffer.data(), got)) return false;
          length -= got;
        }
        return true;
      });
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool done = false;
  // Parse returns 0 with done set after --help or --version, which makes the program exit with
  // success.
  if (const int code = Parse(argc, argv, options, done); code != 0 || done) return code;

  std::error_code ec;
  if (!std::filesystem::is_directory(options.Root, ec)) {
    std::cerr << "xserve: the root " << options.Root << " is not a folder\n";
    return 1;
  }
  // The folder check above keeps TRoot's fs::canonical from throwing for a missing root.
  xserve::TRoot root(options.Root);

  std::unique_ptr<httplib::Server> server;
  if (!options.Cert.empty()) {
    auto tls = std::make_unique<httplib::SSLServer>(options.Cert.c_str(), options.Key.c_str());
    if (!tls->is_valid()) {
      std::cerr << "xserve: cannot use the certificate " << options.Cert << " with the key "
                << options.Key << "\n";
      return 1;
    }
    server = std::move(tls);
  } else {
    server = std::make_unique<httplib::Server>();
  }

  // SIGINT and SIGTERM end the server from a thread of its own, which may
  // call into it; every other thread has them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The mask is set before the server starts, so threads created later inherit it and only the
  // stopper's sigwait takes these signals. SIGPIPE is ignored so that a client hanging up does not
  // end the process.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // The handlers capture port by reference. It is set after binding and before listening, so
  // BaseUrl sees the real port even when port 0 was asked for.
  int port = 0;
  server->set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::fprintf(stderr, "xserve: %s %s %d\n", request.method.c_str(), request.path.c_str(),
                 response.status);
  });
  server->Post(kServicePath, [&](const httplib::Request& request, httplib::Response& response) {
    try {
      // Missing app or ver parameters come back as empty strings, which SafeNamePart refuses, so
      // the reply is code 3.
      const auto answer =
          root.Answer(request.get_param_value("app"), request.get_param_value("ver"),
                      BaseUrl(options, request, port));
      response.set_content(xserve::Envelope(answer, options.Format), "text/plain; charset=utf-8");
    } catch (const std::exception& e) {
      std::cerr << "xserve: answer for app " << request.get_param_value("app") << " ver "
                << request.get_param_value("ver") << ": " << e.what() << "\n";
      response.status = 500;
      response.set_content("the answer cannot be sent\n", "text/plain");
    }
  });
  server->Get(R"(/.*)", [&](const httplib::Request& request, httplib::Response& response) {
    ServeFile(root, request, response);
  });

  // bind_to_any_port returns the chosen port, while bind_to_port's bool is mapped to the requested
  // port or -1; any value at or below zero counts as failure.
  port = options.Port == 0 ? server->bind_to_any_port(options.Host)
                           : (server->bind_to_port(options.Host, options.Port) ? options.Port : -1);
  if (port <= 0) {
    std::cerr << "xserve: cannot listen on " << options.Host << ":" << options.Port << "\n";
    return 1;
  }
  const bool v6 = options.Host.find(':') != std::string::npos;
  // This is the first line on stdout and is flushed at once, so a parent process can read the URL
  // while the server runs.
  std::printf("listening on %s%s:%d\n", options.Cert.empty() ? "http://" : "https://",
              (v6 ? "[" + options.Host + "]" : options.Host).c_str(), port);
  std::fflush(stdout);

  std::thread stopper([&] {
    int signal = 0;
    // sigwait returns once SIGINT or SIGTERM is pending, including the SIGTERM sent after
    // listening ends.
    sigwait(&stopSignals, &signal);
    server->stop();
  });
  // listen_after_bind blocks until stop is called or the server fails.
  const bool ok = server->listen_after_bind();
  if (!ok) std::cerr << "xserve: the server stopped with an error\n";
  // Wake the stopper if the server ended on its own.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return ok ? 0 : 1;
}
