/*
 * Answers login, session and merchant requests from two in-memory lists that are filled by chained
 * add calls. Those calls must come before `serve`, which copies the lists into the responder it
 * installs. Each request then goes through `answer`, which tests method and path branch by branch,
 * builds resource objects as JSON texts and wraps them in an envelope through `data`. An empty
 * optional means the request is not answered here. Answering changes nothing in the model, so
 * equal requests get equal replies.
 */
#include "Simulators/SimulatedPlatformAccounts.h"

#include "Simulators/SimulatedPlatformEnvelope.h"
#include "Simulators/SimulatedPlatformObject.h"

#include <cctype>

namespace simulators {

namespace {

// "%XX" escapes back to bytes; a bad escape stays as it is.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound needs two characters after the percent sign, so a cut-off "%4" at the end is
        // copied as it is. Testing both digits first also keeps `stoi` from throwing: "%zz" stays,
        // while "a%2Fb" becomes "a/b".
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// An empty list still counts as set, so the reply then carries "data": [] rather than no "data" at
// all.
SimulatedPlatform::Reply data(std::vector<std::string> objects) {
    return SimulatedPlatform::Reply::json(200, SimulatedPlatformEnvelope().data(std::move(objects)).requestID("sim").json());
}

SimulatedPlatformObject session(const SimulatedPlatformAccounts::User& user) {
    // `login` first fills in "username" from the id, here "user-login-ann" for user "ann"; the
    // `text` call then replaces that value with "ann".
    SimulatedPlatformObject login = SimulatedPlatformObject::login("login-" + user.userName).text("username", user.userName);
    SimulatedPlatformObject object;
    object.text("id", "session-" + user.userName)
        .text("key", user.sessionKey)
        .integer("public", 0)
        .object("login", login)
        .text("creator", "creator-1")
        .text("modifier", "modifier-1");
    return object;
}

}  // namespace

SimulatedPlatformAccounts& SimulatedPlatformAccounts::addUser(User user) {
    users_.push_back(std::move(user));
    return *this;
}

SimulatedPlatformAccounts& SimulatedPlatformAccounts::addMerchant(Merchant merchant) {
    merchants_.push_back(std::move(merchant));
    return *this;
}

void SimulatedPlatformAccounts::serve(SimulatedPlatform& platform) const {
    // The lambda owns its copy, so this object may change or be destroyed later without effect on
    // the replies.
    platform.setResponder([model = *this](const SimulatedPlatform::Request& request) { return model.answer(request); });
}

std::optional<SimulatedPlatform::Reply> SimulatedPlatformAccounts::answer(const SimulatedPlatform::Request& request) const {
    const auto search = request.header("SEARCH");
    if (request.method == "POST" && request.path == "/sessions") {
        const auto name = request.header("USERNAME");
        const auto password = request.header("PASSWORD");
        // A missing header is an empty optional, which equals no string, not even an empty user
        // name. The body is compared as text, so "{ }" ends in the 401 too.
        for (const auto& user : users_)
            if (request.body == "{}" && name == user.userName && password == user.password) return data({session(user).json()});
        return SimulatedPlatform::Reply::json(401, SimulatedPlatformEnvelope::errorList({{401, 1, "Invalid credentials", {}}}));
    }
    if (request.method == "GET" && request.path == "/sessions") {
        std::vector<std::string> found;
        const std::string prefix = "key[equals]=";
        if (search && search->rfind(prefix, 0) == 0) {
            const std::string key = percentDecoded(search->substr(prefix.size()));
            for (const auto& user : users_)
                if (user.sessionKey == key) found.push_back(session(user).json());
        }
        return data(std::move(found));
    }
    if (request.method == "GET" && request.path == "/merchants") {
        const bool expanded = request.query && request.query->find("expand[entity][]") != std::string::npos;
        // An absent header or a different filter text compares unequal, so inactive merchants are
        // then listed as well.
        const bool activeOnly = search == std::optional<std::string>("inactive[equals]=0");
        std::vector<std::string> found;
        for (const auto& merchant : merchants_) {
            if (activeOnly && merchant.inactive) continue;
            SimulatedPlatformObject entity = SimulatedPlatformObject()
                                                 .text("id", "entity-" + merchant.id)
                                                 .object("login", SimulatedPlatformObject::login("owner-" + merchant.id))
                                                 .integer("type", 1)
                                                 .text("timezone", "-5")
                                                 .text("creator", "creator-1")
                                                 .text("modifier", "modifier-1");
            if (merchant.entityName) entity.text("name", *merchant.entityName);
            SimulatedPlatformObject object;
            if (!merchant.id.empty()) object.text("id", merchant.id);
            if (merchant.dba) object.text("dba", *merchant.dba);
            if (expanded)
                object.object("entity", entity);
            else
                object.text("entity", "entity-" + merchant.id);
            object.integer("inactive", merchant.inactive ? 1 : 0)
                .integer("status", 2)
                .text("lastActivity", "2019-05-01 13:45:00")
                .text("creator", "creator-1")
                .text("modifier", "modifier-1");
            found.push_back(object.json());
        }
        return data(std::move(found));
    }
    if (request.method == "PUT" || request.method == "DELETE") {
        // The search starts at 1 to skip the leading slash: "/merchants/m1" gives the id "m1",
        // while "/merchants" and "/merchants/" are left unanswered. Neither the resource name nor
        // the id is looked up, so unknown ones get a 200 as well.
        const std::size_t slash = request.path.find('/', 1);
        if (slash == std::string::npos || slash + 1 >= request.path.size()) return std::nullopt;
        const auto object = SimulatedPlatformObject()
                                .text("id", request.path.substr(slash + 1))
                                .text("creator", "creator-1")
                                .text("modifier", "modifier-1");
        return data({object.json()});
    }
    return std::nullopt;
}

}  // namespace simulators
