#pragma once

#include <string>

#include "async/Future.h"
#include "engine/ServiceManager.h"
#include "service/Http.h"
#include "service/NetworkServices.h"

namespace velmora {

// The installer's one request to the service: "app" and "ver" posted to
// `serviceUrl`. The returned future is settled: the answer's payload bytes,
// or "HTTP" with the reason in the thread's error record. The writer comes
// from the IXHTTPParamsService of `services` (the network registry).
INxFutureRef RequestSetup(const std::string& serviceUrl, const std::string& appCode,
                          const std::string& version, TNxProgressCallback progress = {},
                          TXServiceManager& services = NetworkServiceManager());

}  // namespace velmora
