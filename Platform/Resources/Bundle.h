// A bundle: a directory holding an information property list ("Info.plist"),
// resources and string tables. Two bundles matter to the kit:
//
// - the main bundle, the host app's own: its information list (identifier
//   "CFBundleIdentifier", URL types, ...) and its resources ("payconfig.xml",
//   "CurrencyCodes.plist"). Its directory is the one the host app sets, else
//   the directory of the running program.
// - the SDK bundle, the SDK library's own: its information list (version
//   "CFBundleShortVersionString") and its string tables. Its directory is the
//   one the host app sets, else the SDK's installed bundle, found from where
//   the Platform library was loaded (<prefix>/share/Trovix/Bundle beside
//   <prefix>/lib); a library running from its build tree uses the copy the
//   build staged there.
//
// A Bundle object is immutable: it reads its information list once, when
// made, and string tables at each look-up. Setting a directory makes a new
// object for later callers; objects already handed out stay as they were.
// Every operation may be called from any thread.
//
// String tables: "<table>.strings" in the format StringTable describes. A
// look-up tries "<language>.lproj/<table>.strings" for each preferred
// language in order, then "<table>.strings" in the bundle directory; the
// first table that has the key answers.
#pragma once

#include "Platform/Records/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Bundle {
public:
    static std::shared_ptr<const Bundle> mainBundle();
    static std::shared_ptr<const Bundle> sdkBundle();
    // An empty path brings the default back.
    static void setMainBundleDirectory(const std::string& path);
    static void setSdkBundleDirectory(const std::string& path);

    // The languages string tables are looked up in, most preferred first
    // ("de_DE", "de"). Unless set, they come from the environment (LANGUAGE,
    // then LC_ALL, LC_MESSAGES, LANG; "C" and "POSIX" give none) at each call.
    static std::vector<std::string> preferredLanguages();
    static void setPreferredLanguages(std::optional<std::vector<std::string>> languages);

    // A bundle on `directory`; a missing or unreadable Info.plist gives an
    // empty information list.
    explicit Bundle(std::string directory);

    const std::string& bundlePath() const { return path_; }
    const Dictionary& infoDictionary() const { return info_; }
    // nullptr when the information list has no such key.
    const Value* objectForInfoDictionaryKey(const std::string& key) const { return info_.get(key); }
    // "CFBundleIdentifier" when it is a text.
    std::optional<std::string> bundleIdentifier() const;

    // The path of the regular file "<name>.<type>" ("<name>" when `type` is
    // empty; a leading "." of `type` is ignored) in the bundle directory, or
    // nothing when it is not there. Names and types holding "/", "\", ".." or
    // a NUL are refused (nothing), so outside text never walks out of the
    // bundle.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;

    // The text of `key` in string table `table` (empty: "Localizable"). When
    // no table has the key: `value` if it is not empty, else the key itself.
    std::string localizedString(const std::string& key, std::string_view table,
                                const std::string& value = {}) const;

private:
    std::string path_;
    Dictionary info_;
};

}  // namespace platform
