#pragma once

#include <string>

#include "core/Collection.h"
#include "engine/ServiceManager.h"
#include "service/ParamsWriter.h"

namespace velmora {

// One host of the installer service.
class TXServerItem : public TXCollectionItem {
  VELMORA_CLASS(TXServerItem)
 public:
  std::string HostName;
};

// The installer service's hosts, filled at start-up from an encoded table.
class TXServers : public TXCollectionOf<TXServerItem> {
  VELMORA_CLASS(TXServers)
 public:
  TXServers();
  // The host names, one per line.
  std::string Text() const;
};

// The process-wide network service registry: the request-parameter service
// and the server list. Created on first use, freed at exit.
TXServiceManager& NetworkServiceManager();
// Registers TXHTTPParamsService (with `source` for the standard parameters)
// under IXHTTPParamsService, and a filled TXServers, in `manager`.
void RegisterNetworkServices(TXServiceManager& manager, TXStandardParamsSource source = {});

}  // namespace velmora
