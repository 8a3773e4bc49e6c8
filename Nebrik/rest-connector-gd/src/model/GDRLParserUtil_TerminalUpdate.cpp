/*
 * Turns the tax and tip settings of a terminal update into the request's three lists: create,
 * update and delete. parseCoreTerminalUpdate calls parseSettingsArray once per list, and the type
 * passed in decides the shape of the entries. Creates and updates become GDRLTipOrTax models,
 * which are then moved into a model array, while deletes are plain dictionaries handed over
 * directly. Updates and deletes carry the setting's uid; creates do not.
 */
#include "Nebrik/core-sdk/src/sdk/request/CoreTerminalUpdate.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTax.h"
#include "Nebrik/core-sdk/src/sdk/settings/CoreTip.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLParserUtil.h"
#include "Nebrik/rest-connector-gd/src/model/GDRLTipOrTax.h"

namespace trovix {

namespace {

GDJSONModel::Field text(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return platform::Value(*value);
}

GDJSONModel::Field number(const std::optional<double>& value) {
    if (!value) return std::nullopt;
    return platform::Value(*value);
}

GDJSONArray entries(const platform::Array& list) {
    GDJSONArray out;
    for (const auto& element : list) {
        // Elements that are not models are skipped, so a delete list with its plain dictionaries
        // would come out empty here.
        if (auto model = element.objectAs<GDJSONModel>()) out.append(std::move(model));
    }
    return out;
}

}  // namespace

void GDRLParserUtil::parseCoreTerminalUpdate(const CoreTerminalUpdate& update, GDRLTerminalUpdate& request) {
    platform::Array create;
    platform::Array change;
    platform::Array remove;
    parseSettingsArray(create, update.settingsCreate(), kSettingCreate);
    parseSettingsArray(change, update.settingsUpdate(), kSettingUpdate);
    parseSettingsArray(remove, update.settingsDelete(), kSettingDelete);
    request.setSettingCreate(entries(create));
    request.setSettingUpdate(entries(change));
    request.setSettingDelete(std::move(remove));
}

void GDRLParserUtil::parseSettingsArray(platform::Array& list,
                                        const std::vector<std::shared_ptr<CoreSetting>>& settings,
                                        std::int32_t type) {
    // Appends to the list without clearing it and keeps the settings' order. A null setting, or
    // one that is neither tax nor tip, matches no cast and adds nothing.
    for (const auto& setting : settings) {
        if (auto tax = std::dynamic_pointer_cast<CoreTax>(setting)) {
            if (type == kSettingDelete) {
                platform::Dictionary entry;
                // A tax with the uid "7" gives an entry with "tax" set to "7". Without a uid the
                // entry is still added, but empty.
                if (tax->uid()) entry.set("tax", platform::Value(*tax->uid()));
                list.emplace_back(std::move(entry));
                continue;
            }
            auto wire = std::make_shared<GDRLTerminalTax>();
            wire->setPercentage(number(tax->percentage()));
            wire->setName(text(tax->name()));
            // Only an update names an existing setting; a uid present on a setting to be created
            // is not sent.
            if (type == kSettingUpdate) wire->setUid(text(tax->uid()));
            auto entry = std::make_shared<GDRLTipOrTax>();
            entry->setTax(std::move(wire));
            list.emplace_back(std::move(entry));
        } else if (auto tip = std::dynamic_pointer_cast<CoreTip>(setting)) {
            if (type == kSettingDelete) {
                platform::Dictionary entry;
                // The key tells the kinds apart, since a delete entry carries nothing but the uid.
                if (tip->uid()) entry.set("tip", platform::Value(*tip->uid()));
                list.emplace_back(std::move(entry));
                continue;
            }
            auto wire = std::make_shared<GDRLTerminalTip>();
            wire->setPercentage(number(tip->percentage()));
            wire->setTipType(text(tip->tipType()));
            if (type == kSettingUpdate) wire->setUid(text(tip->uid()));
            auto entry = std::make_shared<GDRLTipOrTax>();
            entry->setTip(std::move(wire));
            list.emplace_back(std::move(entry));
        }
    }
}

}  // namespace trovix
