// The user logged in on the current terminal: name and password (held in
// memory only, never stored or logged by the SDK), the token and expiry of
// the hosted login, and the host app's URL scheme that the hosted login
// redirects to.
//
// A user registers itself as the `user` of whatever terminal is current when
// it is initialised, replacing an earlier user; with no current terminal it
// is registered nowhere. Owned by that terminal (and the host app); main
// thread.
#pragma once

#include "Platform/Text/Date.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace trovix {

class TVXUser : public platform::Object, public std::enable_shared_from_this<TVXUser> {
public:
    using Text = std::optional<std::string>;

    // Stores both texts; `initialize` must follow once the object is owned.
    TVXUser(Text username, Text password);
    ~TVXUser() override;

    // initWithUsername:password: — makes the user and runs `initialize`.
    static std::shared_ptr<TVXUser> createWithUsername(Text username, Text password);

    // Reads the first URL type of the host app's information list (first
    // scheme of "CFBundleURLSchemes", and "CFBundleURLName" beside it), then
    // sets itself as the current terminal's user. A missing or empty list of
    // URL types, or a type without schemes, leaves scheme and URL unset; a
    // scheme without a URL name sets the scheme and leaves the URL unset.
    void initialize();

    const Text& appBundleUrlScheme() const { return appBundleUrlScheme_; }
    void setAppBundleUrlScheme(Text v) { appBundleUrlScheme_ = std::move(v); }
    // scheme + "://" + URL name
    const Text& appBundleUrl() const { return appBundleUrl_; }
    void setAppBundleUrl(Text v) { appBundleUrl_ = std::move(v); }
    const Text& username() const { return username_; }
    void setUsername(Text v) { username_ = std::move(v); }
    const Text& password() const { return password_; }
    void setPassword(Text v) { password_ = std::move(v); }
    const Text& authenticationToken() const { return authenticationToken_; }
    void setAuthenticationToken(Text v) { authenticationToken_ = std::move(v); }
    const std::optional<platform::Date>& authenticationExpiryDate() const { return authenticationExpiryDate_; }
    void setAuthenticationExpiryDate(std::optional<platform::Date> v) { authenticationExpiryDate_ = v; }

private:
    Text appBundleUrlScheme_;
    Text appBundleUrl_;
    Text username_;
    Text password_;
    Text authenticationToken_;
    std::optional<platform::Date> authenticationExpiryDate_;
};

}  // namespace trovix
