/*
 * Sets up the network service registry: a process-wide manager, a TXServers host list filled from
 * a table of digit-group strings, and a function that registers a params service and a host list
 * in a manager. RegisterNetworkServices works on whatever manager it is given and does not reach
 * NetworkServiceManager itself.
 */
#include "service/NetworkServices.h"

#include "service/ServiceAnswer.h"

namespace velmora {

namespace {

// The hosts, kept out of the binary's plain strings in the digit-group code
// of the service's answers.
constexpr const char* kEncodedHosts[] = {
    "4F414G4H4C1L4I4148494B4E3M1L414K3M494C4841",
    "4F414G4H4C201L4I4148494B4E3M1L414K3M494C4841",
    "414H1L4F414G4H4C1L4I4148494B4E3M1L414K3M494C4841",
    "4H4F1L4F414G4H4C1L4I4148494B4E3M1L414K3M494C4841",
    "49454E4E4B4E1L4I4148494B4E3M1L414K3M494C4841",
};

}  // namespace

const ClassInfo& TXServerItem::StaticClass() {
  static const ClassInfo info = DeclareClass<TXServerItem, TXCollectionItem>("TXServerItem")
                                    .Property("HostName", &TXServerItem::HostName)
                                    .Build();
  return info;
}

const ClassInfo& TXServers::StaticClass() {
  static const ClassInfo info = DeclareClass<TXServers, TXCustomCollection>("TXServers").Build();
  return info;
}

TXServers::TXServers() {
  // DecodeDigitGroups throws std::invalid_argument on a byte that is no digit, so a bad entry
  // would fail construction.
  for (const char* encoded : kEncodedHosts)
    Add()->HostName = DecodeDigitGroups(encoded);
}

std::string TXServers::Text() const {
  std::string text;
  for (int32_t i = 0; i < Count(); ++i) {
    // Separators go only between names, so there is no CRLF at the end, and an empty list gives
    // "".
    if (i > 0) text += "\r\n";
    text += Items(i)->HostName;
  }
  return text;
}

TXServiceManager& NetworkServiceManager() {
  // A function-local static, so creation happens once, on the first call, even with concurrent
  // callers.
  static const std::unique_ptr<TXServiceManager> manager = New<TXServiceManager>("Network");
  return *manager;
}

void RegisterNetworkServices(TXServiceManager& manager, TXStandardParamsSource source) {
  auto service = NewCounted<TXHTTPParamsService>(std::move(source));
  manager.RegisterService<IXHTTPParamsService>(service.get());
  manager.RegisterObject<TXServers>(New<TXServers>());
}

}  // namespace velmora
