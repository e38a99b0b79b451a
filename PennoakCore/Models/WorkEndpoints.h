#pragma once
// The calls about work: the person's assigned work, the logs they finished lately, and the
// day-by-day contributions on one board or on all of the person's boards. Each is one `send` with
// the token; a board slug goes into the path as one segment, and "", "." and ".." are refused
// with `invalid` before anything is sent.
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Models/Item.h"
#include "PennoakCore/Models/Work.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace WorkEndpoints {

std::vector<Pennoak::Item> work(const PennoakClient& client);  // the items of `workPage`
Pennoak::Work workPage(const PennoakClient& client);
Pennoak::DoneWork doneWork(const PennoakClient& client, std::int64_t days, std::int64_t limit);
Pennoak::Contributions contributions(const PennoakClient& client, std::string_view board, std::int64_t days);
Pennoak::MyContributions myContributions(const PennoakClient& client, std::int64_t days);

}
