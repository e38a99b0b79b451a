#pragma once
// Two small maps read back through the loader, for the map inspector's tests: a web map with
// declared features, two stand-ins for the billing map and risks of every level; a billing map
// without declared features.
#include "MapFixtures.h"

#include <optional>
#include <string>
#include <vector>

namespace MapInspectorFixtures {

using namespace MapFixtures;

inline MapNode placed(const std::string& id, const std::string& title, std::optional<std::string> feature,
                      std::vector<MapRisk> risks) {
    auto made = node(id);
    made.title = title;
    made.feature = std::move(feature);
    made.risks = std::move(risks);
    return made;
}

inline MapSystem riskySystem(const TestSupport::TempDir& dir, std::map<std::string, MapFlow> webFlows = {},
                             std::map<std::string, MapFlow> billingFlows = {}) {
    auto cart = placed("cart", "Shopping cart", "checkout",
                       {{std::nullopt, MapRiskLevel::watch, "double charge on retry"}, {"r-17", MapRiskLevel::high, "locks rows"}});
    cart.contract = true;
    cart.paths = {"web/cart/**", "web/pay.js"};
    auto pay = service("pay", "acme/billing");
    pay.risks = {{std::nullopt, MapRiskLevel::high, "no idempotency key"}};
    auto mail = service("mail", "acme/billing");
    // No manifest declares "zz", so mail sits in an area of its own; the risk list test expects
    // that area after the declared ones.
    mail.feature = "zz";
    mail.risks = {{std::nullopt, MapRiskLevel::high, "bounces"}};
    auto web = mapOf(manifest("Web", "acme/web", std::vector<MapFeature>{{"checkout", "Checkout"}, {"search", "Search"}}),
                     {placed("Api", "Gateway", "search", {{"r1", MapRiskLevel::high, "Slow retries under load"}}), cart,
                      placed("find", "Finder", "search", {{std::nullopt, MapRiskLevel::info, "index goes stale"}}), pay, mail});
    web.flows = std::move(webFlows);
    auto billing = mapOf(manifest("Billing", "acme/billing"),
                         {placed("ledger", "Ledger", std::nullopt, {{"L1", MapRiskLevel::high, "rounding"}}),
                          placed("audit", "Audit", "compliance", {{std::nullopt, MapRiskLevel::watch, "slow export"}})});
    billing.flows = std::move(billingFlows);
    // This order fixes the indexes the tests use: web is map 0 and billing is map 1.
    return MapSystem(std::vector<LoadedMap>{throughFiles(dir, "web", web), throughFiles(dir, "billing", billing)});
}

}
