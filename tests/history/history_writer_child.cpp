// Adds padded entries to the history (APPDATA chosen by the caller) as fast as it can, until
// it is killed. Entry "n" counts up across runs, so a reader can tell a whole list from a
// mixed or cut-off one.
#include <string>

#include "history_store.h"

int main()
{
    HistoryStore store;
    long long n = 0;
    if (!store.entries().empty() && store.entries().front().contains("n"))
        n = store.entries().front()["n"].get<long long>() + 1;
    const std::string pad(2000, 'x');
    for (;; ++n) store.add(nlohmann::ordered_json{{"n", n}, {"pad", pad}});
}
