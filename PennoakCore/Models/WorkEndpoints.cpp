/*
 * Wraps each work call in one `send`, building the path and the query from the arguments as given.
 */
#include "PennoakCore/Models/WorkEndpoints.h"

#include <string>

using namespace Pennoak;

namespace WorkEndpoints {

// Fetches the whole page and drops myWeek, so it costs the same request as workPage.
std::vector<Item> work(const PennoakClient& client) { return workPage(client).items; }

Work workPage(const PennoakClient& client) { return client.send<Work>("GET", "api/desktop/work"); }

DoneWork doneWork(const PennoakClient& client, std::int64_t days, std::int64_t limit) {
    // days 7 and limit 50 give "api/desktop/work/done?days=7&limit=50"; neither value is checked
    // before sending.
    return client.send<DoneWork>("GET", "api/desktop/work/done?days=" + std::to_string(days) +
                                            "&limit=" + std::to_string(limit));
}

Contributions contributions(const PennoakClient& client, std::string_view board, std::int64_t days) {
    // The board passes through `segment` as a single path piece before the query is appended.
    return client.send<Contributions>("GET", "api/desktop/boards/" + PennoakClient::segment(board, "board", false) +
                                                 "/contributions?days=" + std::to_string(days));
}

MyContributions myContributions(const PennoakClient& client, std::int64_t days) {
    return client.send<MyContributions>("GET", "api/desktop/contributions?days=" + std::to_string(days));
}

}
