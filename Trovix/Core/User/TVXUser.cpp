/*
 * Builds a user, works out the app's redirect address from the bundle's information list and
 * registers the user with the current terminal. Construction and initialisation are separate steps
 * because registration needs a shared owner.
 */
#include "Trovix/Core/User/TVXUser.h"

#include "Platform/Resources/Bundle.h"
#include "Trovix/Core/Terminal/TrovixTerminal.h"

namespace trovix {

TVXUser::TVXUser(Text username, Text password) : username_(std::move(username)), password_(std::move(password)) {}

TVXUser::~TVXUser() = default;

std::shared_ptr<TVXUser> TVXUser::createWithUsername(Text username, Text password) {
    auto user = std::make_shared<TVXUser>(std::move(username), std::move(password));
    // Must follow make_shared: shared_from_this throws std::bad_weak_ptr while no shared_ptr owns
    // the object.
    user->initialize();
    return user;
}

void TVXUser::initialize() {
    const platform::Dictionary& info = platform::Bundle::mainBundle()->infoDictionary();
    if (auto types = info.array("CFBundleURLTypes"); types && !types.value().empty()) {
        if (const platform::Dictionary* first = types.value().front().ifDictionary()) {
            if (auto schemes = first->array("CFBundleURLSchemes"); schemes && !schemes.value().empty()) {
                if (const std::string* scheme = schemes.value().front().ifText()) {
                    appBundleUrlScheme_ = *scheme;
                    if (auto name = first->text("CFBundleURLName")) appBundleUrl_ = *scheme + "://" + name.value();
                }
            }
        }
    }
    // Runs whether or not a scheme was found, so a host app without URL types still gets its user
    // registered.
    if (auto terminal = TrovixTerminal::currentInstance()) terminal->setUser(shared_from_this());
}

}  // namespace trovix
