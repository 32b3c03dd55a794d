/*
 * Builds the installer's setup request. It takes the parameter-writer service from the given
 * registry, writes the app code and version into a line list, and posts that list as a form.
 */
#include "service/SetupRequest.h"

#include <memory>

#include "core/ErrorState.h"
#include "service/NetworkServices.h"
#include "service/ParamsWriter.h"

namespace velmora {

INxFutureRef RequestSetup(const std::string& serviceUrl, const std::string& appCode,
                          const std::string& version, TNxProgressCallback progress,
                          TXServiceManager& services) {
  const XRef<IXHTTPParamsService> params = services.GetService<IXHTTPParamsService>();
  // Without the service no form can be built, but the caller still gets a future: it is rejected
  // with "HTTP", and the reason is recorded first.
  if (!params) {
    SetErrorOverwrite(errc::Unknown, 0,
                      "request to " + serviceUrl + " failed: no request-parameter service");
    auto promise = TNxPromise::Create();
    promise->Reject("HTTP");
    return promise;
  }
  const auto lines = std::make_shared<TXStrings>();
  params->PostWriterFor(*lines)->Add("app", appCode).Add("ver", version);
  return TNxHTTP::PostForm(serviceUrl, *lines, std::move(progress));
}

}  // namespace velmora
