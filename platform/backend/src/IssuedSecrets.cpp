/*
 * Keeps one process-wide list of texts, filled by Remember and RememberSeed and copied out by All,
 * from which the route builds its JSON reply.
 */
#include "IssuedSecrets.h"

#include "BackendText.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <algorithm>
#include <mutex>
#include <sstream>

namespace backend::IssuedSecrets {

namespace {

struct Store
{
    std::mutex lock;
    std::vector<std::string> values;
};

Store& TheStore()
{
    static Store store;
    return store;
}

} // namespace

// Returns the argument itself, not the stored copy, so a result taken from a temporary must not be
// kept past the statement. A value already listed keeps its first place.
const std::string& Remember(const std::string& value)
{
    if (value.empty()) {
        return value;
    }
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.lock);
    if (std::find(store.values.begin(), store.values.end(), value) == store.values.end()) {
        store.values.push_back(value);
    }
    return value;
}

void RememberSeed(const SeedData& seed)
{
    for (const Account& account : seed.accounts) {
        Remember(account.password);
        // The hash of an empty password is not empty, so Remember's own check would not keep it
        // out.
        if (!account.password.empty()) {
            Remember(Md5Hex(account.password));
        }
        Remember(account.token);
    }
}

std::vector<std::string> All()
{
    // The copy lets the caller walk the list without holding the lock.
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.lock);
    return store.values;
}

void Register(Router& router)
{
    router.Add("GET", "/_backend/issued_secrets", [](auto&, Poco::Net::HTTPServerResponse& response) {
        Poco::JSON::Array secrets;
        for (const std::string& value : All()) {
            secrets.add(value);
        }
        Poco::JSON::Object reply;
        reply.set("secrets", secrets);
        std::ostringstream text;
        reply.stringify(text);
        SendJson(response, 200, text.str());
    });
}

} // namespace backend::IssuedSecrets
